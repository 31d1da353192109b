// The station a pass hands its workers: a worker and the engines it makes run the
// station they were given, whatever the tool settings name by the time the worker
// leaves its start pause.
#include <gtest/gtest.h>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

class StationHandOverFlowTest : public LineFlowFixture {};

TEST_F(StationHandOverFlowTest, AWorkerRunsTheStationItWasHandedNotTheOneTheFileNamesLater) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    Prepare("MP", kStationMP, u2a);
    simtest::SimTestLine line(LineText(1, u2a, "boot"), u2a);
    // The file names QC once the pass has read it; a QC run of a drive on its
    // boot code fails.
    SetTool("TestStation", "QC");
    const CStationPass::Outcome mp = RunWorker(line, 1, 1, kStationMP);
    EXPECT_EQ(mp.verdict, "pass") << Describe(mp);
    EXPECT_EQ(mp.code, "0_00") << Describe(mp);
    EXPECT_EQ(mp.text.rfind("Pass*", 0), 0u) << Describe(mp);
    // The drive MP finished passes QC.
    Prepare("QC", kStationQC, u2a);
    const CStationPass::Outcome qc = RunWorker(line, 1, 4);
    EXPECT_EQ(qc.verdict, "pass") << Describe(qc);
    EXPECT_EQ(qc.code, "0_00") << Describe(qc);
  }
}

}  // namespace
