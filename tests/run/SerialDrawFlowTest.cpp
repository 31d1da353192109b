// A serial number is drawn only for a slot known to hold a drive the station
// takes, at every station that draws one and in both modes: an empty socket or
// bridge uses no number up, records none, and the drives above it draw the next
// numbers; so does a drive the station refuses before it wrote anything to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

// The number at the end of a serial.
long SerialNumberPart(const std::string& serial) {
  size_t digits = serial.size();
  while (digits > 0 && serial[digits - 1] >= '0' && serial[digits - 1] <= '9') --digits;
  return std::strtol(serial.c_str() + digits, nullptr, 10);
}

class SerialDrawFlowTest : public LineFlowFixture {};

TEST_F(SerialDrawFlowTest, AnEmptySlotDrawsNoSerialAtAnyStation) {
  const struct {
    const char* station;
    int number;
  } stations[] = {{"MP", kStationMP}, {"ReMP", kStationReMP}, {"EraseMP", kStationEraseMP}, {"RDT", kStationRDT}};
  for (const bool u2a : {false, true}) {
    for (const auto& s : stations) {
      SCOPED_TRACE(std::string(u2a ? "bridges, " : "tester boards, ") + s.station);
      simtest::SimTestLine line(LineText(4, u2a, "boot", "[slot 2]\ndrive = empty\n"), u2a);
      Prepare(s.station, s.number, u2a);
      const auto outcomes = RunPass(line);
      ASSERT_EQ(outcomes.size(), 4u);
      // The empty socket is idle on a board; a bridge cannot tell it from a drive
      // whose controller does not answer.
      EXPECT_EQ(outcomes[1].verdict, u2a ? "fail" : "idle") << Describe(outcomes[1]);
      EXPECT_EQ(outcomes[1].code, u2a ? "I_V01" : "P_A01") << Describe(outcomes[1]);
      EXPECT_EQ(outcomes[1].serial, "") << Describe(outcomes[1]);
      // The drives drew in slot order, one number each, none left out for slot 2.
      for (const int slot : {1, 3, 4}) {
        ASSERT_FALSE(outcomes[static_cast<size_t>(slot - 1)].serial.empty())
            << Describe(outcomes[static_cast<size_t>(slot - 1)]);
      }
      const long first = SerialNumberPart(outcomes[0].serial);
      EXPECT_EQ(SerialNumberPart(outcomes[2].serial), first + 1) << outcomes[2].serial;
      EXPECT_EQ(SerialNumberPart(outcomes[3].serial), first + 2) << outcomes[3].serial;
    }
  }
}

// Drives MP has finished, sent to MP again (its pre-check refuses them: M_T23, or
// M_T49 with the burn-in's mark), and drives on their burn-in firmware whose
// burn-in failed, sent to ReMP (it judges their logs first): nothing is written
// to them, no number is spent on them, and their failure records name the serial
// each carries, as its IDENTIFY reported it (the one MP gave it, or the one it came
// with). The next drives MP makes draw the numbers that follow the last one
// handed out.
TEST_F(SerialDrawFlowTest, ADriveRefusedBeforeAnythingIsWrittenToItDrawsNoSerial) {
  const struct {
    const char* name;
    const char* state;
    const char* extra;
    const char* station;
    int number;
    bool makeFirst;  // MP makes the drives before the refusing station runs
    const char* code;
  } cases[] = {
      {"MP on drives MP made", "boot", "", "MP", kStationMP, true, "M_T23"},
      {"MP on drives MP made from their burn-in", "burnin", "burnin = finished\n", "MP", kStationMP, true, "M_T49"},
      {"ReMP on a failed burn-in", "burnin", "burnin = finished\nburnin_result = 17\n", "ReMP", kStationReMP, false,
       "I_T52"},
  };
  for (const bool u2a : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(u2a ? "bridges, " : "tester boards, ") + c.name);
      simtest::SimTestLine line(LineText(4, u2a, c.state, c.extra), u2a);
      long last = 0;                       // the number handed out last
      std::map<int, std::string> carried;  // the serial each slot's drive carries
      for (int slot = 1; slot <= 4; ++slot) carried[slot] = "QXE2E0" + std::to_string(slot) + "0001";
      if (c.makeFirst) {
        Prepare("MP", kStationMP, u2a);
        // From the burn-in as the sample has it: it judges the burn-in and keeps its table.
        if (std::string(c.state) == "burnin") {
          SetParam("04_MP", "Check_RDT_Table", "1");
          SetParam("04_MP", "EraseType", "1");
        }
        for (const auto& slot : RunPass(line)) {
          ASSERT_EQ(slot.verdict, "pass") << Describe(slot);
          last = std::max(last, SerialNumberPart(slot.serial));
          carried[slot.slotNo] = slot.serial;
        }
      }
      Prepare(c.station, c.number, u2a);
      SetParam("04_MP", "Check_RDT_Table", "1");  // MP as the sample has it
      for (const auto& slot : RunPass(line)) {
        EXPECT_EQ(slot.code, c.code) << Describe(slot);
        EXPECT_EQ(slot.serial, carried[slot.slotNo]) << Describe(slot);
      }
      simtest::SimTestLine fresh(LineText(4, u2a, "boot"), u2a);
      Prepare("MP", kStationMP, u2a);
      const auto made = RunPass(fresh);
      ASSERT_EQ(made.size(), 4u);
      ASSERT_EQ(made[0].verdict, "pass") << Describe(made[0]);
      if (c.makeFirst) { EXPECT_EQ(SerialNumberPart(made[0].serial), last + 1) << made[0].serial; }
    }
  }
}

}  // namespace
