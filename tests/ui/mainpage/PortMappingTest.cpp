// Port-to-slot mapping on the simulated line's USB tree, enumerated by the real
// enumeration library: each policy's rebuild, the arrival of one disk, removal and
// the clean-up when the page closes; and tables that never overrun.
#include "ui/mainpage/PortMapping.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>

#include "device/DeviceLibrary.h"
#include "device/FolderHelpers.h"
#include "device/Globals.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/TransportRegistry.h"
#include "sim/SimLine.h"
#include "sim/TarnelSysfsFixture.h"
#include "support/RecordingMessageSink.h"
#include "support/ScopedVirtualClock.h"
#include "support/WriteFaults.h"
#include "sysfstree/SysfsTreeWriter.h"
#include "ui/mainpage/ToolSettings.h"

using namespace mainpage;

namespace {

// Plugs and pulls drives on a simulated eight-slot line and checks how the mapping functions turn
// the enumerated disks into slot tables. List() enumerates the tree into mapping entries, a
// rebuild or a placing maps them to slots and stores rows in the mapping file, and Row() reads
// those rows back. Later calls work from the rows earlier ones left, so the order of steps within
// a test matters, and a bus change must be followed by List() before a placing. The tests outside
// the fixture use temporary folders with hand-made entries or the tool settings.
class PortMappingTest : public simtest::TarnelSysfsFixture {
 protected:
  PortMappingTest() {
    // Has to come before the folder is made, so that paths on drive C already lead into the
    // temporary directory.
    plat::SetDriveRoot('C', dir_.file("drive_c"));
    // A rebuild returns false without this folder, as MissingMappingFolderMapsNothing shows.
    MakeDirectoryPath(kMappingFolder);
    sim::Scenario scenario;
    std::string error;
    EXPECT_TRUE(sim::ParseScenario("[line]\nslots = 8\nmode = u2a\n", scenario, error)) << error;
    scenario.sysfsRoot = dir_.file("sys");
    line_ = sim::SimLine::Create(scenario);
    EXPECT_TRUE(line_->AttachSysfs(std::make_shared<sysfstree::SysfsTreeWriter>(dir_.file("sys"))));
    // The line's own transport: over a real one the enumeration keeps only the
    // disks that answer as drives under test.
    previousTransport_ = plat::SwapTransport(line_->MakeTransport());
  }
  ~PortMappingTest() override {
    // The transport, device list, path settings and profile cache outlive the fixture, so they are
    // put back here. The refill callback adds no disk and just reports success.
    plat::SwapTransport(previousTransport_);
    RefillRootDevice([](ROOT_Device&) { return true; });
    plat::ResetPathConfig();
    plat::InvalidateProfileCache();
  }

  // Enumerates as the page does and gives a copy of the mapping entries.
  MapEntries List() {
    // The enumeration refreshes the shared list that the copy is taken from. Calling
    // CopyRootMapEntries alone therefore gives the disks of the last List(), which is what the
    // tests want after a placing.
    ListRootDevice();
    return CopyRootMapEntries();
  }
  // Drive index (mapping index + 1) of slot `s`'s disk in `map`; 0 when absent.
  static int IndexOf(const MapEntries& map, const std::string& link) {
    // The match is exact, case included. An entry at position 2 gives 3, which leaves 0 free to
    // mean absent.
    for (size_t i = 0; i < map.size(); ++i)
      if (map[i].link == link) return static_cast<int>(i) + 1;
    return 0;
  }
  std::string Link(int slot) { return line_->Slot(slot).Link(); }
  std::string Row(int row, const char* key) {
    return plat::GetProfileString("Port" + std::to_string(row), key, "<none>", kAutoMappingPath, 260);
  }
  // Only these slots' drives are on the bus.
  void OnlySlots(std::initializer_list<int> present) {
    // Slots are just disconnected here, not reconnected, so a slot to be kept must still be on the
    // bus.
    for (int s = 1; s <= 8; ++s) {
      const bool keep = std::find(present.begin(), present.end(), s) != present.end();
      if (!keep) line_->Disconnect(s);
    }
  }
  // The occupied slots of a table as (slot, drive index) pairs.
  template <size_t N>
  static std::vector<std::pair<int, int>> Occupied(const std::array<int, N>& table) {
    std::vector<std::pair<int, int>> result;
    for (size_t s = 0; s < N; ++s)
      if (table[s] != 0) result.emplace_back(static_cast<int>(s), table[s]);
    return result;
  }

  // Declared before the line, so it is built first and destroyed after the fixture has let go of
  // the line.
  testsupport::ScopedVirtualClock clock_;
  std::shared_ptr<sim::SimLine> line_;
  std::shared_ptr<plat::IDeviceTransport> previousTransport_;
};

TEST_F(PortMappingTest, ByHubTheThirdPortLandsInSlotThreeWhateverThePluggingOrder) {
  // Starts from an empty bus, so each drive goes through its own arrival.
  OnlySlots({});
  ArrivalPlacement placed;
  for (int slot : {8, 3, 5, 1, 2, 4, 6, 7}) {
    line_->Reconnect(slot);
    placed = PlaceArrivedDisk(List(), kMappingByHub, Link(slot));
  }
  // Drive indexes can shift with each arrival, so slots are compared with the entries of the last
  // enumeration and not with earlier ones.
  const MapEntries map = CopyRootMapEntries();
  EXPECT_EQ(placed.row, 6) << "the last one plugged sits on the seventh port";
  EXPECT_EQ(placed.arrivalPort, IndexOf(map, Link(7)));
  for (int slot = 1; slot <= 8; ++slot) {
    EXPECT_EQ(placed.tables.slotPort[static_cast<size_t>(slot)], IndexOf(map, Link(slot))) << slot;
    EXPECT_EQ(Row(slot - 1, "SymbolicLink"), Link(slot)) << slot;
  }
  EXPECT_EQ(placed.tables.slotTable[7], 7);

  MappingTables tables;
  ASSERT_TRUE(RebuildPortMapping(List(), kMappingByHub, tables));
  EXPECT_EQ(tables.slotTable[3], IndexOf(map, Link(3)));
  // A rebuild from scratch must agree with the table that eight single arrivals built up.
  EXPECT_EQ(tables.slotPort, placed.tables.slotPort);
  for (size_t s = 9; s < tables.slotTable.size(); ++s) EXPECT_EQ(tables.slotTable[s], 0) << s;

  // A pulled drive: its port leaves the enumeration and its row is emptied.
  line_->Disconnect(3);
  // The result does not tell the row: it is 4 here for row 2 and 4 again for row 0 by drive
  // number, but 5 without a policy.
  EXPECT_EQ(RemoveDepartedDisk(kMappingByHub, Link(3)), 4);
  EXPECT_EQ(Row(2, "SymbolicLink"), "");
  // The array is indexed by row, so [2] is slot 3. False looks at SymbolicLink, true at
  // Symbolic_temp.
  EXPECT_TRUE(RowsWithoutDisk(false)[2]);
  // A placing by hub since (another drive plugged back) writes "NULL" on the row of
  // a port without a disk: a removal's timer greys that slot all the same.
  line_->Disconnect(6);
  line_->Reconnect(6);
  PlaceArrivedDisk(List(), kMappingByHub, Link(6));
  EXPECT_EQ(Row(2, "SymbolicLink"), kNoDiskLink);
  const std::array<bool, kMappingRows> empty = RowsWithoutDisk(false);
  EXPECT_TRUE(empty[2]);
  EXPECT_FALSE(empty[1]);
}

TEST_F(PortMappingTest, ByDriveNoAPortKeepsItsRowAcrossAReplug) {
  OnlySlots({6});
  MappingTables tables;
  ASSERT_TRUE(RebuildPortMapping(List(), kMappingByDriveNo, tables));
  const MapEntries map = CopyRootMapEntries();
  // The node name identifies the port, so it is kept to compare with the row once the drive is
  // gone.
  const std::string node6 = map[static_cast<size_t>(IndexOf(map, Link(6)) - 1)].name;
  EXPECT_EQ(Row(0, "PortNode"), node6) << "the first port ever seen takes row 0";
  // Row 0 feeds slot 1, so a disk on the sixth port shows up in slot 1 under this policy.
  EXPECT_EQ(tables.slotTable[1], IndexOf(map, Link(6)));

  line_->Disconnect(6);
  EXPECT_EQ(RemoveDepartedDisk(kMappingByDriveNo, Link(6)), 4);
  EXPECT_EQ(Row(0, "SymbolicLink"), "");
  // Removal empties the link but leaves the node. That keeps the row reserved, so the drive in
  // slot 2 gets row 1 below and slot 6 gets row 0 back.
  EXPECT_EQ(Row(0, "PortNode"), node6);

  line_->Reconnect(2);
  ArrivalPlacement placed = PlaceArrivedDisk(List(), kMappingByDriveNo, Link(2));
  EXPECT_EQ(placed.row, 1) << "row 0 still belongs to the port of slot 6";
  line_->Reconnect(6);
  placed = PlaceArrivedDisk(List(), kMappingByDriveNo, Link(6));
  EXPECT_EQ(placed.row, 0);
  EXPECT_EQ(placed.tables.slotPort[1], IndexOf(CopyRootMapEntries(), Link(6)));
  EXPECT_EQ(placed.tables.slotPort[2], IndexOf(CopyRootMapEntries(), Link(2)));

  // A scan keeps the rows; a row whose port is empty keeps its old link but no slot.
  line_->Disconnect(2);
  // RemoveDepartedDisk was not called for this pull, so the old link is still in the row. The slot
  // is 0 because the row's port is no longer among the entries.
  ASSERT_TRUE(RebuildPortMapping(List(), kMappingByDriveNo, tables));
  EXPECT_EQ(Row(1, "SymbolicLink"), Link(2));
  EXPECT_EQ(tables.slotTable[2], 0);
  EXPECT_EQ(tables.slotTable[1], IndexOf(CopyRootMapEntries(), Link(6)));

  // Clearing the lock deletes the file: the next arrival starts from row 0 again.
  CheckMappingLock(false);
  EXPECT_FALSE(plat::FileExists(kAutoMappingPath));
  // The default is -1, so reading 0 proves that the setting was written.
  EXPECT_EQ(ReadToolInt("MappingLock", -1), 0);
  line_->Reconnect(2);
  placed = PlaceArrivedDisk(List(), kMappingByDriveNo, Link(2));
  // The disk of slot 6 is still on the bus, but its reservation went with the file and a placing
  // gives a row to the arriving disk alone.
  EXPECT_EQ(placed.row, 0);
}

TEST_F(PortMappingTest, WithoutPolicyArrivalsAreNotedInSymbolicTempAndRemovedAgain) {
  OnlySlots({2, 5});
  MappingTables tables;
  ASSERT_TRUE(RebuildPortMapping(List(), kMappingNone, tables));
  MapEntries map = CopyRootMapEntries();
  EXPECT_EQ(tables.slotTable[1], IndexOf(map, Link(2))) << "disks take slots in enumeration order";
  EXPECT_EQ(tables.slotTable[2], IndexOf(map, Link(5)));
  EXPECT_EQ(Row(0, "Symbolic_temp"), Link(2));
  EXPECT_EQ(Row(1, "Symbolic_temp"), Link(5));
  EXPECT_EQ(Row(0, "PortNode"), "") << "the policy writes no port rows";

  line_->Reconnect(8);
  map = List();
  const ArrivalPlacement placed = PlaceArrivedDisk(map, kMappingNone, Link(8));
  // Rows 0 and 1 hold the disks of slots 2 and 5, so the newcomer takes the next free row.
  EXPECT_EQ(placed.row, 2);
  EXPECT_EQ(placed.arrivalPort, IndexOf(map, Link(8)));
  EXPECT_EQ(Row(2, "Symbolic_temp"), Link(8));

  line_->Disconnect(5);
  EXPECT_EQ(RemoveDepartedDisk(kMappingNone, Link(5)), 5);
  EXPECT_EQ(Row(1, "Symbolic_temp"), "<none>") << "the key is deleted";
  const std::array<bool, kMappingRows> empty = RowsWithoutDisk(true);
  // Rows do not close up after a removal: row 1 is now a gap and row 2 keeps the disk of slot 8.
  EXPECT_FALSE(empty[0]);
  EXPECT_TRUE(empty[1]);
  EXPECT_FALSE(empty[2]);

  // True stands for a locked mapping: the temporary keys go but the file stays. False deletes the
  // file as well.
  CleanUpMappingOnClose(true);
  for (int r = 0; r < kMappingRows; ++r) EXPECT_EQ(Row(r, "Symbolic_temp"), "<none>") << r;
  EXPECT_TRUE(plat::FileExists(kAutoMappingPath)) << "kept while the mapping is locked";
  CleanUpMappingOnClose(false);
  EXPECT_FALSE(plat::FileExists(kAutoMappingPath));
}

// Links are compared ignoring case, so "link-A" matches rows 3 and 9 alike, and the lower row is
// the one emptied.
TEST_F(PortMappingTest, RemovalEmptiesOnlyTheFirstMatchingRow) {
  PortRowTable rows{};
  rows[3] = {"13", "LINK-A"};
  rows[9] = {"14", "link-a"};
  rows[11] = {"15", "NULL"};
  ASSERT_TRUE(WritePortTable(kAutoMappingPath, rows));
  EXPECT_EQ(Row(11, "PortNode"), "") << "a row without a disk is written empty";
  EXPECT_EQ(RemoveDepartedDisk(kMappingByHub, "link-A"), 4);
  EXPECT_EQ(Row(3, "SymbolicLink"), "");
  EXPECT_EQ(Row(9, "SymbolicLink"), "link-a");
  const std::array<bool, kMappingRows> empty = RowsWithoutDisk(false);
  EXPECT_TRUE(empty[3]);
  EXPECT_FALSE(empty[9]);
}

TEST_F(PortMappingTest, MissingMappingFolderMapsNothing) {
  std::filesystem::remove_all(plat::ToHostPath(kMappingFolder));
  MappingTables tables;
  // A leftover value, to show that a failed rebuild still clears the table.
  tables.slotTable[4] = 9;
  EXPECT_FALSE(RebuildPortMapping(List(), kMappingByHub, tables));
  EXPECT_EQ(tables.slotTable, SlotTable::Values{});
}

TEST(MappingControls, StoreTheSettingsTheyChange) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  std::filesystem::create_directories(dir.file("Configuration/System"));
  // The controls change this global, so it is saved here and put back at the end for the tests
  // that follow.
  const int saved = g_nMappingType;
  EXPECT_EQ(CheckMappingByHub(true), kMappingByHub);
  EXPECT_EQ(ReadMappingType(), kMappingByHub);
  EXPECT_EQ(CheckMappingByDriveNo(true), kMappingByDriveNo);
  EXPECT_EQ(g_nMappingType, kMappingByDriveNo);
  EXPECT_EQ(CheckMappingByDriveNo(false), kMappingNone);
  EXPECT_EQ(ReadMappingType(), kMappingNone);
  const struct {
    int selection;
    int count;
  } slots[] = {{0, 8}, {1, 16}, {2, 24}, {5, 8}, {-1, 8}};
  // Selections 0, 1 and 2 stand for 8, 16 and 24; anything else tried here, 5 and -1, falls back
  // to 8. The current count of 0 differs from all results, so every choice is stored, and the last
  // one leaves 8.
  for (const auto& s : slots) EXPECT_EQ(SelectSlotNumber(s.selection, 0), s.count) << s.selection;
  EXPECT_EQ(ReadSlotNumber(), 8);
  EXPECT_EQ(SelectSlotNumber(2, 16), 24);
  EXPECT_EQ(ReadSlotNumber(), 24);
  // 12 is not a count the selections above give. Finding it again after choosing 16 with 16
  // already current shows that nothing was written.
  plat::WritePrivateProfileString("General Info", "SlotNumber", "12", kToolSettingPath);
  EXPECT_EQ(SelectSlotNumber(1, 16), 16);
  EXPECT_EQ(ReadSlotNumber(), 12) << "an unchanged count is not written";
  g_nMappingType = saved;
  plat::InvalidateProfileCache();
}

// A setting a control changes that cannot be saved is shown with the file and
// the system error; the choice still holds for this session.
TEST(MappingControls, SettingsThatCannotBeSavedAreShown) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  std::filesystem::create_directories(dir.file("Configuration/System"));
  testsupport::ScopedMessageSink messages;
  const int saved = g_nMappingType;
  // 28 is ENOSPC, the error injected below, and the path is shown in its host form.
  const std::string message = "A_x08 Write tool settings file-" + plat::ToHostPath(kToolSettingPath) +
                              " Failed, ErrorCode : 28 (No space left on device)";
  const struct {
    const char* name;
    std::function<void()> act;
  } cases[] = {
      {"by hub", [] { EXPECT_EQ(CheckMappingByHub(true), kMappingByHub); }},
      {"by drive number", [] { EXPECT_EQ(CheckMappingByDriveNo(true), kMappingByDriveNo); }},
      {"lock", [] { CheckMappingLock(true, ".\\map.ini"); }},
      {"slot count", [] { EXPECT_EQ(SelectSlotNumber(2, 8), 24); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what the previous case showed, so the count of one belongs to this control.
    messages->Clear();
    // Lives for one pass of the loop, so the faults are lifted again before the successful write
    // after it.
    testsupport::WriteFaults faults;
    faults.Fail("MPToolSetting.ini", ENOSPC);
    c.act();
    ASSERT_EQ(messages->Count(), 1u);
    EXPECT_EQ(messages->Shown()[0].text, message);
  }
  messages->Clear();
  EXPECT_EQ(CheckMappingByHub(true), kMappingByHub);
  EXPECT_EQ(messages->Count(), 0u) << "a write that is made shows nothing";
  g_nMappingType = saved;
  plat::InvalidateProfileCache();
}

// A device change whose mapping file cannot be written still maps its slots from
// the tables in memory.
TEST_F(PortMappingTest, MappingFileThatCannotBeWrittenKeepsTheTables) {
  // The file is created before the faults start, because they would refuse this write too.
  ASSERT_TRUE(plat::WriteNewFile(kAutoMappingPath, ""));
  testsupport::WriteFaults faults;
  faults.Fail("*", EIO);
  MappingTables tables;
  EXPECT_TRUE(RebuildPortMapping(List(), kMappingByHub, tables));
  // Proves that a write was tried and refused; without it the test could pass with the fault never
  // reached.
  EXPECT_FALSE(faults.Failed().empty());
  EXPECT_EQ(tables.slotTable[3], IndexOf(List(), Link(3)));
}

// More disks than rows, for every policy: slots 1 to 24 only, nothing written past.
TEST(PortMappingBounds, MoreThanTwentyFourDisksCauseNoOverrun) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  const std::string file = ".\\AutoMapping.ini";
  MapEntries map;
  // Entry i is named P<i> with LINK<i>, so its drive index is i + 1.
  for (int i = 0; i < 40; ++i) map.push_back({"P" + std::to_string(i), "LINK" + std::to_string(i)});
  for (int policy : {kMappingNone, kMappingByHub, kMappingByDriveNo}) {
    SCOPED_TRACE(policy);
    // Rows left by the policy before would otherwise steer this one.
    plat::DeleteFile(file);
    MappingTables tables;
    ASSERT_TRUE(RebuildPortMapping(map, policy, tables, file));
    // Entry 0 goes to row 0 and slot 1 with index 1, and so on up to slot 24 with index 24, the
    // same for all three policies.
    for (int s = 1; s <= kMappingRows; ++s) EXPECT_EQ(tables.slotPort[static_cast<size_t>(s)], s);
    for (int s = kMappingRows + 1; s < kSlotTableSize; ++s) EXPECT_EQ(tables.slotTable[static_cast<size_t>(s)], 0);
    // Port24 would be a 25th row, as the sections count from 0.
    EXPECT_EQ(plat::GetProfileString("Port24", "PortNode", "<none>", file), "<none>");
    const ArrivalPlacement placed = PlaceArrivedDisk(map, policy, "LINK33", file);
    // LINK33 sits at position 33, so its index is 34. It is reported although the rows have run
    // out, and the row itself must stay below the limit.
    EXPECT_EQ(placed.arrivalPort, 34);
    EXPECT_LT(placed.row, kMappingRows);
  }
}

}  // namespace
