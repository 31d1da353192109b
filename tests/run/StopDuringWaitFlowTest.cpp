// A stop that comes while a step waits on the drive (the tester session's supply
// check, power-on and ready waits, the identity read, the erase's wait, the pauses
// between steps) ends the step as the operator's stop, never as the drive's
// failure: the slot is stopped ("H_S01") in its outcome, its results line and its
// report, whose only fail section is the stop's, and it gets no error-log entry
// and no fail copy. Each stop comes right after a named line of the slot's report,
// on the virtual clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "engine/ReportLineWatch.h"
#include "run/LineFlowFixture.h"
#include "run/RunState.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

class StopDuringWaitFlowTest : public LineFlowFixture {
 protected:
  // The slot's device report this pass wrote last (other folders keep older ones).
  std::string NewestReport() {
    std::filesystem::path newest;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      if (!entry.is_regular_file() || name.find("_1_Report.txt") == std::string::npos) continue;
      if (newest.empty() || entry.last_write_time() > std::filesystem::last_write_time(newest)) newest = entry.path();
    }
    std::ifstream in(newest, std::ios::binary);
    std::stringstream read;
    read << in.rdbuf();
    return read.str();
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
};

TEST_F(StopDuringWaitFlowTest, AStopInAStepsWaitIsTheStopInEveryRecord) {
  struct Unwatch {
    ~Unwatch() { SetReportLineWatcher({}); }
  } unwatch;
  const struct {
    const char* station;
    int number;
    bool u2a;
    const char* after;  // the report line the stop comes right after
    const char* wait;   // what the step after it waits for
  } cases[] = {
      {"QC", kStationQC, false, "[ Info ] MP AP", "the supply check and the first power-on"},
      {"QC", kStationQC, false, "Power Ground Short check OK", "the first power-on's ready wait"},
      {"QC", kStationQC, false, "Detect SSD Device insert", "the power cycle and its ready wait"},
      {"QC", kStationQC, false, "Power Reset Tester & Device OK", "the device state's wait"},
      {"QC", kStationQC, false, "Check ICVer. OK", "the running-code check"},
      {"QC", kStationQC, true, "Get SN:", "the IC version check"},
      {"QC", kStationQC, true, "Check ICVer. OK", "the running-code check"},
      {"MP", kStationMP, false, "Do EraseAll Block", "the erase's wait"},
      {"MP", kStationMP, true, "Do EraseAll Block", "the erase's wait"},
      {"RDT", kStationRDT, false, "Do EraseAll Block", "the erase's wait"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.station) + (c.u2a ? " on bridges" : " on tester boards") + ", stopped after \"" +
                 c.after + "\", in " + c.wait);
    simtest::SimTestLine line(LineText(1, c.u2a, "boot", c.number == kStationRDT ? "burnin = run\n" : ""), c.u2a);
    if (c.number == kStationQC) {
      Prepare("MP", kStationMP, c.u2a);
      for (const auto& slot : RunPass(line)) ASSERT_EQ(slot.verdict, "pass") << Describe(slot);
    }
    Prepare(c.station, c.number, c.u2a);
    // The records of the passes before this one stay in the folder.
    auto results = [this] { return TextOfFiles([](const std::string& n) { return n.rfind("WO_", 0) == 0; }); };
    auto errorLog = [this] { return TextOfFiles([](const std::string& n) { return n.rfind("Error_", 0) == 0; }); };
    auto failCopies = [this] { return TextOfFiles([](const std::string& n) { return n.find("(fail)_") != n.npos; }); };
    const std::string resultsBefore = results();
    const size_t errorsBefore = Count(errorLog(), "SlotNo:01");
    const std::string copiesBefore = failCopies();
    CStationPass pass({{1, c.u2a ? 1 : line.slot(1).DriveNumber()}}, laid_.logFolder);
    const std::string after = c.after;
    SetReportLineWatcher([&pass, after](const std::string&, const std::string& text) {
      if (text.find(after) != std::string::npos) pass.RequestStop();
    });
    ASSERT_TRUE(pass.Run());
    SetReportLineWatcher({});
    const CStationPass::Outcome slot = pass.Outcomes().at(0);
    EXPECT_EQ(slot.verdict, "fail") << Describe(slot);
    EXPECT_EQ(slot.code, kStoppedCode) << Describe(slot);
    EXPECT_EQ(slot.message, kStoppedMessage) << Describe(slot);

    const std::string resultsAfter = results();
    EXPECT_EQ(Count(resultsAfter, ",Fail,"), Count(resultsBefore, ",Fail,") + 1) << resultsAfter;
    EXPECT_EQ(Count(resultsAfter, ",Fail,H_S01,Stopped by the operator"),
              Count(resultsBefore, ",Fail,H_S01,Stopped by the operator") + 1)
        << resultsAfter;
    const std::string report = NewestReport();
    ASSERT_NE(report.find(after), std::string::npos) << report;
    EXPECT_EQ(Count(report, "[ Fail ]"), 1u) << report;
    EXPECT_NE(report.find("[ Fail ]  Error Message : Stopped by the operator"), std::string::npos) << report;
    EXPECT_EQ(report.find("Timeout"), std::string::npos) << report;
    EXPECT_EQ(Count(errorLog(), "SlotNo:01"), errorsBefore);
    EXPECT_EQ(failCopies(), copiesBefore);
  }
}

}  // namespace
