// The result pages' disk list: the port-to-slot file brought up to date by each
// mapping type, the slots that hold a drive in text order, the drive index of a
// chosen item, and the port map refilled through the refresh before the build.
#include "ui/results/DiskList.h"

#include <gtest/gtest.h>

#include "device/Globals.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "support/TempDir.h"

namespace {

using mainpage::MapEntries;

constexpr const char* kFile = ".\\AutoMapping.ini";

class DiskListTest : public ::testing::Test {
 protected:
  std::string Key(int port, const char* key) {
    plat::InvalidateProfileCache();
    return plat::GetProfileString("Port" + std::to_string(port), key, "<none>", kFile, 260);
  }
  void Store(const std::string& text) {
    dir_.write("AutoMapping.ini", text);
    plat::InvalidateProfileCache();
  }
  static std::string Items(const results::DiskChoice& c) {
    std::string s;
    for (const std::string& i : c.items) s += i + " ";
    return s;
  }
  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
};

// Entries 1 and 3 hold drives; entry 2 is a port without one.
const MapEntries kMap = {{"1-1.1", "/dev/sdb"}, {"1-1.2", "NULL"}, {"1-1.3", "/dev/sdc"}};

TEST_F(DiskListTest, WithoutTheFileTheListIsEmptyAndNothingIsWritten) {
  results::DiskChoice choice;
  choice.slotTable[4] = 9;
  results::BuildDiskList(kMap, 1, choice, kFile);
  EXPECT_TRUE(choice.items.empty());
  EXPECT_EQ(choice.slotTable[4], 0);
  EXPECT_FALSE(plat::FileExists(kFile));
}

TEST_F(DiskListTest, EachMappingTypeBringsTheFileUpToDate) {
  struct Case {
    const char* name;
    int type;
    const char* stored;
    const char* items;
    std::vector<std::pair<int, int>> slots;  // slot -> drive index
    std::vector<std::tuple<int, const char*, const char*>> keys;
  } cases[] = {
      // Rewrite: every port section emptied, then each drive at its own port.
      {"rewrite",
       1,
       "[Port5]\r\nPortNode=1-9\r\nSymbolicLink=/dev/old\r\n",
       "1 3 ",
       {{1, 1}, {3, 3}},
       {{0, "PortNode", "1-1.1"},
        {2, "SymbolicLink", "/dev/sdc"},
        {5, "PortNode", ""},
        {5, "SymbolicLink", ""},
        {1, "PortNode", ""}}},
      // By order: the drives take slots 1, 2 in map order; noted in Symbolic_temp.
      {"by order",
       0,
       "",
       "1 2 ",
       {{1, 1}, {2, 3}},
       {{0, "Symbolic_temp", "/dev/sdb"}, {1, "Symbolic_temp", "/dev/sdc"}}},
      // Keep and add: a stored port keeps its drive, a new drive takes the first
      // free port; a stored location that differs in case only counts as new.
      {"keep and add",
       2,
       "[Port0]\r\nPortNode=X\r\n[Port4]\r\nPortNode=1-1.3\r\n[Port6]\r\nPortNode=1-1.1 \r\n",
       "5 7 ",
       {{5, 3}, {7, 1}, {1, 0}},
       {{4, "SymbolicLink", "/dev/sdc"}, {6, "SymbolicLink", "/dev/sdb"}, {0, "SymbolicLink", "<none>"}}},
      {"case differs",
       2,
       "[Port0]\r\nPortNode=1-1.1\r\n[Port1]\r\nPortNode=1-1.3\r\n",
       "1 2 ",
       {{1, 1}, {2, 3}},
       {{0, "SymbolicLink", "/dev/sdb"}}},
      // Any other type leaves the stored ports as they are; a stored location whose
      // drive is not in the map has no link and gives no slot.
      {"other type",
       7,
       "[Port2]\r\nPortNode=1-1.3\r\n[Port3]\r\nPortNode=9-9\r\n",
       "3 ",
       {{3, 3}, {4, 0}},
       {{3, "SymbolicLink", "<none>"}, {2, "SymbolicLink", "/dev/sdc"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store(c.stored);
    results::DiskChoice choice;
    results::BuildDiskList(kMap, c.type, choice, kFile);
    EXPECT_EQ(Items(choice), c.items);
    for (auto [slot, index] : c.slots) EXPECT_EQ(choice.slotTable[static_cast<size_t>(slot)], index) << slot;
    for (auto [port, key, value] : c.keys) EXPECT_EQ(Key(port, key), value) << port << " " << key;
  }
}

TEST_F(DiskListTest, CaseDifferentLocationIsANewDriveUnderKeepAndAdd) {
  Store("[Port0]\r\nPortNode=1-1.A\r\n");
  results::DiskChoice choice;
  results::BuildDiskList({{"1-1.a", "/dev/sdb"}}, 2, choice, kFile);
  // Port 0 never had a link (its location does not match exactly), so the drive
  // takes port 1; both ports then match it regardless of case, port 0 has no link.
  EXPECT_EQ(Key(1, "PortNode"), "1-1.a");
  EXPECT_EQ(Items(choice), "2 ");
}

TEST_F(DiskListTest, SlotsAreListedInTextOrder) {
  Store("");
  MapEntries map;
  for (int i = 0; i < 30; ++i) map.push_back({"P" + std::to_string(i), "/dev/sd" + std::to_string(i)});
  results::DiskChoice choice;
  results::BuildDiskList(map, 1, choice, kFile);
  ASSERT_EQ(choice.items.size(), 24u);  // only 24 ports take part
  EXPECT_EQ(choice.items[0], "1");
  EXPECT_EQ(choice.items[1], "10");
  EXPECT_EQ(choice.items[11], "2");
  EXPECT_EQ(choice.items[16], "24");
  EXPECT_EQ(choice.items[17], "3");
  EXPECT_EQ(choice.slotTable[24], 24);
  EXPECT_EQ(Key(23, "PortNode"), "P23");
}

TEST_F(DiskListTest, ItemTextGivesTheDriveIndex) {
  results::DiskChoice choice;
  choice.slotTable[3] = 7;
  choice.slotTable[0] = 0;
  struct Case {
    const char* text;
    int index;
  } cases[] = {{"3", 7},   {" 3 ", 7}, {"4", -1},  {"", -1},           {"x", -1},
               {"48", -1}, {"49", -1}, {"-1", -1}, {"99999999999", -1}};
  for (const Case& c : cases) EXPECT_EQ(results::DeviceIndexOfItem(choice, c.text), c.index) << c.text;
}

TEST_F(DiskListTest, DropDownRefillsThePortMapAndForgetsTheChoice) {
  Store("");
  const int savedType = g_nMappingType.load();
  g_nMappingType = 1;
  results::DiskChoice choice;
  choice.deviceIndex = 3;
  int refreshes = 0;
  results::FillDiskList(
      choice,
      [&] {
        ++refreshes;
        RefillRootDevice([](ROOT_Device& record) {
          record.mapCount = 2;
          SetRootText(record.map[1].name, "1-2");
          SetRootText(record.map[1].link, "/dev/sdz");
          return true;
        });
      },
      kFile);
  g_nMappingType = savedType;
  RefillRootDevice([](ROOT_Device&) { return true; });
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(choice.deviceIndex, -1);
  EXPECT_EQ(Items(choice), "2 ");
  EXPECT_EQ(choice.slotTable[2], 2);
}

}  // namespace
