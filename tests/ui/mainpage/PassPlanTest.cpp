// Which slots a Start pass posts, and the texts and settings Start checks.
#include <gtest/gtest.h>

#include "device/StationHelpers.h"
#include "ui/mainpage/PassPlan.h"
#include "ui/mainpage/StartChecks.h"

using namespace mainpage;

namespace {

// Plans Start passes from a table of drives and an array of enabled slots, then checks the posted
// slots, codes and run states, and after that the texts and settings Start tests. The drive table
// and the run states are indexed by slot number, the enabled array and the codes by slot number
// minus one. The single-slot mode object carries state from one PlanPass call to the next, so
// successive passes must be given the same object.
std::array<bool, kPageSlots> AllEnabled() {
  std::array<bool, kPageSlots> enabled;
  enabled.fill(true);
  return enabled;
}

std::vector<int> PostedSlots(const PassPlan& plan) {
  std::vector<int> slots;
  for (const PassSlot& slot : plan.posted) slots.push_back(slot.slotNo);
  return slots;
}

// Slot 2 is disabled and has no drive either. Being disabled wins: it keeps H_F8 and run state 0
// instead of getting H_AF and -1.
TEST(PassPlan, SlotsWithoutDriveGetNoTesterCodeAndOnlyTheWalkedSlotsChange) {
  SlotTable::Values drives{};
  drives[1] = 7;
  drives[3] = 9;
  drives[30] = 4;  // beyond the 24 slots Start walks
  std::array<bool, kPageSlots> enabled = AllEnabled();
  enabled[1] = false;  // slot 2: disabled, keeps the not-run code
  SingleSlotMode single;
  const PassPlan plan = PlanPass(drives, enabled, kStartMaxSlot, kStationMP, single);
  EXPECT_EQ(PostedSlots(plan), (std::vector<int>{1, 3}));
  EXPECT_EQ(plan.posted[0].port, 7);
  EXPECT_EQ(plan.posted[1].port, 9);
  EXPECT_EQ(plan.activeSlots, 2);
  EXPECT_EQ(plan.singleSlot, 0);
  for (int slot = 1; slot <= kPageSlots; ++slot) {
    const std::string& code = plan.codes[static_cast<size_t>(slot - 1)];
    // Slot 4 is walked and empty, so it gets H_AF; slot 25 lies past the walk and keeps H_F8, as
    // does slot 30 in spite of its drive.
    const bool noTester = slot != 1 && slot != 2 && slot != 3 && slot <= kStartMaxSlot;
    EXPECT_EQ(code, noTester ? "H_AF" : "H_F8") << slot;
    EXPECT_EQ(plan.runState[static_cast<size_t>(slot)], noTester ? -1 : (slot == 1 || slot == 3 ? 1 : 0)) << slot;
  }
}

// Single-slot mode only acts in station RDTResult: the first enabled slot with a
// drive runs in the first pass, and no slot in the passes after it.
TEST(PassPlan, SingleSlotResultRunsTheFirstSlotOnceInStationRdtResult) {
  SlotTable::Values drives{};
  drives[2] = 5;
  drives[4] = 6;
  drives[6] = 8;
  const struct {
    int station;
    bool asked;
    std::vector<int> first, second;
    int report;
  } cases[] = {
      {kStationRDTResult, true, {2}, {}, 2},
      {kStationRDTResult, false, {2, 4, 6}, {2, 4, 6}, 0},
      {kStationMP, true, {2, 4, 6}, {2, 4, 6}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.station << (c.asked ? " single" : ""));
    // Made once per case and passed to both passes: the first call marks it as used, which is why
    // the second one posts nothing in the single-slot case.
    SingleSlotMode single{c.asked, false};
    const PassPlan first = PlanPass(drives, AllEnabled(), kStartMaxSlot, c.station, single);
    EXPECT_EQ(PostedSlots(first), c.first);
    EXPECT_EQ(first.singleSlot, c.report);
    EXPECT_EQ(first.activeSlots, 3) << "the pool still gets one thread per slot with a drive";
    const PassPlan second = PlanPass(drives, AllEnabled(), kStartMaxSlot, c.station, single);
    EXPECT_EQ(PostedSlots(second), c.second);
    EXPECT_EQ(second.singleSlot, 0);
  }
}

// Trimming comes before the comparison: " X7310" shrinks to five characters and fails, while "
// qx7310-B2  " passes on its first six.
TEST(StartChecks, ControllerTypeIsTrimmedAndComparedOnSixCharactersIgnoringCase) {
  const struct {
    const char* value;
    bool accepted;
  } cases[] = {
      {"QX7310", true}, {"  qx7310-B2  ", true}, {"Qx7310AB", true}, {"QX731", false},
      {"", false},      {"QX7300", false},       {" X7310", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ControllerTypeAccepted(c.value), c.accepted) << "[" << c.value << "]";
  // The message shows the trimmed value in its own spelling.
  EXPECT_EQ(ControllerTypeMessage("  QX9  "),
            "[Device Info]\r\nControllerType=QX9\r\non param.ini file NOT correctly !!!");
}

TEST(StartChecks, BarCodeStationsAndTheMissingSerialMessage) {
  for (int station = 0; station <= 8; ++station) {
    const bool takes = station == kStationMP || station == kStationReMP || station == kStationEraseMP ||
                       station == kStationRDT || station == kStationReRDT;
    EXPECT_EQ(StationTakesBarCode(station), takes) << station;
  }
  // A blank follows every port number, the last one included.
  EXPECT_EQ(MissingSerialMessage({3, 17}), "Serial Numbers Empty \r\n Port:3 17 ");
}

}  // namespace
