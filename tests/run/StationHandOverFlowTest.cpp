// The station a pass hands its workers: a worker and the engines it makes run the
// station they were given, whatever the tool settings name by the time the worker
// leaves its start pause.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "device/layouts/InfoBlockLayout.h"
#include "platform/Files.h"
#include "run/LineFlowFixture.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

class StationHandOverFlowTest : public LineFlowFixture {
 protected:
  // The texts of the slot reports the run wrote.
  std::vector<std::string> SlotReports() const {
    std::vector<std::string> reports;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (entry.is_regular_file() && entry.path().parent_path().filename() == "D_Reports" && name.size() > 11 &&
          name.compare(name.size() - 11, 11, "_Report.txt") == 0)
        reports.push_back(plat::ReadTextFile(entry.path().string()).value_or(""));
    }
    return reports;
  }
};

TEST_F(StationHandOverFlowTest, AWorkerRunsTheStationItWasHandedNotTheOneTheFileNamesLater) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    Prepare("MP", kStationMP, u2a);
    simtest::SimTestLine line(LineText(1, u2a, "boot"), u2a);
    // The file names QC once the pass has read it; a QC run of a drive on its
    // boot code fails.
    SetTool("TestStation", "QC");
    const CStationPass::Outcome mp = RunWorker(line, 1, 1, StationSetting{kStationMP, "MP"});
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

// The station's text goes with it: the report's header and the info block's
// burn-in rule (a burn-in station's text keeps the firmware revision out of the
// block) take the text the pass read, not the one the file holds by then.
TEST_F(StationHandOverFlowTest, TheEnginesTakeTheStationTextThePassReadNotTheFilesLaterOne) {
  std::string revision[2];  // the info block's firmware revision: file unchanged, file changed
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "file changed" : "file unchanged");
    Prepare("MP", kStationMP, false);
    simtest::SimTestLine line(LineText(1, false, "boot"), false);
    if (changed) SetTool("TestStation", "RDT");
    const CStationPass::Outcome mp = RunWorker(line, 1, 1, StationSetting{kStationMP, "MP"});
    EXPECT_EQ(mp.verdict, "pass") << Describe(mp);
    EXPECT_EQ(mp.code, "0_00") << Describe(mp);

    const std::vector<std::string> reports = SlotReports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("Test Station:MP  Check RDT Table:"), std::string::npos);
    EXPECT_EQ(reports[0].find("Test Station:RDT"), std::string::npos);

    const auto& pages = line.slot(1).Drive().State().infoPages;
    ASSERT_EQ(pages.count(0), 1u);
    const std::vector<uint8_t>& block = pages.at(0);
    ASSERT_GE(block.size(), infoblock::kFwRevision + infoblock::kFwRevisionLength);
    revision[changed ? 1 : 0].assign(block.begin() + infoblock::kFwRevision,
                                     block.begin() + infoblock::kFwRevision + infoblock::kFwRevisionLength);
  }
  EXPECT_NE(revision[0], std::string(infoblock::kFwRevisionLength, '\0'));  // an MP run writes it
  EXPECT_EQ(revision[1], revision[0]);
}

}  // namespace
