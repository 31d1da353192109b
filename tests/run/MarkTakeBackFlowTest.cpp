// A mark on a drive means its station passed. A station that fails after it may
// have left its mark (the mark's write seen failing after it ran, the key after it
// refused, a record of the pass that could not be written) takes the mark back,
// and a rework station that fails before its erase leaves no earlier MP-OK mark:
// the stations after it, run on the same drives, refuse them. Slot 1 carries the
// fault; slot 2, its clean twin, passes every station (where the fault is a lost
// file, both slots fail). Both modes.
#include <gtest/gtest.h>

#include <cerrno>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/AccessKey.h"
#include "device/StationHelpers.h"
#include "engine/ReportLineWatch.h"
#include "run/LineFlowFixture.h"
#include "run/RunState.h"
#include "sim/BurnInRack.h"
#include "sim/CommandInfo.h"
#include "sim/FaultRules.h"
#include "support/WriteFaults.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

constexpr int kInfoBlockWrite = 0x25;

int StationNumber(const std::string& station) {
  if (station == "RDT") return kStationRDT;
  if (station == "RDTResult") return kStationRDTResult;
  if (station == "MP") return kStationMP;
  if (station == "ReMP") return kStationReMP;
  if (station == "EraseMP") return kStationEraseMP;
  return kStationQC;  // QC, FQC
}

// What fails late in the station, after it may have left its mark.
enum class Late {
  MarkWriteAborted,     // the info-block write runs, the host sees it fail (I_Q10)
  KeyAfterMarkRefused,  // the key after the mark's write refused 5 times (I_Q01)
  ProgramAborted,       // the firmware program runs, the host sees it fail (I_F28)
  ReadBackCorrupt,      // the first read-back of the programmed flash comes back changed (I_F29)
  LastKeyRefused,       // the station's last key refused 5 times (I_F01)
  ReportLost,           // the slots' reports cannot be written: the pass becomes A_x08
  ResultsLost,          // the results file cannot be written: the pass becomes A_x08
};

bool IsKey(const sim::LoggedCommand& c) {
  return sim::IsAccessKeyCdb(c.cdb.data(), CurrentAccessKey().value_or(kDefaultAccessKey));
}
bool IsInfoBlockWrite(const sim::LoggedCommand& c) {
  return !IsKey(c) && sim::ClassifyCdb(c.cdb.data()).subOp == kInfoBlockWrite;
}

// The fault rule of `late` for the commands `clean` a station sent without it;
// empty for a lost file.
std::string RuleFor(Late late, const std::vector<sim::LoggedCommand>& clean) {
  size_t keys = 0;
  size_t writes = 0;
  size_t keysToMarkKey = 0;  // keys up to the first after the last info-block write
  for (const sim::LoggedCommand& c : clean) {
    if (IsInfoBlockWrite(c)) {
      ++writes;
      keysToMarkKey = 0;
    }
    if (!IsKey(c)) continue;
    ++keys;
    if (writes != 0 && keysToMarkKey == 0) keysToMarkKey = keys;
  }
  switch (late) {
    case Late::MarkWriteAborted: return "vendor=0x25 at=" + std::to_string(writes) + " -> abort";
    case Late::KeyAfterMarkRefused: return "key at=" + std::to_string(keysToMarkKey) + " times=5 -> status=2";
    case Late::ProgramAborted: return "vendor=0x41 -> abort";
    case Late::ReadBackCorrupt: return "vendor=0x31 at=2 -> corrupt";  // the first block after the header
    case Late::LastKeyRefused: return "key at=" + std::to_string(keys) + " times=5 -> status=2";
    case Late::ReportLost:
    case Late::ResultsLost: return "";
  }
  return "";
}

struct LateCase {
  const char* name;
  std::vector<std::string> before;  // stations the drives passed first
  const char* station;              // the station that fails late
  Late late;
  const char* code;  // its code on slot 1
};

class MarkTakeBackFlowTest : public LineFlowFixture {
 protected:
  // Drives brought to the next station get power afresh.
  static void GivePowerAfresh(simtest::SimTestLine& line) {
    for (int n = 1; n <= line.line().SlotCount(); ++n) {
      std::lock_guard lock(line.slot(n).Mutex());
      line.slot(n).Drive().PowerOff();
      line.slot(n).Drive().PowerOn();
    }
  }
  // One pass of `station` on drives brought to it.
  std::vector<CStationPass::Outcome> Run(simtest::SimTestLine& line, const std::string& station) {
    GivePowerAfresh(line);
    Prepare(station, StationNumber(station), line.line().U2AMode());
    return RunPass(line);
  }
  void PassAll(simtest::SimTestLine& line, const std::string& station) {
    SCOPED_TRACE("clean " + station);
    for (const auto& slot : Run(line, station)) ASSERT_EQ(slot.verdict, "pass") << Describe(slot);
  }
  // Slot 1 fails with `code` (any code but a pass when empty); every other slot
  // passes unless `all` fail.
  static void ExpectSlotOneFails(const std::vector<CStationPass::Outcome>& outcomes, const std::string& code,
                                 bool all) {
    for (const auto& slot : outcomes) {
      if (slot.slotNo == 1 || all) {
        EXPECT_EQ(slot.verdict, "fail") << Describe(slot);
        if (!code.empty()) { EXPECT_EQ(slot.code, code) << Describe(slot); }
      } else {
        EXPECT_EQ(slot.verdict, "pass") << Describe(slot);
      }
    }
  }
  static void AddFault(simtest::SimTestLine& line, const std::string& text) {
    sim::FaultRule rule;
    std::string error;
    ASSERT_TRUE(sim::ParseFaultRule(text, rule, error)) << text << ": " << error;
    line.slot(1).Faults().Add(rule);
  }
  static std::string LineOf(const LateCase& c, bool u2a) {
    const bool burnIn = std::string(c.station) == "RDT";
    return LineText(2, u2a, "boot", burnIn ? "burnin = run\n" : "");
  }
  // The commands slot 1 sends at the case's station on a twin line without the fault.
  std::vector<sim::LoggedCommand> CleanCommands(const LateCase& c, bool u2a) {
    simtest::SimTestLine twin(LineOf(c, u2a), u2a);
    for (const std::string& station : c.before) PassAll(twin, station);
    twin.slot(1).Log().Clear();
    PassAll(twin, c.station);
    return twin.slot(1).Log().Entries();
  }
  // The stations after the case's, on the same drives: each refuses slot 1.
  void ExpectLaterStationsRefuse(simtest::SimTestLine& line, const LateCase& c, bool all) {
    if (std::string(c.station) != "RDT") {
      const std::vector<std::string> later =
          std::string(c.station) == "MP" ? std::vector<std::string>{"QC", "FQC"} : std::vector<std::string>{"FQC"};
      for (const std::string& station : later) {
        SCOPED_TRACE("then " + station);
        ExpectSlotOneFails(Run(line, station), "P_D02", all);
      }
      return;
    }
    const uint64_t longest = sim::PowerUpForBurnIn(line.line());
    for (int n = 1; n <= line.line().SlotCount(); ++n)
      EXPECT_EQ(line.slot(n).Drive().State().burnInRun.running, n != 1 && !all) << "slot " << n << " burns in";
    line.clock().Advance(longest + 1000);
    for (int hours = 0; hours < 48 && !sim::BurnInsOver(line.line()); ++hours) line.clock().Advance(3600ull * 1000);
    ASSERT_TRUE(sim::BurnInsOver(line.line()));
    {
      SCOPED_TRACE("then RDTResult");
      Prepare("RDTResult", kStationRDTResult, line.line().U2AMode());
      ExpectSlotOneFails(RunPass(line), "", all);
    }
    SCOPED_TRACE("then MP, judging the burn-in");
    Prepare("MP", kStationMP, line.line().U2AMode());
    SetParam("04_MP", "Check_RDT_Table", "1");
    ExpectSlotOneFails(RunPass(line), "", all);
  }
};

TEST_F(MarkTakeBackFlowTest, AStationFailingAfterItsMarkLeavesNoMarkTheNextStationsAccept) {
  const LateCase cases[] = {
      {"MP, mark write aborted after it ran", {}, "MP", Late::MarkWriteAborted, "I_Q10"},
      {"MP, key after the mark refused", {}, "MP", Late::KeyAfterMarkRefused, "I_Q01"},
      {"MP, report lost", {}, "MP", Late::ReportLost, "A_x08"},
      {"MP, results lost", {}, "MP", Late::ResultsLost, "A_x08"},
      {"QC, mark write aborted after it ran", {"MP"}, "QC", Late::MarkWriteAborted, "I_Q10"},
      {"QC, key after the mark refused", {"MP"}, "QC", Late::KeyAfterMarkRefused, "I_Q01"},
      {"QC, report lost", {"MP"}, "QC", Late::ReportLost, "A_x08"},
      {"QC, results lost", {"MP"}, "QC", Late::ResultsLost, "A_x08"},
      {"RDT, program aborted after it ran", {}, "RDT", Late::ProgramAborted, "I_F28"},
      {"RDT, read-back compare", {}, "RDT", Late::ReadBackCorrupt, "I_F29"},
      {"RDT, last key refused", {}, "RDT", Late::LastKeyRefused, "I_F01"},
      {"RDT, report lost", {}, "RDT", Late::ReportLost, "A_x08"},
      {"RDT, results lost", {}, "RDT", Late::ResultsLost, "A_x08"},
  };
  for (const bool u2a : {false, true}) {
    for (const LateCase& c : cases) {
      SCOPED_TRACE(std::string(u2a ? "bridges, " : "tester boards, ") + c.name);
      const bool lostFile = c.late == Late::ReportLost || c.late == Late::ResultsLost;
      const std::string rule = lostFile ? std::string() : RuleFor(c.late, CleanCommands(c, u2a));
      simtest::SimTestLine line(LineOf(c, u2a), u2a);
      for (const std::string& station : c.before) PassAll(line, station);
      std::vector<CStationPass::Outcome> outcomes;
      if (lostFile) {
        testsupport::WriteFaults faults;
        faults.Fail(c.late == Late::ReportLost ? "*_Report.txt" : "WO_*.txt", ENOSPC);
        outcomes = Run(line, c.station);
      } else {
        AddFault(line, rule);
        outcomes = Run(line, c.station);
      }
      SCOPED_TRACE(rule);
      ExpectSlotOneFails(outcomes, c.code, lostFile);
      ExpectLaterStationsRefuse(line, c, lostFile);
    }
  }
}

// A stop that comes right after MP wrote its mark cuts the pass short: the slot is
// stopped, never passed, and its drive carries no mark QC would take for a pass.
TEST_F(MarkTakeBackFlowTest, AStopAfterTheMarkLeavesNoMark) {
  struct Unwatch {
    ~Unwatch() { SetReportLineWatcher({}); }
  } unwatch;
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "bridges" : "tester boards");
    simtest::SimTestLine line(LineText(1, u2a, "boot"), u2a);
    Prepare("MP", kStationMP, u2a);
    CStationPass pass({{1, u2a ? 1 : line.slot(1).DriveNumber()}}, laid_.logFolder);
    SetReportLineWatcher([&pass](const std::string&, const std::string& text) {
      if (text.find("GoodCard Mark OK.") != std::string::npos) pass.RequestStop();
    });
    ASSERT_TRUE(pass.Run());
    SetReportLineWatcher({});
    const CStationPass::Outcome stopped = pass.Outcomes().at(0);
    EXPECT_EQ(stopped.verdict, "fail") << Describe(stopped);
    EXPECT_EQ(stopped.code, kStoppedCode) << Describe(stopped);
    SCOPED_TRACE("then QC");
    ExpectSlotOneFails(Run(line, "QC"), "P_D02", true);
  }
}

// Drives MP and QC passed, sent to rework, fail there before their flash is erased
// (a DRAM fault, a refused erase): the rework took their MP-OK mark off first, so
// QC and FQC refuse them; the twin is made again and passes both.
TEST_F(MarkTakeBackFlowTest, AReworkFailingBeforeItsEraseLeavesNoEarlierMpMark) {
  const struct {
    const char* name;
    const char* code;
    void (*fault)(sim::DriveFeatures&);
  } faults[] = {
      {"DRAM fault", "D_S02", [](sim::DriveFeatures& f) { f.dramFlips.insert(0x50004D2); }},
      {"refused erase", "F_E03", [](sim::DriveFeatures& f) { f.erase.outcome = sim::EraseOutcome::Refused; }},
  };
  for (const bool u2a : {false, true}) {
    for (const char* rework : {"ReMP", "EraseMP"}) {
      for (const auto& fault : faults) {
        SCOPED_TRACE(std::string(u2a ? "bridges, " : "tester boards, ") + rework + ", " + fault.name);
        simtest::SimTestLine line(LineText(2, u2a, "boot"), u2a);
        PassAll(line, "MP");
        PassAll(line, "QC");
        {
          std::lock_guard lock(line.slot(1).Mutex());
          fault.fault(line.slot(1).Drive().State().features);
        }
        ExpectSlotOneFails(Run(line, rework), fault.code, false);
        for (const char* station : {"QC", "FQC"}) {
          SCOPED_TRACE(std::string("then ") + station);
          ExpectSlotOneFails(Run(line, station), "P_D02", false);
        }
      }
    }
  }
}

}  // namespace
