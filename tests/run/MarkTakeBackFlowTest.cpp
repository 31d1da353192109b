// A mark on a drive means its station passed. A station that fails after it may
// have left its mark (the mark's write seen failing after it ran, the key after it
// refused, a record of the pass that could not be written) takes the mark back,
// and a rework station that fails before its erase leaves no earlier MP-OK mark,
// nor does a QC or FQC that fails at any step before its own mark: the stations
// after it, run on the same drives, refuse them. Slot 1 carries the fault; slot 2,
// its clean twin, passes every station (where the fault is a lost file, both slots
// fail). Both modes.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "device/AccessKey.h"
#include "device/StationHelpers.h"
#include "engine/ReportLineWatch.h"
#include "platform/Profile.h"
#include "run/LineFlowFixture.h"
#include "run/MPWorker.h"
#include "run/RunState.h"
#include "sim/BurnInRack.h"
#include "sim/CommandInfo.h"
#include "sim/DriveReplies.h"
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

// What fails in the station: late, after it may have left its mark, or early, in
// its data test.
enum class Failure {
  DataTestCompare,      // a byte QC's data test reads back wrong (F_K13), before any mark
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

// The fault rule of `failure` for the commands `clean` a station sent without it;
// empty for a lost file.
std::string RuleFor(Failure failure, const std::vector<sim::LoggedCommand>& clean) {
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
  switch (failure) {
    case Failure::MarkWriteAborted: return "vendor=0x25 at=" + std::to_string(writes) + " -> abort";
    case Failure::KeyAfterMarkRefused: return "key at=" + std::to_string(keysToMarkKey) + " times=5 -> status=2";
    case Failure::ProgramAborted: return "vendor=0x41 -> abort";
    case Failure::ReadBackCorrupt: return "vendor=0x31 at=2 -> corrupt";  // the first block after the header
    case Failure::LastKeyRefused: return "key at=" + std::to_string(keys) + " times=5 -> status=2";
    case Failure::DataTestCompare:
    case Failure::ReportLost:
    case Failure::ResultsLost: return "";
  }
  return "";
}

struct FailCase {
  const char* name;
  std::vector<std::string> before;  // stations the drives passed first
  const char* station;              // the station that fails
  Failure failure;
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
  // A byte of slot 1 that reads back wrong (or right again) 0x100 sectors into the
  // area QC's data test writes and reads, in the middle of the user area, where
  // MP's data test does not look.
  static void SetDataTestFault(simtest::SimTestLine& line, bool on) {
    std::lock_guard lock(line.slot(1).Mutex());
    sim::DriveState& d = line.slot(1).Drive().State();
    d.features.corruptReads.clear();
    if (on) d.features.corruptReads[sim::ExportedSectors(d) / 2 + 0x100] = 7;
  }
  static std::string LineOf(const FailCase& c, bool u2a) {
    const bool burnIn = std::string(c.station) == "RDT";
    return LineText(2, u2a, "boot", burnIn ? "burnin = run\n" : "");
  }
  // The commands slot 1 sends at the case's station on a twin line without the fault.
  std::vector<sim::LoggedCommand> CleanCommands(const FailCase& c, bool u2a) {
    simtest::SimTestLine twin(LineOf(c, u2a), u2a);
    for (const std::string& station : c.before) PassAll(twin, station);
    twin.slot(1).Log().Clear();
    PassAll(twin, c.station);
    return twin.slot(1).Log().Entries();
  }
  // The stations after the case's, on the same drives: each refuses slot 1 (with
  // `code` where given: else "P_D02" at QC and FQC, any code after the burn-in).
  // `firmwareLeft`: slot 1 kept its burn-in firmware and burns in on the rack.
  void ExpectLaterStationsRefuse(simtest::SimTestLine& line, const FailCase& c, bool all,
                                 const std::optional<std::string>& code = std::nullopt, bool firmwareLeft = false) {
    if (std::string(c.station) != "RDT") {
      const std::vector<std::string> later =
          std::string(c.station) == "MP" ? std::vector<std::string>{"QC", "FQC"} : std::vector<std::string>{"FQC"};
      for (const std::string& station : later) {
        SCOPED_TRACE("then " + station);
        ExpectSlotOneFails(Run(line, station), code.value_or("P_D02"), all);
      }
      return;
    }
    const uint64_t longest = sim::PowerUpForBurnIn(line.line());
    for (int n = 1; n <= line.line().SlotCount(); ++n)
      EXPECT_EQ(line.slot(n).Drive().State().burnInRun.running, (n != 1 || firmwareLeft) && !all)
          << "slot " << n << " burns in";
    line.clock().Advance(longest + 1000);
    for (int hours = 0; hours < 48 && !sim::BurnInsOver(line.line()); ++hours) line.clock().Advance(3600ull * 1000);
    ASSERT_TRUE(sim::BurnInsOver(line.line()));
    {
      SCOPED_TRACE("then RDTResult");
      Prepare("RDTResult", kStationRDTResult, line.line().U2AMode());
      ExpectSlotOneFails(RunPass(line), code.value_or(""), all);
    }
    SCOPED_TRACE("then MP, judging the burn-in");
    Prepare("MP", kStationMP, line.line().U2AMode());
    SetParam("04_MP", "Check_RDT_Table", "1");
    ExpectSlotOneFails(RunPass(line), code.value_or(""), all);
  }
  std::string ReportOf(int slot) {
    const std::string tail = "_" + std::to_string(slot) + "_Report.txt";
    return TextOfFiles([&tail](const std::string& name) {
      return name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
    });
  }
  // Each case starts on a line of its own: the record of marks left its drives'
  // serials (drawn again from the same counter) would find is taken away.
  void ForgetMarksLeft() {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
      if (entry.path().filename() == "SATA_MarksLeft.ini") std::filesystem::remove(entry.path());
    plat::InvalidateProfileCache();
  }
};

TEST_F(MarkTakeBackFlowTest, AStationThatDidNotPassLeavesNoMarkTheNextStationsAccept) {
  const FailCase cases[] = {
      {"MP, mark write aborted after it ran", {}, "MP", Failure::MarkWriteAborted, "I_Q10"},
      {"MP, key after the mark refused", {}, "MP", Failure::KeyAfterMarkRefused, "I_Q01"},
      {"MP, report lost", {}, "MP", Failure::ReportLost, "A_x08"},
      {"MP, results lost", {}, "MP", Failure::ResultsLost, "A_x08"},
      {"QC, mark write aborted after it ran", {"MP"}, "QC", Failure::MarkWriteAborted, "I_Q10"},
      {"QC, key after the mark refused", {"MP"}, "QC", Failure::KeyAfterMarkRefused, "I_Q01"},
      {"QC, report lost", {"MP"}, "QC", Failure::ReportLost, "A_x08"},
      {"QC, results lost", {"MP"}, "QC", Failure::ResultsLost, "A_x08"},
      {"QC, data test before its mark", {"MP"}, "QC", Failure::DataTestCompare, "F_K13"},
      {"FQC, data test before its mark", {"MP", "QC"}, "FQC", Failure::DataTestCompare, "F_K13"},
      {"FQC, key after its mark refused", {"MP", "QC"}, "FQC", Failure::KeyAfterMarkRefused, "I_Q01"},
      {"RDT, program aborted after it ran", {}, "RDT", Failure::ProgramAborted, "I_F28"},
      {"RDT, read-back compare", {}, "RDT", Failure::ReadBackCorrupt, "I_F29"},
      {"RDT, last key refused", {}, "RDT", Failure::LastKeyRefused, "I_F01"},
      {"RDT, report lost", {}, "RDT", Failure::ReportLost, "A_x08"},
      {"RDT, results lost", {}, "RDT", Failure::ResultsLost, "A_x08"},
  };
  for (const bool u2a : {false, true}) {
    for (const FailCase& c : cases) {
      SCOPED_TRACE(std::string(u2a ? "bridges, " : "tester boards, ") + c.name);
      const bool lostFile = c.failure == Failure::ReportLost || c.failure == Failure::ResultsLost;
      const bool dataTest = c.failure == Failure::DataTestCompare;
      const std::string rule = lostFile || dataTest ? std::string() : RuleFor(c.failure, CleanCommands(c, u2a));
      simtest::SimTestLine line(LineOf(c, u2a), u2a);
      for (const std::string& station : c.before) PassAll(line, station);
      std::vector<CStationPass::Outcome> outcomes;
      if (lostFile) {
        testsupport::WriteFaults faults;
        faults.Fail(c.failure == Failure::ReportLost ? "*_Report.txt" : "WO_*.txt", ENOSPC);
        outcomes = Run(line, c.station);
      } else if (dataTest) {
        SetDataTestFault(line, true);
        outcomes = Run(line, c.station);
        // The flash reads back right again: only the marks stand between the
        // drive and a pass.
        SetDataTestFault(line, false);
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

// A stop that cuts a station's pass short once it has started on the drive: right
// after MP wrote its mark, or at QC's info-block check (whatever QC's steps did
// after it). The slot is stopped, never passed, and its drive carries no mark the
// next station would take for a pass.
TEST_F(MarkTakeBackFlowTest, AStopAfterTheTestStartedLeavesNoMark) {
  struct Unwatch {
    ~Unwatch() { SetReportLineWatcher({}); }
  } unwatch;
  const struct {
    std::vector<std::string> before;  // stations the drive passed first
    const char* station;              // the station the stop cuts short
    const char* at;                   // the report line the stop comes after
    const char* next;
  } cases[] = {
      {{}, "MP", "GoodCard Mark OK.", "QC"},
      {{"MP"}, "QC", "Check InfoBlock progress OK.", "FQC"},
  };
  for (const bool u2a : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(u2a ? "bridges, " : "tester boards, ") + c.station + " stopped after " + c.at);
      simtest::SimTestLine line(LineText(1, u2a, "boot"), u2a);
      for (const std::string& station : c.before) PassAll(line, station);
      GivePowerAfresh(line);
      Prepare(c.station, StationNumber(c.station), u2a);
      CStationPass pass({{1, u2a ? 1 : line.slot(1).DriveNumber()}}, laid_.logFolder);
      const std::string at = c.at;
      SetReportLineWatcher([&pass, at](const std::string&, const std::string& text) {
        if (text.find(at) != std::string::npos) pass.RequestStop();
      });
      ASSERT_TRUE(pass.Run());
      SetReportLineWatcher({});
      const CStationPass::Outcome stopped = pass.Outcomes().at(0);
      EXPECT_EQ(stopped.verdict, "fail") << Describe(stopped);
      EXPECT_EQ(stopped.code, kStoppedCode) << Describe(stopped);
      SCOPED_TRACE(std::string("then ") + c.next);
      ExpectSlotOneFails(Run(line, c.next), "P_D02", true);
    }
  }
}

// A QC that refuses a drive before the drive answered it (its IC version not the
// controller's) has changed nothing on the drive: the marks of the stations it
// passed stay, and once it answers again FQC takes it.
TEST_F(MarkTakeBackFlowTest, AQcRefusingBeforeTheDriveAnsweredKeepsItsMarks) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "bridges" : "tester boards");
    simtest::SimTestLine line(LineText(2, u2a, "boot"), u2a);
    PassAll(line, "MP");
    auto setIcVersion = [&line](uint8_t version) {
      std::lock_guard lock(line.slot(1).Mutex());
      line.slot(1).Drive().State().efuse.icVersion = version;
    };
    setIcVersion(2);
    ExpectSlotOneFails(Run(line, "QC"), "I_V01", false);
    setIcVersion(1);
    PassAll(line, "FQC");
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

// A drive that stops taking the access key once its station failed refuses the
// take-back's own keys too, so the station's mark stays: the MP-OK mark (MP), the
// QC mark (QC), the burn-in firmware (RDT). What stayed is said wherever the slot's
// failure is: its message (status box, runner table, JSON), its results line, its
// error-log entry and its report. Once the fault is gone the stations after it
// refuse the drive ("H_M01") by the line's record of marks left, even the burn-in
// the rack ran on it; where the fault holds they fail it anyway. The clean twin
// passes throughout.
TEST_F(MarkTakeBackFlowTest, AMarkTheDriveKeepsIsSaidEverywhereAndPassesNoLaterStation) {
  const FailCase cases[] = {
      {"MP, key after the mark refused for good", {}, "MP", Failure::KeyAfterMarkRefused, "I_Q01"},
      {"QC, key after its mark refused for good", {"MP"}, "QC", Failure::KeyAfterMarkRefused, "I_Q01"},
      {"RDT, last key refused for good", {}, "RDT", Failure::LastKeyRefused, "I_F01"},
  };
  for (const bool u2a : {false, true}) {
    for (const FailCase& c : cases) {
      for (const bool faultGoes : {true, false}) {
        SCOPED_TRACE(std::string(u2a ? "bridges, " : "tester boards, ") + c.name +
                     (faultGoes ? ", the fault then gone" : ", the fault holding"));
        ForgetMarksLeft();
        std::string rule = RuleFor(c.failure, CleanCommands(c, u2a));
        rule.replace(rule.find("times=5"), 7, "times=always");
        ForgetMarksLeft();
        simtest::SimTestLine line(LineOf(c, u2a), u2a);
        for (const std::string& station : c.before) PassAll(line, station);
        AddFault(line, rule);
        const std::vector<CStationPass::Outcome> outcomes = Run(line, c.station);
        SCOPED_TRACE(rule);
        ExpectSlotOneFails(outcomes, c.code, false);
        const CStationPass::Outcome& failed = outcomes.at(0);
        const bool firmware = std::string(c.station) == "RDT";
        const std::string kept = firmware                         ? "burn-in firmware"
                                 : std::string(c.station) == "MP" ? "MP-OK mark"
                                                                  : "QC mark";
        EXPECT_TRUE(failed.marksLeft) << Describe(failed);
        EXPECT_NE(failed.message.find(kMarksLeftNote), std::string::npos) << Describe(failed);
        EXPECT_NE(failed.message.find(kept), std::string::npos) << Describe(failed);
        EXPECT_FALSE(outcomes.at(1).marksLeft) << Describe(outcomes.at(1));
        const std::string results = TextOfFiles([](const std::string& n) { return n.rfind("WO_", 0) == 0; });
        EXPECT_NE(results.find(",Fail," + std::string(c.code) + "," + failed.message), std::string::npos) << results;
        const std::string errorLog = TextOfFiles([](const std::string& n) { return n.rfind("Error_", 0) == 0; });
        EXPECT_NE(errorLog.find("SlotNo:01"), std::string::npos) << errorLog;
        EXPECT_NE(errorLog.find(failed.message), std::string::npos) << errorLog;
        EXPECT_EQ(errorLog.find("SlotNo:02"), std::string::npos) << errorLog;
        EXPECT_NE(ReportOf(1).find("Marks NOT taken back!!"), std::string::npos);
        if (faultGoes) line.slot(1).Faults().Clear();
        ExpectLaterStationsRefuse(line, c, false, faultGoes ? std::optional<std::string>(kMarksLeftCode) : "",
                                  firmware);
      }
    }
  }
}

// A stop at each moment from the burn-in firmware's program on (the preformat, the
// program, the drive's restart into it, the read-back) and at each step of a
// take-back under way (slot 1 failing its last key, "I_F01", when the stop comes)
// never cuts the take-back short: every slot ends with its pass (settled before
// the stop), its own failure or the stop, its report says the marks were taken
// back and never that they were not, and only a passed drive burns in on the rack.
TEST_F(MarkTakeBackFlowTest, AStopAtAnyMomentOfTheTakeBackLeavesNoBurnInFirmware) {
  struct Unwatch {
    ~Unwatch() { SetReportLineWatcher({}); }
  } unwatch;
  const FailCase rdt{"RDT, last key refused", {}, "RDT", Failure::LastKeyRefused, "I_F01"};
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "bridges" : "tester boards");
    ForgetMarksLeft();
    const std::string lastKey = RuleFor(rdt.failure, CleanCommands(rdt, u2a));
    // The lines a clean pre-test writes from its preformat on (up to their first
    // digit), then the steps of a take-back: each is a moment to stop at.
    struct Moment {
      std::string line;
      bool takeBack;
    };
    std::vector<Moment> moments;
    {
      simtest::SimTestLine twin(LineOf(rdt, u2a), u2a);
      GivePowerAfresh(twin);
      Prepare("RDT", kStationRDT, u2a);
      std::mutex mutex;
      bool from = false;
      SetReportLineWatcher([&](const std::string& path, const std::string& text) {
        if (path.find("_1_Report.txt") == std::string::npos) return;
        std::lock_guard lock(mutex);
        from = from || text.find("PreFormat") != std::string::npos;
        const std::string head = text.substr(0, text.find_first_of("0123456789\r\n"));
        if (from && head.find_first_not_of(' ') != std::string::npos) moments.push_back({head, false});
      });
      const std::vector<CStationPass::Outcome> clean = RunPass(twin);
      SetReportLineWatcher({});
      for (const auto& slot : clean) ASSERT_EQ(slot.verdict, "pass") << Describe(slot);
    }
    ASSERT_GT(moments.size(), 5u);
    for (const char* step : {"Take back the marks", "Erase the burn-in firmware", "Do EraseAll Block, Type=0x01"})
      moments.push_back({step, true});
    for (const Moment& m : moments) {
      SCOPED_TRACE(std::string(m.takeBack ? "in the take-back, " : "") + "stopped after \"" + m.line + "\"");
      ForgetMarksLeft();
      simtest::SimTestLine line(LineOf(rdt, u2a), u2a);
      GivePowerAfresh(line);
      Prepare("RDT", kStationRDT, u2a);
      if (m.takeBack) AddFault(line, lastKey);
      CStationPass pass({{1, u2a ? 1 : line.slot(1).DriveNumber()}, {2, u2a ? 2 : line.slot(2).DriveNumber()}},
                        laid_.logFolder);
      // Slot 1's line stops the pass: slot 1 is always under way then, while slot 2
      // may not have begun yet on a loaded machine (then it is not run, H_F8).
      const std::string at = m.line;
      SetReportLineWatcher([&pass, at](const std::string& path, const std::string& text) {
        if (path.find("_1_Report.txt") != std::string::npos && text.find(at) != std::string::npos) pass.RequestStop();
      });
      ASSERT_TRUE(pass.Run());
      SetReportLineWatcher({});
      for (const CStationPass::Outcome& slot : pass.Outcomes()) {
        SCOPED_TRACE(Describe(slot));
        const std::string report = ReportOf(slot.slotNo);
        EXPECT_EQ(report.find("NOT taken back"), std::string::npos) << report;
        EXPECT_FALSE(slot.marksLeft);
        if (slot.verdict == "pass") continue;
        if (slot.slotNo == 2 && slot.code == kNotRunCode) continue;  // stopped before it began
        const bool failedFirst = m.takeBack && slot.slotNo == 1;
        EXPECT_EQ(slot.code, failedFirst ? rdt.code : kStoppedCode);
        // A stop before the firmware's program has nothing to take back.
        if (failedFirst || report.find("Take back the marks") != std::string::npos) {
          EXPECT_NE(report.find("Marks taken back."), std::string::npos) << report;
        }
      }
      sim::PowerUpForBurnIn(line.line());
      for (const CStationPass::Outcome& slot : pass.Outcomes())
        EXPECT_EQ(line.slot(slot.slotNo).Drive().State().burnInRun.running, slot.verdict == "pass")
            << "slot " << slot.slotNo << " burns in";
    }
  }
}

// A take-back whose mark write the host sees fail after the drive ran it (the
// station's own key after its mark refused first) reads the page back: the mark is
// gone, the report says it was taken back, the slot keeps its own failure alone,
// and QC refuses the drive for the mark it lacks ("P_D02"), not for a mark left.
TEST_F(MarkTakeBackFlowTest, ATakeBackWriteSeenFailingIsReadBack) {
  const FailCase mp{"MP, key after the mark refused", {}, "MP", Failure::KeyAfterMarkRefused, "I_Q01"};
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "bridges" : "tester boards");
    ForgetMarksLeft();
    const std::vector<sim::LoggedCommand> clean = CleanCommands(mp, u2a);
    size_t writes = 0;
    for (const sim::LoggedCommand& c : clean) writes += IsInfoBlockWrite(c) ? 1 : 0;
    simtest::SimTestLine line(LineOf(mp, u2a), u2a);
    AddFault(line, RuleFor(mp.failure, clean));
    AddFault(line, "vendor=0x25 at=" + std::to_string(writes + 1) + " -> abort");
    const std::vector<CStationPass::Outcome> outcomes = Run(line, "MP");
    ExpectSlotOneFails(outcomes, mp.code, false);
    EXPECT_FALSE(outcomes.at(0).marksLeft) << Describe(outcomes.at(0));
    const std::string report = ReportOf(1);
    EXPECT_NE(report.find("Issue Write Info Block Command Failed, clearing the GoodCard Mark."), std::string::npos)
        << report;
    EXPECT_NE(report.find("Marks taken back."), std::string::npos) << report;
    EXPECT_EQ(report.find("NOT taken back"), std::string::npos) << report;
    ExpectLaterStationsRefuse(line, mp, false);
  }
}

}  // namespace
