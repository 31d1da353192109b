// One rule for the records of a failure: a slot whose failure is in the results
// file has its error-log entry, its Fail_Log copy and its error record in the
// serial record, and a slot without a failing results line has none of them. An
// empty socket on a tester board is idle with no line and no records; an empty
// bridge is a drive that failed (its controller never answered), with all of
// them, under the code of the identity read of the session it stands for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "device/StationHelpers.h"
#include "platform/Paths.h"
#include "platform/SystemFacts.h"
#include "run/LineFlowFixture.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

class FailRecordsFlowTest : public LineFlowFixture {
 protected:
  // The failure records of `slot` found under the tool folder.
  struct Records {
    bool resultsFail = false;
    bool resultsAny = false;
    bool errorLog = false;
    bool failCopy = false;
    bool errorRecord = false;
  };
  Records Find(int slot) {
    Records r;
    const std::string two = (slot < 10 ? "0" : "") + std::to_string(slot);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (!entry.is_regular_file()) continue;
      const std::string name = entry.path().filename().string();
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream read;
      read << in.rdbuf();
      const std::string text = read.str();
      if (name.find("(fail)_" + std::to_string(slot) + ".txt") != std::string::npos) r.failCopy = true;
      if (name.rfind("Error_", 0) == 0 && text.find("SlotNo:" + two) != std::string::npos) r.errorLog = true;
      if (name == "SATA_RecordSN.ini" && text.find("[Port-" + std::to_string(slot) + " Error]") != std::string::npos)
        r.errorRecord = true;
    }
    std::ifstream results(plat::ToHostPath(laid_.resultsFile));
    std::string line;
    while (std::getline(results, line)) {
      const size_t close = line.find("]=");
      if (close == std::string::npos || close < 3 || line.substr(close - 2, 2) != two) continue;
      r.resultsAny = true;
      if (line.find(",Fail,") != std::string::npos) r.resultsFail = true;
    }
    return r;
  }
  void Fresh(const char* station, int number, bool u2a) {
    std::filesystem::remove_all(std::filesystem::path(dir_.path()) / ("WO0001_" + plat::ComputerName()));
    Prepare(station, number, u2a);
  }
};

TEST_F(FailRecordsFlowTest, EveryFailingResultsLineHasItsRecordsAndNoOtherSlotHasAny) {
  const struct {
    const char* station;
    int number;
    bool u2a;
    const char* emptyVerdict;
    const char* emptyCode;
  } cases[] = {
      {"MP", kStationMP, false, "idle", "P_A01"},
      {"MP", kStationMP, true, "fail", "I_V01"},
      {"QC", kStationQC, false, "idle", "P_A01"},
      {"QC", kStationQC, true, "fail", "I_A06"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.station) + (c.u2a ? " on bridges" : " on tester boards"));
    simtest::SimTestLine line(
        LineText(3, c.u2a, "boot", "[slot 2]\ndrive = empty\n[slot 3]\nsmart_status = exceeded\n"), c.u2a);
    if (std::string(c.station) == "QC") {
      // The drives MP finished (slot 3's fails MP on its SMART status, so QC finds
      // it without the MP mark).
      Fresh("MP", kStationMP, c.u2a);
      RunPass(line);
    }
    Fresh(c.station, c.number, c.u2a);
    const auto outcomes = RunPass(line);
    ASSERT_EQ(outcomes.size(), 3u);
    EXPECT_EQ(outcomes[0].verdict, "pass") << Describe(outcomes[0]);
    EXPECT_EQ(outcomes[1].verdict, c.emptyVerdict) << Describe(outcomes[1]);
    EXPECT_EQ(outcomes[1].code, c.emptyCode) << Describe(outcomes[1]);
    EXPECT_EQ(outcomes[2].verdict, "fail") << Describe(outcomes[2]);
    for (const auto& o : outcomes) {
      SCOPED_TRACE(Describe(o));
      const Records r = Find(o.slotNo);
      const bool failed = o.verdict == "fail";
      EXPECT_EQ(r.resultsAny, o.verdict != "idle");
      EXPECT_EQ(r.resultsFail, failed);
      EXPECT_EQ(r.errorLog, failed);
      EXPECT_EQ(r.failCopy, failed);
      EXPECT_EQ(r.errorRecord, failed);
    }
  }
}

}  // namespace
