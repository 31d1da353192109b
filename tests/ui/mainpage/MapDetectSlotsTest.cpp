// The settings page's drive mapping (Detect, Detect ID) over a hand-made port map:
// by mapping type without the file, by location code or link with it.
#include <gtest/gtest.h>

#include "platform/Profile.h"
#include "support/TempDir.h"
#include "ui/mainpage/PortMapping.h"
#include "ui/mainpage/ToolSettings.h"

using namespace mainpage;

namespace {

// Entries 1 and 4 have no disk; disks "a" (index 2), "b" (3) and "c" (5).
const MapEntries kMap = {{"n1", "NULL"}, {"n2", "link-a"}, {"n3", "link-b"}, {"n4", ""}, {"n5", "link-c"}};

TEST(MapDetectSlots, ByMappingTypeWithoutTheFile) {
  testsupport::TempDir dir;
  const std::string file = dir.file("none.ini");
  const auto noB = [](const std::string& link) { return link != "link-b"; };
  struct Case {
    int type;
    std::vector<std::pair<int, int>> slots;  // slot -> index; every other slot 0
  } cases[] = {
      {kMappingNone, {{1, 2}, {2, 3}, {3, 5}}},
      {kMappingByHub, {{2, 2}, {3, 3}, {5, 5}}},
      {kMappingByDriveNo, {{1, 2}, {2, 5}}},
      {7, {{2, 2}, {3, 3}, {5, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    SlotTable::Values expected{};
    for (auto [slot, index] : c.slots) expected[static_cast<size_t>(slot)] = index;
    EXPECT_EQ(MapDetectSlots(kMap, PortMatch::Node, c.type, noB, file), expected);
    EXPECT_EQ(MapDetectSlots(kMap, PortMatch::Link, c.type, noB, file), expected);
  }
}

TEST(MapDetectSlots, NodeOrLinkWithTheFile) {
  testsupport::TempDir dir;
  const std::string file = dir.file("AutoMapping.ini");
  // Port0: n2's location but no stored link (never mapped); Port1: n3's location
  // under an old link; Port2: link-c under another location; Port3: n5 in upper case.
  dir.write("AutoMapping.ini",
            "[Port0]\r\nPortNode=n2\r\nSymbolicLink=\r\n[Port1]\r\nPortNode=n3\r\nSymbolicLink=old\r\n"
            "[Port2]\r\nPortNode=gone\r\nSymbolicLink=LINK-C\r\n[Port3]\r\nPortNode=N5\r\nSymbolicLink=x\r\n");
  plat::InvalidateProfileCache();
  SlotTable::Values byNode{}, byLink{};
  byNode[2] = 3;
  byNode[4] = 5;
  byLink[3] = 5;
  EXPECT_EQ(MapDetectSlots(kMap, PortMatch::Node, kMappingByHub, nullptr, file), byNode);
  EXPECT_EQ(MapDetectSlots(kMap, PortMatch::Link, kMappingByHub, nullptr, file), byLink);
  // Two disks at one location: the later one keeps the slot.
  MapEntries twice = kMap;
  twice.push_back({"n3", "link-d"});
  byNode[2] = 6;
  EXPECT_EQ(MapDetectSlots(twice, PortMatch::Node, kMappingByHub, nullptr, file), byNode);
}

}  // namespace
