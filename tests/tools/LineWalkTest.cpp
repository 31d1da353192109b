// The line walk's own parts: the histories it draws (every one a scenario the
// line takes, the same from the same seed, without what it is told to leave
// out), its shrinking, the records it reads from a pass's files, and the
// invariants on hand-made passes, each kind of broken record and the rework that
// settles a failure.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "line/walk/WalkHistory.h"
#include "line/walk/WalkInvariants.h"
#include "line/walk/WalkRecords.h"
#include "sim/Scenario.h"

namespace {

using walk::History;
using walk::LineLedger;
using walk::PassRecords;
using walk::SlotRecords;

TEST(LineWalkHistoryTest, EverySeedDrawsALineTheSimulatorTakesAndTheSameOnEveryDraw) {
  std::set<std::string> families, stations;
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    const History h = walk::Generate(seed, {});
    SCOPED_TRACE(walk::Describe(h));
    EXPECT_EQ(walk::Describe(walk::Generate(seed, {})), walk::Describe(h));
    sim::Scenario scenario;
    std::string error;
    EXPECT_TRUE(sim::ParseScenario(walk::ScenarioText(h), scenario, error)) << error;
    EXPECT_EQ(scenario.slotCount, h.slots);
    ASSERT_FALSE(h.steps.empty());
    EXPECT_NE(h.steps.front().station, "BurnIn");
    for (const walk::Fault& f : h.faults) families.insert(f.family);
    for (const walk::Step& s : h.steps) stations.insert(s.station);
  }
  // Three hundred histories use every family and every station.
  EXPECT_EQ(families.size(), walk::FaultFamilies().size());
  EXPECT_EQ(stations, (std::set<std::string>{"EraseAll", "RDT", "BurnIn", "RDTResult", "MP", "QC", "FQC", "ReMP",
                                             "EraseMP", "UpdateFW"}));
}

// A late fault comes at one step of a station (never the first step, never the
// rack) and stays: the scenario has its keys from that step on, not before. The
// burn-in result's codes are some the judgement lets pass and some it fails.
TEST(LineWalkHistoryTest, LateFaultsComeAtTheirStepAndBurnInCodesFailToo) {
  int late = 0;
  std::set<int> codes;
  for (uint64_t seed = 1; seed <= 300; ++seed) {
    const History h = walk::Generate(seed, {});
    SCOPED_TRACE(walk::Describe(h));
    for (const walk::Fault& f : h.faults) {
      if (f.family == "burnin-result") codes.insert(std::stoi(f.keys.front().second));
      if (f.fromStep == 0) continue;
      ++late;
      ASSERT_LT(f.fromStep, h.steps.size());
      EXPECT_NE(h.steps[f.fromStep].station, "BurnIn");
      const std::string line = f.keys.front().first + " = " + f.keys.front().second + "\n";
      // The slot's own section of the scenario at a step.
      const auto section = [&](size_t step) {
        const std::string text = walk::ScenarioText(h, {}, step);
        const size_t at = text.find("[slot " + std::to_string(f.slot) + "]");
        return text.substr(at, text.find("[slot", at + 1) - at);
      };
      EXPECT_EQ(section(f.fromStep - 1).find(line), std::string::npos);
      EXPECT_NE(section(f.fromStep).find(line), std::string::npos);
      EXPECT_NE(section(h.steps.size() - 1).find(line), std::string::npos);
      sim::Scenario scenario;
      std::string error;
      EXPECT_TRUE(sim::ParseScenario(walk::ScenarioText(h, {}, f.fromStep), scenario, error)) << error;
    }
  }
  EXPECT_GT(late, 30);
  EXPECT_TRUE(codes.count(1) || codes.count(9)) << "a passing code";
  int failing = 0;
  for (const int code : {17, 18, 19, 20, 21}) failing += static_cast<int>(codes.count(code));
  EXPECT_GE(failing, 3) << "codes the judgement fails";
}

TEST(LineWalkHistoryTest, FaultKeysAreScenarioKeys) {
  std::set<std::string> keys;
  for (const sim::ScenarioKey& k : sim::ScenarioKeys())
    if (!k.lineKey) keys.insert(k.key);
  for (const std::string& key : walk::FaultKeys()) EXPECT_TRUE(keys.count(key)) << key;
}

TEST(LineWalkHistoryTest, WhatIsLeftOutNeverComes) {
  walk::GenerateOptions options;
  options.without = {"stop", "empty", "refill", "rework", "out-of-order", "late", "bad-blocks", "burnin-bad"};
  options.u2a = true;
  for (uint64_t seed = 1; seed <= 200; ++seed) {
    const History h = walk::Generate(seed, options);
    SCOPED_TRACE(walk::Describe(h));
    EXPECT_TRUE(h.u2a);
    for (const walk::Fault& f : h.faults) {
      EXPECT_TRUE(f.family != "bad-blocks" && f.family != "burnin-bad");
      EXPECT_EQ(f.fromStep, 0u);
    }
    for (const walk::Step& s : h.steps) {
      EXPECT_FALSE(s.stop);
      EXPECT_TRUE(s.empty.empty() && s.refill.empty());
    }
    // The line's own order, from the start or from the burn-in result.
    std::string order;
    for (const walk::Step& s : h.steps) order += s.station + " ";
    EXPECT_EQ(order, h.fresh ? "EraseAll RDT BurnIn RDTResult MP QC FQC " : "RDTResult MP QC FQC ");
  }
}

// Every shrink is smaller, and a drive is put back only into a socket it was taken from.
TEST(LineWalkHistoryTest, ShrinksAreSmallerAndKeepTheMovesWhole) {
  for (uint64_t seed = 1; seed <= 60; ++seed) {
    const History h = walk::Generate(seed, {});
    for (const History& c : walk::Shrinks(h)) {
      SCOPED_TRACE(walk::Describe(h) + "->\n" + walk::Describe(c));
      EXPECT_LE(c.steps.size(), h.steps.size());
      EXPECT_LE(c.slots, h.slots);
      EXPECT_LE(c.faults.size(), h.faults.size());
      EXPECT_NE(walk::Describe(c), walk::Describe(h));
      std::set<int> out;
      for (const walk::Step& s : c.steps) {
        for (int slot : s.refill) EXPECT_TRUE(out.erase(slot)) << slot;
        for (int slot : s.empty) EXPECT_TRUE(out.insert(slot).second) << slot;
        for (int slot : s.empty) EXPECT_LE(slot, c.slots);
        if (s.stop) { EXPECT_LE(s.stop->slot, c.slots); }
      }
      for (const walk::Fault& f : c.faults) {
        EXPECT_LE(f.slot, c.slots);
        if (f.fromStep != 0) { EXPECT_LT(f.fromStep, c.steps.size()); }
      }
    }
  }
}

TEST(LineWalkRecordsTest, APassesEntriesAreWhatItAddedToItsStationsFiles) {
  const std::string results =
      "[Base Info]\nWorkOrder=WO0001\nChecksum=0001\n[Results List]\n"
      "[2026/12/01_08:00:03~08:01:00,01]=0,Tester_01,3.08,V2.05(Normal),B.bin,QX1,3730,NoRecord,NoRecord,Pass\n";
  walk::Snapshot before = {{"WO0001_PC/MP/WO_WO0001_MP.txt", results}};
  walk::Snapshot after = before;
  after["WO0001_PC/MP/WO_WO0001_MP.txt"] =
      results +
      "[2026/12/02_08:00:03~08:00:09,02]=0,Tester_02,3.08,V2.05(Normal),B.bin,QX2,0,NoRecord,NoRecord,Fail,"
      "F_D02,Found CE lost, (Check)\n";
  after["WO0001_PC/MP/SATA_RecordSN.ini"] =
      "[Tester-1 PASS]\n[Year-Month]=xxxxxxxxxxxxxxxxxxxx\n[Port-2 Error]\n[2026-12-02 08:00:09]=QX2\n";
  after["WO0001_PC/MP/Error_Init.log"] = "[Error List]\n[2026-12-02 08:00:09]   SlotNo:02   SN:QX2= 0x301:Found\n";
  after["WO0001_PC/MP/Fail_Log/QX2(fail)_2.txt"] = "report";
  after["WO0001_PC/MP/D_Reports/MAC_2_Report.txt"] = "Day\n[ Fail ] x\n[ Error End ] Time: (8:0:9) \n";
  after["WO0001_PC/QC/Fail_Log/(fail)_1.txt"] = "another station's file";
  const std::string json =
      "{\"slot\": 1, \"verdict\": \"idle\", \"code\": \"P_A01\", \"message\": \"\", \"statusText\": \"P_A01\"}\n"
      "{\"slot\": 2, \"verdict\": \"fail\", \"code\": \"F_D02\", \"message\": \"Found \\\"CE\\\"\", \"statusText\": "
      "\"\"}\n";
  const PassRecords pass = walk::ReadPass(before, after, json, "MP");
  EXPECT_TRUE(pass.serialRecordKept);
  const SlotRecords& one = pass.slots.at(1);
  EXPECT_EQ(one.verdict, "idle");
  EXPECT_TRUE(one.results.empty() && one.failCopies.empty() && one.passEntries.empty());
  const SlotRecords& two = pass.slots.at(2);
  EXPECT_EQ(two.message, "Found \"CE\"");
  ASSERT_EQ(two.results.size(), 1u);
  EXPECT_EQ(walk::ResultField(two.results[0], 5), "QX2");
  EXPECT_EQ(walk::ResultField(two.results[0], 9), "Fail");
  EXPECT_EQ(walk::ResultField(two.results[0], 10), "F_D02");
  EXPECT_EQ(two.errorEntries, std::vector<std::string>{"QX2"});
  EXPECT_EQ(two.errorLog, std::vector<std::string>{"QX2"});
  EXPECT_EQ(two.failCopies, std::vector<std::string>{"QX2"});
  EXPECT_TRUE(two.reportWritten);
  EXPECT_EQ(two.reportLastLine, "[ Error End ] Time: (8:0:9) ");
}

// A slot's records of one pass, as a sound station leaves them.
SlotRecords WalkPassed(const std::string& serial) {
  SlotRecords r;
  r.inJson = true;
  r.verdict = "pass";
  r.code = "0_00";
  r.results = {{"0", "Tester_01", "3.08", "V2.05(Normal)", "B.bin", serial, "0", "N", "N", "Pass"}};
  if (!serial.empty()) r.passEntries = {serial};
  r.reportWritten = true;
  r.reportLastLine = "[ End ] Time: ( 8: 1: 0) ";
  return r;
}

SlotRecords WalkFailed(const std::string& code, const std::string& serial) {
  SlotRecords r;
  r.inJson = true;
  r.verdict = "fail";
  r.code = code;
  r.message = "what failed";
  r.results = {{"0", "Tester_01", "3.08", "V2.05(Normal)", "B.bin", serial, "0", "N", "N", "Fail", code, "what"}};
  r.errorEntries = {serial};
  r.errorLog = {serial};
  r.failCopies = {serial};
  r.reportWritten = true;
  r.reportLastLine = "[ Error End ] Time: ( 8: 0: 9) ";
  return r;
}

SlotRecords WalkIdle() {
  SlotRecords r;
  r.inJson = true;
  r.verdict = "idle";
  r.code = "P_A01";
  return r;
}

PassRecords WalkOneSlot(const SlotRecords& r) {
  PassRecords pass;
  pass.serialRecordKept = true;
  pass.slots[1] = r;
  return pass;
}

// The invariants broken by the last station of each sequence of one slot's
// outcomes: a failure passed over, and the rework that settles it.
TEST(LineWalkInvariantTest, AFailedDrivePassesNoStationThatStandsOnTheFailedWork) {
  const auto pass = WalkPassed("QX1");
  const auto fail = WalkFailed("M_T54", "QX1");
  const struct {
    std::vector<std::pair<const char*, SlotRecords>> stations;
    bool broken;  // the last station breaks "verdicts"
  } cases[] = {
      {{{"MP", fail}, {"QC", pass}}, true},
      {{{"MP", fail}, {"FQC", pass}}, true},
      {{{"MP", fail}, {"ReMP", pass}, {"QC", pass}}, false},
      {{{"MP", fail}, {"EraseMP", pass}, {"FQC", pass}}, false},
      {{{"MP", fail}, {"UpdateFW", pass}, {"QC", pass}}, true},
      {{{"RDTResult", WalkFailed("F_T31", "")}, {"MP", pass}}, true},
      {{{"RDTResult", WalkFailed("F_T31", "")}, {"RDT", pass}, {"RDTResult", pass}, {"MP", pass}}, false},
      // EraseAll erases the burn-in with every block: the drive starts the line
      // again, and EraseMP makes it without one. Rework without EraseAll does not.
      {{{"RDTResult", WalkFailed("F_T31", "")}, {"EraseAll", pass}, {"EraseMP", pass}, {"QC", pass}}, false},
      {{{"RDTResult", WalkFailed("F_T31", "")}, {"EraseMP", pass}}, true},
      {{{"RDTResult", WalkFailed("M_T24", "")}, {"ReMP", pass}}, true},
      {{{"RDTResult", WalkFailed("F_T31", "")}, {"EraseAll", WalkFailed("F_E03", "")}, {"EraseMP", pass}}, true},
      {{{"QC", WalkFailed("F_K13", "QX1")}, {"FQC", pass}}, false},
      {{{"QC", WalkFailed("F_K13", "QX1")}, {"EraseAll", pass}}, false},
      {{{"MP", WalkFailed("H_S01", "QX1")}, {"QC", pass}}, false},  // a stop is no failure of the drive
      {{{"MP", WalkFailed("P_x01", "")}, {"QC", pass}}, false},
      // MP refusing a drive MP finished before (it runs its normal code) undoes nothing.
      {{{"MP", pass}, {"MP", WalkFailed("M_T29", "")}, {"QC", pass}}, false},
      {{{"MP", fail}, {"MP", WalkFailed("M_T29", "")}, {"QC", pass}}, true},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& [station, r] : c.stations) trace += std::string(station) + " " + r.verdict + " " + r.code + "; ";
    SCOPED_TRACE(trace);
    LineLedger ledger(1);
    std::vector<std::string> broken;
    for (const auto& [station, r] : c.stations) broken = ledger.Check(station, WalkOneSlot(r));
    bool verdicts = false;
    for (const std::string& b : broken) verdicts = verdicts || b.rfind("verdicts", 0) == 0;
    EXPECT_EQ(verdicts, c.broken) << (broken.empty() ? "" : broken.front());
  }
  // The rack that burns in a drive whose pre-test failed: its burn-in result must not pass.
  LineLedger ledger(1);
  ledger.Check("RDT", WalkOneSlot(WalkFailed("M_T54", "QX1")));
  ledger.Rack(1, true);
  const auto broken = ledger.Check("RDTResult", WalkOneSlot(WalkPassed("")));
  ASSERT_EQ(broken.size(), 1u);
  EXPECT_EQ(broken[0].rfind("verdicts: slot 1 at RDTResult: passed although it failed BurnIn", 0), 0u) << broken[0];
}

// Records that disagree, each against the invariant it breaks.
TEST(LineWalkInvariantTest, RecordsThatDisagreeAreNamed) {
  struct Case {
    const char* name;
    SlotRecords records;
    bool present;
    const char* station;
    std::string broken;  // the start of the first broken text
  };
  std::vector<Case> cases;
  cases.push_back({"sound pass", WalkPassed("QX1"), true, "MP", ""});
  cases.push_back({"sound failure", WalkFailed("F_D02", "QX1"), true, "MP", ""});
  cases.push_back({"sound empty socket", WalkIdle(), false, "MP", ""});
  SlotRecords r = WalkIdle();
  r.errorLog = {""};
  cases.push_back(
      {"empty socket in the error log", r, false, "MP", "agreement: slot 1 at MP: idle P_A01, but the error log"});
  r = WalkFailed("I_V01", "QX9");
  cases.push_back({"empty bridge with a serial", r, false, "MP", "serials: slot 1 at MP: the socket is empty"});
  r = WalkFailed("I_x06", "");
  r.errorLog.clear();
  r.failCopies.clear();
  cases.push_back({"failure without error log", r, true, "QC",
                   "agreement: slot 1 at QC: fail I_x06 \"what failed\", but the error log"});
  r = WalkPassed("QX1");
  r.passEntries.clear();
  cases.push_back({"pass without its record", r, true, "MP", "records: slot 1 at MP: passed with serial QX1"});
  r = WalkPassed("QX1");
  r.reportLastLine = "[ Error End ] Time: ( 8: 0: 9) ";
  cases.push_back(
      {"pass whose report ends in a failure", r, true, "QC", "records: slot 1 at QC: passed, but its device report"});
  r = WalkFailed("F_E03", "QX1");
  r.results[0][9] = "Fail";
  r.results[0][10] = "H_S01";
  cases.push_back({"results line says another code", r, true, "MP", "agreement: slot 1 at MP: fail F_E03"});
  r = WalkPassed("QX1");
  r.verdict = "fail";
  r.code = "H_S01";
  r.results[0][9] = "Fail";
  r.results[0].push_back("H_S01");
  cases.push_back({"a reported pass rewritten by a stop", r, true, "QC",
                   "agreement: slot 1 at QC: fail H_S01, but the serial record lists it as passed"});
  r = WalkPassed("QX1");
  r.results.clear();
  cases.push_back(
      {"pass without results line", r, true, "QC", "agreement: slot 1 at QC: pass 0_00, but the results file has 0"});
  cases.push_back({"EraseAll keeps no results", WalkPassed(""), true, "EraseAll", "agreement: slot 1 at EraseAll"});
  r = WalkPassed("");
  r.results.clear();
  cases.push_back({"EraseAll pass", r, true, "EraseAll", ""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineLedger ledger(1);
    ledger.SetPresent(1, c.present);
    const auto broken = ledger.Check(c.station, WalkOneSlot(c.records));
    if (c.broken.empty()) {
      EXPECT_TRUE(broken.empty()) << broken.front();
    } else {
      ASSERT_FALSE(broken.empty());
      EXPECT_EQ(broken.front().rfind(c.broken, 0), 0u) << broken.front();
    }
  }
  // A drive a station that draws serials refused before writing to it, whose
  // records name a serial its drive does not carry (one drawn for it), and the
  // same refusal naming none, or at a station that draws none.
  const struct {
    const char* station;
    SlotRecords records;
    const char* broken;
  } refusals[] = {
      {"MP", WalkFailed("M_T49", "QX2"),
       "serials: slot 1 at MP: refused (fail M_T49 \"what failed\") before anything was written to it, but its "
       "records name serial QX2, while its drive carries QX1"},
      {"ReMP", WalkFailed("M_T23", "QX2"), "serials: slot 1 at ReMP: refused"},
      {"MP", WalkFailed("M_T49", ""), ""},
      {"MP", WalkFailed("M_T49", "QX1"), ""},
      {"QC", WalkFailed("I_B67", "QX1"), ""},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(std::string(c.station) + " " + c.records.code);
    LineLedger ledger(1);
    ASSERT_TRUE(ledger.Check("MP", WalkOneSlot(WalkPassed("QX1"))).empty());
    const auto broken = ledger.Check(c.station, WalkOneSlot(c.records));
    if (std::string(c.broken).empty()) {
      EXPECT_TRUE(broken.empty()) << broken.front();
    } else {
      ASSERT_FALSE(broken.empty());
      EXPECT_EQ(broken.front().rfind(c.broken, 0), 0u) << broken.front();
    }
  }
  // One serial on the drives of two slots.
  LineLedger ledger(2);
  PassRecords pass;
  pass.serialRecordKept = true;
  pass.slots[1] = WalkPassed("QX1");
  pass.slots[2] = WalkPassed("QX1");
  const auto broken = ledger.Check("MP", pass);
  ASSERT_FALSE(broken.empty());
  EXPECT_EQ(broken.front(), "serials: slot 2 at MP: serial QX1 is carried by the drive of slot 1 too");
}

}  // namespace
