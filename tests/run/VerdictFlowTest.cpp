// What a pass records for each slot when things go other than planned, end to end
// on a simulated line through the real workers: a serial rule that runs out, an
// empty socket, and a stop at a table of moments. Every slot's verdict, code,
// message, results line and serial number is checked, and a stop gives the same
// records on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "device/StationHelpers.h"
#include "engine/ProgressTarget.h"
#include "engine/ReportLineWatch.h"
#include "platform/Clock.h"
#include "platform/ColorEditModel.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/SystemFacts.h"
#include "run/LineFlowFixture.h"
#include "run/MPWorker.h"
#include "run/RunState.h"
#include "run/SerialDrawOrder.h"
#include "sim/BurnInLogs.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

const char* kRuleFile = "C:\\SATA_Setting.ini";

// What the pass left for one slot, as the line and its files see it.
struct SlotRecord {
  std::string verdict;
  std::string code;
  std::string message;
  std::string results;  // the slot's results line ("" when it has none)
  bool operator==(const SlotRecord&) const = default;
};

std::string Show(int slot, const SlotRecord& r) {
  return "slot " + std::to_string(slot) + ": " + r.verdict + " " + r.code + " [" + r.message + "] results [" +
         r.results + "]";
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, ',')) fields.push_back(field);
  return fields;
}

class VerdictFlowTest : public LineFlowFixture {
 protected:
  // The results file's lines by slot ("[start~end,NN]=value").
  std::map<int, std::string> ResultsLines() {
    std::map<int, std::string> lines;
    std::ifstream in(plat::ToHostPath(laid_.resultsFile));
    std::string line;
    bool inList = false;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line[0] == '[' && line.find('=') == std::string::npos) {
        inList = line == "[Results List]";
        continue;
      }
      const size_t close = line.find("]=");
      if (!inList || close == std::string::npos || close < 3) continue;
      lines[std::stoi(line.substr(close - 2, 2))] = line.substr(close + 2);
    }
    return lines;
  }
  // The serial number field of a results line ("" without a line).
  static std::string SerialOf(const std::string& results) {
    const std::vector<std::string> fields = Fields(results);
    return fields.size() > 5 ? fields[5] : std::string();
  }
  std::map<int, SlotRecord> Records(const std::vector<CStationPass::Outcome>& outcomes) {
    const std::map<int, std::string> results = ResultsLines();
    std::map<int, SlotRecord> records;
    for (const auto& o : outcomes) {
      SlotRecord& r = records[o.slotNo];
      r.verdict = o.verdict;
      r.code = o.code;
      r.message = o.message;
      if (auto it = results.find(o.slotNo); it != results.end()) r.results = it->second;
    }
    return records;
  }
  std::string RuleText(const char* section, const char* key) {
    plat::InvalidateProfileCache();
    return plat::GetProfileString(section, key, "", kRuleFile);
  }
  void SetRule(const char* section, const char* key, const std::string& value) {
    plat::WritePrivateProfileString(section, key, value.c_str(), kRuleFile);
    plat::InvalidateProfileCache();
  }

  // When every slot of a pass sees its stop: before the pass, at a time of the
  // slot's own timeline, or right after its report gets the `occurrence`-th line
  // that begins with `afterLine` (on the slot's thread: the step that wrote it is
  // over, the next has not begun). Never, when none is set.
  struct StopPlan {
    std::optional<uint64_t> atMs;  // ms into the slot's timeline from the pass's start; 0: before
    std::string afterLine;
    int occurrence = 1;
  };

  // Every report line each slot wrote in a pass.
  class ReportLines {
   public:
    void Add(int slot, const std::string& line) { lines_[slot].push_back(line); }
    const std::vector<std::string>& Of(int slot) { return lines_[slot]; }
    // The line without its indent, its "[ Success ] " mark and its line end.
    static std::string Trimmed(std::string text) {
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
      const size_t first = text.find_first_not_of(' ');
      text = first == std::string::npos ? std::string() : text.substr(first);
      const std::string success = "[ Success ] ";
      return text.rfind(success, 0) == 0 ? text.substr(success.size()) : text;
    }

   private:
    std::map<int, std::vector<std::string>> lines_;  // written under the watcher's lock
  };

  // One pass of the prepared station with each slot's worker on a thread of its
  // own, as the pass posts them, where each slot sees the stop at the plan's
  // moment (`plan` null: never). Time and report lines are the slot's own, so the
  // moment is the same point of the slot's work on every run. `lines` (when
  // given) gets every report line of the pass.
  std::vector<CStationPass::Outcome> RunWithStops(simtest::SimTestLine& line, const StopPlan* plan,
                                                  ReportLines* lines = nullptr) {
    std::map<int, StopPlan> plans;
    if (plan)
      for (int n = 1; n <= line.line().SlotCount(); ++n) plans[n] = *plan;
    return RunWithSlotStops(line, plans, lines);
  }
  // The same with a plan of each slot's own (a slot without one never sees a stop).
  std::vector<CStationPass::Outcome> RunWithSlotStops(simtest::SimTestLine& line, const std::map<int, StopPlan>& plans,
                                                      ReportLines* lines = nullptr) {
    const int slots = line.line().SlotCount();
    const auto planOf = [&plans](int slot) -> const StopPlan* {
      const auto it = plans.find(slot);
      return it == plans.end() ? nullptr : &it->second;
    };
    bool watchLines = lines != nullptr;
    for (const auto& [slot, p] : plans) watchLines = watchLines || !p.afterLine.empty();
    g_bStopAll = 0;
    g_SlotResult.SetAll(kSlotResultIdle);
    g_SlotState.SetAll(-1);
    struct Side {
      plat::ColorEditModel box;
      CProgressPosition progress;
      SlotOutcomeCell record;
      CStopRequest stop;
    };
    std::vector<std::unique_ptr<Side>> sides;
    RunLockArray locks;
    auto runState = std::make_unique<std::atomic<int>[]>(kMaxRunSlots + 1);
    std::vector<int> numbers;
    for (int n = 1; n <= slots; ++n) numbers.push_back(n);
    CSerialDrawOrder order(numbers);
    std::vector<std::thread> threads;
    for (int n = 1; n <= slots; ++n) sides.push_back(std::make_unique<Side>());
    std::map<int, int> seen;  // lines of the plan's kind per slot, under the watcher's lock
    struct Unwatch {
      ~Unwatch() { SetReportLineWatcher({}); }
    } unwatch;
    if (watchLines) {
      SetReportLineWatcher([&, lines](const std::string&, const std::string& text) {
        const int slot = plat::CurrentTimeline();
        if (slot < 1 || slot > slots) return;
        const std::string written = ReportLines::Trimmed(text);
        if (lines) lines->Add(slot, written);
        const StopPlan* plan = planOf(slot);
        if (!plan || plan->afterLine.empty() || written.rfind(plan->afterLine, 0) != 0) return;
        if (++seen[slot] == plan->occurrence) sides[static_cast<size_t>(slot - 1)]->stop.Request();
      });
    }
    for (int n = 1; n <= slots; ++n) {
      Side& side = *sides[static_cast<size_t>(n - 1)];
      const StopPlan* plan = planOf(n);
      const std::optional<uint64_t> at = plan ? plan->atMs : std::nullopt;
      if (at && *at == 0) {
        side.stop.Request();
      } else if (at) {
        CStopRequest stop = side.stop;
        line.clock().SetAlarm(n, line.clock().TimelineNowMs(n) + *at, [stop]() mutable { stop.Request(); });
      }
      WorkerSetup setup;
      setup.runMode = RunModeOfStation(GetTestStation());
      setup.locks = &locks;
      setup.statusBox = &side.box;
      setup.progress = &side.progress;
      setup.port = line.line().U2AMode() ? n : line.slot(n).DriveNumber();
      setup.slotNo = n;
      setup.logFolder = laid_.logFolder;
      setup.runState = runState.get();
      setup.stop = side.stop;
      setup.outcome = &side.record;
      setup.serialOrder = &order;
      runState[n - 1] = 1;
      auto* worker = new CMPWorker(setup);
      threads.emplace_back([worker] { worker->Run(0); });
    }
    for (std::thread& t : threads) t.join();
    std::vector<CStationPass::Outcome> outcomes;
    for (int n = 1; n <= slots; ++n) {
      const Side& side = *sides[n - 1];
      CStationPass::Outcome o;
      if (auto kept = side.record.Get()) static_cast<SlotOutcome&>(o) = *kept;
      o.slotNo = n;
      o.verdict = VerdictWord(o);
      outcomes.push_back(o);
    }
    return outcomes;
  }
  // A fresh MP line of `slots` boot-code drives with a fresh tool folder.
  void FreshMp(int slots) {
    std::filesystem::remove_all(std::filesystem::path(dir_.path()) / ("WO0001_" + plat::ComputerName()));
    Prepare("MP", kStationMP, false, slots <= 8 ? 8 : 32);
  }
};

// The rule has three numbers left for eight drives: the first three slots draw
// them in slot order and pass; every slot after them is refused with the used-up
// code and message, draws nothing (its records name the serial the drive came
// with, as its IDENTIFY reported it), and no serial number appears twice.
TEST_F(VerdictFlowTest, UsedUpSerialRuleRefusesEverySlotAfterIt) {
  FreshMp(8);
  SetRule("General Info", "SerialNumEnd", "QXSIM000000000000003");
  SetRule("Global_Setting", "Last SN", "QXSIM000000000000001");
  simtest::SimTestLine line(LineText(8, false, "boot"));
  const std::map<int, SlotRecord> records = Records(RunPass(line));
  std::set<std::string> serials;
  for (const auto& [slot, r] : records) {
    SCOPED_TRACE(Show(slot, r));
    const std::vector<std::string> fields = Fields(r.results);
    ASSERT_GE(fields.size(), 10u);
    if (slot <= 3) {
      EXPECT_EQ(r.code, "0_00");
      EXPECT_EQ(fields[9], "Pass");
      EXPECT_EQ(SerialOf(r.results), "QXSIM00000000000000" + std::to_string(slot));
      EXPECT_TRUE(serials.insert(SerialOf(r.results)).second);
    } else {
      EXPECT_EQ(r.verdict, "fail");
      EXPECT_EQ(r.code, "M_S34");
      EXPECT_EQ(r.message,
                "Serial number rule used up: every number up to QXSIM000000000000003 was handed out and "
                "SerialNumEnd QXSIM000000000000003 leaves none after it; raise SerialNumEnd or set a new start number");
      EXPECT_EQ(SerialOf(r.results), "QXE2E0" + std::to_string(slot) + "0001");
      EXPECT_EQ(fields[9] + "," + fields[10], "Fail,M_S34");
    }
  }
  EXPECT_EQ(RuleText("Global_Setting", "Last SN"), "QXSIM000000000000000");
}

// An empty socket draws no serial number and has no results line: the drives
// around it draw consecutive numbers.
TEST_F(VerdictFlowTest, EmptySocketDrawsNoSerialAndHasNoResultsLine) {
  FreshMp(3);
  SetRule("Global_Setting", "Last SN", "QXSIM000000000000001");
  simtest::SimTestLine line(LineText(3, false, "boot", "[slot 2]\ndrive = empty\n"));
  const std::map<int, SlotRecord> records = Records(RunPass(line));
  EXPECT_EQ(records.at(2).verdict, "idle") << Show(2, records.at(2));
  EXPECT_EQ(records.at(2).code, "P_A01") << Show(2, records.at(2));
  EXPECT_EQ(records.at(2).results, "") << Show(2, records.at(2));
  EXPECT_EQ(SerialOf(records.at(1).results), "QXSIM000000000000001") << Show(1, records.at(1));
  EXPECT_EQ(SerialOf(records.at(3).results), "QXSIM000000000000002") << Show(3, records.at(3));
  EXPECT_EQ(RuleText("Global_Setting", "Last SN"), "QXSIM000000000000003");
}

// A stop through the pass's own entry point before its workers start: no slot is
// tested, none draws, none has a results line.
TEST_F(VerdictFlowTest, StopBeforeThePassLeavesEverySlotNotTested) {
  FreshMp(8);
  SetRule("Global_Setting", "Last SN", "QXSIM000000000000001");
  simtest::SimTestLine line(LineText(8, false, "boot"));
  std::vector<PassSlot> slots;
  for (int n = 1; n <= 8; ++n) slots.push_back({n, line.slot(n).DriveNumber()});
  CStationPass pass(slots, laid_.logFolder);
  pass.RequestStop();
  ASSERT_TRUE(pass.Run());
  for (const auto& [slot, r] : Records(pass.Outcomes())) {
    EXPECT_EQ(r.verdict, "idle") << Show(slot, r);
    EXPECT_EQ(r.code, kNotRunCode) << Show(slot, r);
    EXPECT_EQ(r.results, "") << Show(slot, r);
  }
  EXPECT_EQ(RuleText("Global_Setting", "Last SN"), "QXSIM000000000000001");
}

// A stop at a table of named moments of an MP pass on 8 slots: before the start,
// during the 3 s start, right after each step of the MP flow (so in the step that
// follows it), and in TestInFinity runs exactly between the first and second and
// the second and third rounds. Each slot sees the stop at the same point of its
// own work. A slot whose test had not begun is not tested (idle, "H_F8", no
// results line, no serial drawn); a slot stopped in its test is stopped by the
// operator ("H_S01"), never a pass, never a device code, never an empty code, and
// leaves nothing in the fail copies. Each moment runs twice and gives the same
// records.
TEST_F(VerdictFlowTest, StopAtEachNamedMomentRecordsWhatHappened) {
  constexpr int kSlots = 8;
  // The steps of a boot-code drive's MP flow in the order they run, each by the
  // beginning of the report line it ends with (and which time that line is
  // written: the bad-block scan runs twice).
  struct Step {
    const char* name;
    const char* line;
    int occurrence;
  };
  const std::vector<Step> steps = {
      {"the tester session", "Check IO State OK", 1},
      {"the serial draw", "Serial Number write to infoblock", 1},
      {"the code download", "ISP Program PRAM OK", 1},
      {"the timing-window scan", "Scan Window Process OK", 1},
      {"the eFuse check", "Check eFuse OK", 1},
      {"the flash check", "Verify param.ini with Device Info OK", 1},
      {"the DRAM test", "DMA Write_Read SDR test ok", 1},
      {"the erase", "Erase All Block OK", 1},
      {"the bad-block scan", "Scan Bad Process OK", 1},
      {"the preformat", "PreFormat-WriteInfo process OK", 1},
      {"the firmware in flash", "ISP Normal Firmware OK", 1},
      {"the info block check", "Check InfoBlock progress OK", 1},
      {"the data path", "Copy-Compare Test OK", 1},
      {"the second bad-block scan", "Scan Bad Process OK", 2},
      {"the SMART status", "SMART_Return_Status", 1},
      {"the standby", "StandBy.", 1},
      {"the good-card mark", "GoodCard Mark OK", 1},
  };
  {
    // Each step's line is written by every slot of a pass that is not stopped, in
    // this order.
    FreshMp(kSlots);
    simtest::SimTestLine line(LineText(kSlots, false, "boot"));
    ReportLines lines;
    for (const auto& o : RunWithStops(line, nullptr, &lines)) {
      ASSERT_EQ(o.code, "0_00") << Describe(o);
      size_t at = 0;
      const std::vector<std::string>& written = lines.Of(o.slotNo);
      for (const Step& step : steps) {
        int seen = 0;
        const auto found = std::find_if(written.begin(), written.end(), [&](const std::string& l) {
          return l.rfind(step.line, 0) == 0 && ++seen == step.occurrence;
        });
        if (found != written.end() && static_cast<size_t>(found - written.begin()) < at) {
          FAIL() << "slot " << o.slotNo << ": \"" << step.line << "\" comes before the step before it";
        }
        if (found == written.end()) {
          std::string all;
          for (const std::string& l : written) all += l + "\n";
          FAIL() << "slot " << o.slotNo << " wrote no \"" << step.line << "\" (" << step.occurrence << "):\n" << all;
        }
        at = static_cast<size_t>(found - written.begin()) + 1;
      }
    }
  }
  // The last line of a TestInFinity round: the one before the second round's
  // first line ("ROM mode": the drive runs its firmware after the first round).
  std::string roundEnd;
  {
    FreshMp(kSlots);
    SetParam("RD Debug", "TestInFinity", "1");
    SetParam("04_MP", "EraseType", "05");
    simtest::SimTestLine line(LineText(kSlots, false, "boot"));
    ReportLines lines;
    StopPlan secondRound{std::nullopt, "ROM mode", 1};
    RunWithStops(line, &secondRound, &lines);
    const std::vector<std::string>& written = lines.Of(1);
    const auto second = std::find(written.begin(), written.end(), "ROM mode");
    ASSERT_NE(second, written.end());
    ASSERT_NE(second, written.begin());
    // Up to its first digit: times and counts may differ from round to round.
    roundEnd = (second - 1)->substr(0, (second - 1)->find_first_of("0123456789"));
    ASSERT_FALSE(roundEnd.empty());
    ASSERT_EQ(std::count_if(written.begin(), second, [&](const std::string& l) { return l.rfind(roundEnd, 0) == 0; }),
              1)
        << roundEnd << ": once a round";
  }

  struct Moment {
    std::string name;
    StopPlan plan;
    bool endless;  // TestInFinity
    bool tested;
  };
  std::vector<Moment> moments = {{"before the start", {0, "", 1}, false, false},
                                 {"during the 3 s start", {1000, "", 1}, false, false}};
  for (const Step& step : steps)
    moments.push_back({std::string("after ") + step.name, {std::nullopt, step.line, step.occurrence}, false, true});
  for (const int round : {1, 2})
    moments.push_back(
        {"TestInFinity, after round " + std::to_string(round), {std::nullopt, roundEnd, round}, true, true});

  for (const Moment& m : moments) {
    SCOPED_TRACE(m.name);
    std::map<int, SlotRecord> first;
    for (int run = 0; run < 2; ++run) {
      FreshMp(kSlots);
      SetRule("Global_Setting", "Last SN", "QXSIM000000000000001");
      SetParam("RD Debug", "TestInFinity", m.endless ? "1" : "0");
      if (m.endless) SetParam("04_MP", "EraseType", "05");
      simtest::SimTestLine line(LineText(kSlots, false, "boot"));
      const std::map<int, SlotRecord> records = Records(RunWithStops(line, &m.plan));
      for (const auto& [slot, r] : records) {
        SCOPED_TRACE(Show(slot, r));
        if (!m.tested) {
          EXPECT_EQ(r.verdict, "idle");
          EXPECT_EQ(r.code, kNotRunCode);
          EXPECT_EQ(r.results, "");
          continue;
        }
        EXPECT_EQ(r.verdict, "fail");
        EXPECT_EQ(r.code, kStoppedCode);
        EXPECT_EQ(r.message, kStoppedMessage);
        const std::vector<std::string> fields = Fields(r.results);
        ASSERT_EQ(fields.size(), 12u);
        EXPECT_EQ(fields[9] + "," + fields[10] + "," + fields[11], "Fail,H_S01,Stopped by the operator");
      }
      if (!m.tested) { EXPECT_EQ(RuleText("Global_Setting", "Last SN"), "QXSIM000000000000001"); }
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path()))
        EXPECT_EQ(entry.path().filename().string().find("(fail)_"), std::string::npos) << entry.path();
      if (run == 0) {
        first = records;
      } else {
        EXPECT_EQ(records, first) << "the second run differs";
      }
    }
  }
}

// A stop never rewrites what was settled before it, in both modes, at the burn-in
// result: slot 1's pass was reported (its "[ End ]" line and serial record) when
// its stop came; slot 2's drive had failed F_T31 (error log, Fail_Log copy and
// error record written) and was still reading its DRAM log; slot 3 was cut in the
// middle of its readout; slot 4's test had not begun; slot 5 (on tester boards)
// is an empty socket whose session the stop cut. Each keeps its outcome in the
// results file, the serial record, the error log and the fail copies.
TEST_F(VerdictFlowTest, StopKeepsWhatWasSettledBeforeIt) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "bridges" : "tester boards");
    const int slots = u2a ? 4 : 5;
    std::filesystem::remove_all(std::filesystem::path(dir_.path()) / ("WO0001_" + plat::ComputerName()));
    Prepare("RDTResult", kStationRDTResult, u2a);
    // The drives' serials come from their burn-in logs.
    SetParam("BardCode Setting", "GetSN_From_SelfBNLog", "1");
    simtest::SimTestLine line(LineText(slots, u2a, "burnin", u2a ? "" : "[slot 5]\ndrive = empty\n"), u2a);
    for (int n = 1; n <= 4; ++n) {
      sim::BurnInPlan plan;
      plan.marks = 0x30;
      // Slot 2: 150 bad blocks in one plane, over the plane's limit (F_T31).
      for (int b = 0; n == 2 && b < 150; ++b)
        plan.badBlocks.push_back({0, 0, 0, 2 + b % 3, false, static_cast<uint16_t>(0x300 + b)});
      sim::DriveState& d = line.slot(n).Drive().State();
      d.burnIn = sim::BuildBurnInLogs(plan, d.geometry);
      d.burnInMarks = plan.marks;
    }
    std::map<int, StopPlan> plans;
    plans[1] = {std::nullopt, "[ End ]", 1};
    plans[2] = {std::nullopt, "DDR Log:", 1};
    plans[3] = {std::nullopt, "m_RDT_Loops=", 1};
    plans[4] = {0, "", 1};
    plans[5] = {3500, "", 1};
    const std::map<int, SlotRecord> records = Records(RunWithSlotStops(line, plans));

    std::string errorLog, serialRecord, failCopies;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      const std::string name = entry.path().filename().string();
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream read;
      read << in.rdbuf();
      const std::string text = read.str();
      if (name.rfind("Error_", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".log") == 0)
        errorLog += text;
      if (name == "SATA_RecordSN.ini") serialRecord += text;
      if (name.find("(fail)_") != std::string::npos) failCopies += name + "\n";
    }
    const SlotRecord& passed = records.at(1);
    EXPECT_EQ(passed.verdict, "pass") << Show(1, passed);
    EXPECT_EQ(Fields(passed.results).size(), 10u) << Show(1, passed);
    EXPECT_NE(passed.results.find(",Pass"), std::string::npos) << Show(1, passed);
    EXPECT_NE(serialRecord.find("[Tester-1 PASS]"), std::string::npos) << serialRecord;

    const SlotRecord& failed = records.at(2);
    EXPECT_EQ(failed.code, "F_T31") << Show(2, failed);
    EXPECT_NE(failed.results.find(",Fail,F_T31,"), std::string::npos) << Show(2, failed);
    EXPECT_NE(errorLog.find("SlotNo:02"), std::string::npos) << errorLog;
    EXPECT_NE(serialRecord.find("[Port-2 Error]"), std::string::npos) << serialRecord;
    EXPECT_NE(failCopies.find("(fail)_2.txt"), std::string::npos) << failCopies;

    const SlotRecord& cut = records.at(3);
    EXPECT_EQ(cut.code, kStoppedCode) << Show(3, cut);
    EXPECT_NE(cut.results.find(",Fail,H_S01,"), std::string::npos) << Show(3, cut);
    EXPECT_EQ(serialRecord.find("[Tester-3 PASS]"), std::string::npos) << serialRecord;

    EXPECT_EQ(records.at(4).verdict, "idle") << Show(4, records.at(4));
    EXPECT_EQ(records.at(4).code, kNotRunCode) << Show(4, records.at(4));
    EXPECT_EQ(records.at(4).results, "") << Show(4, records.at(4));
    if (!u2a) {
      // The session found the socket empty (P_A01: not tested, no line) or the
      // stop cut it first: then the slot was stopped, as its report says.
      const SlotRecord& socket = records.at(5);
      if (socket.code == "P_A01") {
        EXPECT_EQ(socket.verdict, "idle") << Show(5, socket);
        EXPECT_EQ(socket.results, "") << Show(5, socket);
      } else {
        EXPECT_EQ(socket.code, kStoppedCode) << Show(5, socket);
        EXPECT_NE(socket.results.find(",Fail,H_S01,Stopped by the operator"), std::string::npos) << Show(5, socket);
      }
    }
    // Only slot 2's drive failed.
    for (const int other : {1, 3, 4, 5}) {
      const std::string slotText = std::string("SlotNo:0") + std::to_string(other);
      EXPECT_EQ(errorLog.find(slotText), std::string::npos) << errorLog;
      EXPECT_EQ(failCopies.find("(fail)_" + std::to_string(other) + ".txt"), std::string::npos) << failCopies;
    }
  }
}

}  // namespace
