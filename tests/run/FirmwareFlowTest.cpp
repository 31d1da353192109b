// The firmware updates and the 0MB check end to end on a simulated line.
#include <gtest/gtest.h>

#include <string>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

class FirmwareFlowTest : public LineFlowFixture {};

TEST_F(FirmwareFlowTest, FirmwareUpdates) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    // Through the boot code: the MP image into program RAM, the run code into flash.
    // A drive on its burn-in firmware is refused with a code.
    Prepare("UpdateFW", kStationUpdateFW, u2a);
    {
      simtest::SimTestLine line(LineText(3, u2a, "production", "[slot 2]\nstate = burnin\n"), u2a);
      const auto outcomes = RunPass(line);
      ASSERT_EQ(outcomes.size(), 3u);
      EXPECT_EQ(outcomes[0].verdict, "pass") << Describe(outcomes[0]);
      EXPECT_EQ(outcomes[2].verdict, "pass") << Describe(outcomes[2]);
      EXPECT_EQ(outcomes[1].verdict, "fail") << Describe(outcomes[1]);
      EXPECT_EQ(outcomes[1].code, "I_B67") << Describe(outcomes[1]);
    }
    // With OnlyDoISP an MP station sends the image with DOWNLOAD MICROCODE.
    Prepare("MP", kStationMP, u2a);
    SetParam("Options", "OnlyDoISP", "1");
    simtest::SimTestLine line(LineText(2, u2a, "production"), u2a);
    for (const auto& slot : RunPass(line)) EXPECT_EQ(slot.verdict, "pass") << Describe(slot);
  }
}

TEST_F(FirmwareFlowTest, ZeroMegabyteCheckOfBootCodeDrives) {
  Prepare("0MB", kStationRDTResult, false);
  simtest::SimTestLine line(LineText(2, false, "boot", "[slot 2]\nstate = production\n"), false);
  const auto boot = RunWorker(line, 1, 4);
  EXPECT_EQ(boot.verdict, "pass") << Describe(boot);
  EXPECT_EQ(boot.code, "0_00");
  const auto flash = RunWorker(line, 2, 4);
  EXPECT_EQ(flash.verdict, "fail") << Describe(flash);
  EXPECT_EQ(flash.code, "I_B65") << Describe(flash);
}

}  // namespace
