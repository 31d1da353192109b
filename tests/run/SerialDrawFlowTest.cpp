// A serial number is drawn only for a slot known to hold a drive, at every
// station that draws one and in both modes: an empty socket or bridge uses no
// number up, records none, and the drives above it draw the next numbers.
#include <gtest/gtest.h>

#include <cstdlib>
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

}  // namespace
