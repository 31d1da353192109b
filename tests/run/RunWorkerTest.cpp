/*
 * Runs whole workers with a scripted operation in place of a real device test and checks what
 * becomes of the ending it returns. A worker picks the operation from run mode, station, OnlyDoISP
 * and controller, runs it, and turns its ending into one record that feeds the slot result, the
 * code text, the status box and, for a tested slot outside the loop path, a line in the results
 * file. The outcome is read from the slot's SlotSide and from globals such as g_SlotResult and
 * g_bStopAll, not from the worker. Both outlive a run, so tests that go through a table reset what
 * the previous round left behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "engine/PageArea.h"
#include "run/WorkerFixture.h"
#include "run/WorkerPool.h"
#include "support/TestFacts.h"

namespace runtest {
namespace {

class RunWorkerTest : public WorkerFixture {};

TEST_F(RunWorkerTest, DispatchByRunModeStationOnlyDoIspAndController) {
  struct Case {
    int runMode;
    const char* station;
    int onlyDoIsp;
    const char* controller;
    const char* operation;  // nullptr: none runs
  };
  // The controller text matches in lower case, with a suffix or with blanks around it, but not
  // when cut short to QX731. A nonzero OnlyDoISP turns an MP or ReMP run in mode 1 into
  // DoUpdateFW, while mode 4 ignores it and still runs DoQC.
  const Case cases[] = {
      {1, "EraseAll", 0, "QX7310", "DoEraseAll"},
      {1, "RDT", 0, "QX7310", "DoRDT"},
      {1, "RDTResult", 0, "QX7310", "DoRDT"},
      {1, "ReRDT", 0, "QX7310", "DoRDT"},
      {1, "MP", 0, "QX7310", "DoMP"},
      {1, "EraseMP", 0, "qx7310-b", "DoMP"},
      {1, "MP", 1, "QX7310", "DoUpdateFW"},
      {1, "ReMP", 3, " QX7310 ", "DoUpdateFW"},
      {4, "0MB", 0, "QX7310", "Do0MBCheck"},
      {4, "UpdateFW", 0, "QX7310", "DoUpdateFWByISP"},
      {4, "QC", 0, "QX7310", "DoQC"},
      {4, "MP", 1, "QX7310", "DoQC"},
      {10, "RDTResult", 0, "QX7310", "DoRDTResult"},
      {10, "MP", 0, "QX7310", nullptr},
      {1, "MP", 0, "QX731", nullptr},
      {4, "QC", 0, "RM5170", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.runMode) + " " + c.station + " " + std::to_string(c.onlyDoIsp) + " " + c.controller);
    SetTool("TestStation", c.station);
    SetParam("Options", "OnlyDoISP", std::to_string(c.onlyDoIsp));
    SetParam("Device Info", "ControllerType", c.controller);
    SlotSide& side = Side(3);
    // The script keeps adding to this list, so without the clear a round would also see the
    // operations of the rounds before it.
    side.script.operations.clear();
    // Start from a code that neither branch below expects, so that the value checked must come
    // from this run.
    side.codeOut = "H_F8";

    RunSlot(3, c.runMode);

    if (c.operation) {
      EXPECT_EQ(side.script.operations, std::vector<std::string>{c.operation});
      // No scripted operation is set in this test, and such a run ends as a pass.
      EXPECT_EQ(side.codeOut, "0_00");
      EXPECT_EQ(g_SlotResult.Get(3), kSlotResultPass);
    } else {
      // No operation ran: the slot fails with its own code, never counts as run.
      EXPECT_TRUE(side.script.operations.empty());
      EXPECT_EQ(side.codeOut, kNoOperationCode);
      EXPECT_EQ(g_SlotResult.Get(3), kSlotResultFail);
      const std::optional<SlotOutcome> record = side.record.Get();
      ASSERT_TRUE(record);
      EXPECT_EQ(record->code, kNoOperationCode);
      // The message must name the setting at fault. Mode 10 with station MP has a known controller
      // but nothing to run, so it speaks of the run mode; QX731 and RM5170 fail on ControllerType.
      EXPECT_NE(record->message.find(std::string(c.controller) == "QX7310" ? "run mode" : "ControllerType"),
                std::string::npos)
          << record->message;
    }
  }
}

// A run mode that selects nothing for any station leaves the slot idle and not
// run, so the legacy page counts it nowhere; no file is written for it.
TEST_F(RunWorkerTest, ModeWithoutOperationIsAnIdleSlot) {
  SetTool("TestStation", "QC");
  SlotSide& side = Side(3);
  side.codeOut = "0_00";
  // Result and code are preset to a running slot and a pass, so idle and H_F8 must be written by
  // the run itself.
  g_SlotResult.Set(3, kSlotResultRunning);
  RunSlot(3, 11);
  EXPECT_TRUE(side.script.operations.empty());
  EXPECT_EQ(side.codeOut, "H_F8");
  EXPECT_EQ(g_SlotResult.Get(3), kSlotResultIdle);
  EXPECT_EQ(g_SlotState.Get(3), 4);
  EXPECT_EQ(side.script.powerOffs, 0);
}

// The single path turns the operation's outcome into g_SlotResult, the results
// line and the power-off.
TEST_F(RunWorkerTest, OutcomeResultLinePowerOffAndStop) {
  struct Case {
    const char* name;
    Ending ending;
    TransportMode mode;
    int stopIfFail;
    int slotResult;
    const char* codeOut;
    int powerOffs;
    bool stopAll;
    // Expected word in field 9 of the results line, or empty if no line may be written.
    const char* resultWord;
  };
  // On a tester board the slot is powered off once after a pass, a failure or an empty socket; in
  // U2A mode it is not. A failure with StopIfFail is the exception on the board: power stays on
  // and g_bStopAll is raised.
  const Case cases[] = {
      {"pass, tester", Ending::Pass, TransportMode::Tester, 0, kSlotResultPass, "0_00", 1, false, "Pass"},
      {"fail, tester", Ending::Fail, TransportMode::Tester, 0, kSlotResultFail, "I_x01", 1, false, "Fail"},
      // A socket without a drive was not tested: it has no results line.
      {"no drive, tester", Ending::NoDrive, TransportMode::Tester, 0, kSlotResultIdle, "P_A01", 1, false, ""},
      {"pass, U2A", Ending::Pass, TransportMode::U2A, 0, kSlotResultPass, "0_00", 0, false, "Pass"},
      {"fail, U2A", Ending::Fail, TransportMode::U2A, 0, kSlotResultFail, "I_x01", 0, false, "Fail"},
      {"fail, StopIfFail", Ending::Fail, TransportMode::Tester, 1, kSlotResultFail, "I_x01", 0, true, "Fail"},
      {"pass, StopIfFail", Ending::Pass, TransportMode::Tester, 1, kSlotResultPass, "0_00", 1, false, "Pass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The StopIfFail failure leaves this global set, and the pass that follows it in the table
    // expects it clear.
    g_bStopAll = 0;
    SetParam("RD Debug", "StopIfFail", std::to_string(c.stopIfFail));
    // Writing the file anew removes the line of the previous round, so the keys counted below
    // belong to this one.
    WriteFile("Log/WO_A1_MP.txt", "[Base Info]\r\nWorkOrder=A1\r\n");
    SlotSide& side = Side(5);
    side.script.powerOffs = 0;
    side.script.mode = c.mode;
    side.codeOut = "H_F8";
    const Ending ending = c.ending;
    // A failure ended without a code of its own reports I_x01, which is what the table expects.
    side.script.operation = [ending](TestWorker& w) { return w.End(ending); };

    RunSlot(5);

    EXPECT_EQ(g_SlotResult.Get(5), c.slotResult);
    EXPECT_EQ(side.codeOut, c.codeOut);
    EXPECT_EQ(side.script.powerOffs, c.powerOffs);
    EXPECT_EQ(g_bStopAll != 0, c.stopAll);
    const std::vector<std::string> keys = ResultKeys();
    if (std::string(c.resultWord).empty()) {
      EXPECT_TRUE(keys.empty());
      continue;
    }
    ASSERT_EQ(keys.size(), 1u);
    // Field 9 is the verdict, the last field of a pass; a failure has its code and message after
    // it.
    EXPECT_EQ(Fields(Results(keys[0])).at(9), c.resultWord);
  }
}

// A stop that comes while the operation runs: whatever the operation made of its
// cut-short steps (a device time-out, even a pass), the slot is stopped by the
// operator, with a results line that says so; a socket found empty stays idle. A
// stop before the worker runs leaves the slot not tested: no operation, no line.
TEST_F(RunWorkerTest, AStopRecordsTheSlotAsStoppedOrNotTested) {
  const struct {
    const char* name;
    std::optional<Ending> ending;  // nullopt: the stop comes before the worker runs
    int slotResult;
    const char* codeOut;
    const char* results;  // the verdict fields of the results line ("" none)
  } cases[] = {
      {"device time-out after the stop", Ending::Fail, kSlotResultFail, "H_S01", "Fail,H_S01,Stopped by the operator"},
      {"pass after the stop", Ending::Pass, kSlotResultFail, "H_S01", "Fail,H_S01,Stopped by the operator"},
      {"no drive", Ending::NoDrive, kSlotResultIdle, "P_A01", ""},
      {"stop before the start", std::nullopt, kSlotResultIdle, "H_F8", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("Log/WO_A1_MP.txt", "[Base Info]\r\nWorkOrder=A1\r\n");
    SlotSide& side = Side(6);
    side.script.operations.clear();
    side.codeOut = "H_F8";
    // The copies in the setup and in the lambda act as one request: a stop raised through the
    // lambda's copy is seen by the worker.
    CStopRequest stop;
    if (!c.ending) stop.Request();
    // The fallback is never used as an ending, because a stop before the start keeps the operation
    // from running.
    const Ending ending = c.ending.value_or(Ending::Pass);
    side.script.operation = [stop, ending](TestWorker& w) mutable {
      // The stop comes first and the ending after it, as when a device step is cut short. The
      // I_A87 code given here must not reach the record, which has to say H_S01.
      stop.Request();
      return w.End(ending, "I_A87", "Power On Timeout, Status=0xd0");
    };
    // The worker is built by hand instead of through RunSlot, because the stop request has to be
    // in its setup before it is made.
    WorkerSetup setup = SlotSetup(6);
    setup.stop = stop;
    side.script.loop = &side.loop;
    (new TestWorker(setup, &side.script))->Run(0);

    EXPECT_EQ(g_SlotResult.Get(6), c.slotResult);
    EXPECT_EQ(side.codeOut, c.codeOut);
    EXPECT_EQ(side.script.operations.empty(), !c.ending);
    const std::vector<std::string> keys = ResultKeys();
    if (std::string(c.results).empty()) {
      EXPECT_TRUE(keys.empty());
      continue;
    }
    ASSERT_EQ(keys.size(), 1u);
    const std::vector<std::string> fields = Fields(Results(keys[0]));
    // Ten fields up to the verdict, then code and message, make twelve. The check guards the
    // indexing below.
    ASSERT_GE(fields.size(), 12u);
    EXPECT_EQ(fields[9] + "," + fields[10] + "," + fields[11], c.results);
    ASSERT_TRUE(side.record.Get());
    EXPECT_EQ(side.record.Get()->message, "Stopped by the operator");
    EXPECT_TRUE(side.record.Get()->Stopped());
  }
}

TEST_F(RunWorkerTest, EraseAllStationWritesNoResultsLine) {
  SetTool("TestStation", "EraseAll");
  RunSlot(2);
  EXPECT_EQ(Side(2).script.operations, std::vector<std::string>{"DoEraseAll"});
  EXPECT_TRUE(ResultKeys().empty());
  // The same slot at station MP does write a line, which shows that the station, not the slot or
  // the file, held it back before.
  SetTool("TestStation", "MP");
  RunSlot(2);
  EXPECT_EQ(ResultKeys().size(), 1u);
}

TEST_F(RunWorkerTest, FailureShowsTheEnginesStatusNote) {
  Side(3).script.operation = [](TestWorker& w) {
    // The note is shown when hasCondition is set as well. It goes on the status box and stays out
    // of the record's message, which is checked below.
    TestFacts::Result(w.Engine()).condition = "0x05";
    TestFacts::Result(w.Engine()).hasCondition = 1;
    return w.End(Ending::Fail, "F_H08", "PreFormat Fail");
  };
  RunSlot(3);
  EXPECT_EQ(Side(3).box.GetText(), "3*0x307*0x05") << "the note follows the code on the box";
  ASSERT_TRUE(Side(3).record.Get());
  EXPECT_EQ(Side(3).record.Get()->message, "PreFormat Fail");
}

TEST_F(RunWorkerTest, EngineThatCannotBeMadeFailsTheSlotWithItsCode) {
  // Make the next page allocation fail, so that the worker gets no engine and never reaches an
  // operation.
  FailNextPageAreaAllocations(1);
  RunSlot(4);
  // Back to zero, so that no forced failure is left over for later tests.
  FailNextPageAreaAllocations(0);
  SlotSide& side = Side(4);
  EXPECT_TRUE(side.script.operations.empty());
  EXPECT_EQ(side.codeOut, "Z_x01");
  EXPECT_EQ(g_SlotResult.Get(4), kSlotResultFail);
  ASSERT_TRUE(side.record.Get());
  EXPECT_EQ(side.record.Get()->code, "Z_x01");
  EXPECT_EQ(side.script.powerOffs, 0);
  // Unlike an empty socket, this slot counts as failed and gets a results line, although no
  // operation ran.
  const std::vector<std::string> keys = ResultKeys();
  ASSERT_EQ(keys.size(), 1u);
  const std::vector<std::string> fields = Fields(Results(keys[0]));
  ASSERT_EQ(fields.size(), 12u);
  EXPECT_EQ(fields[9], "Fail");
  EXPECT_EQ(fields[10], "Z_x01");
  EXPECT_EQ(fields[11], "Cannot allocate page memory !");
}

TEST_F(RunWorkerTest, ReleasedWorkerShowsTheSlotAsNotRun) {
  SlotSide& side = Side(6);
  side.codeOut = "";
  // Preset to running: a worker released without a run has to set the slot back to idle itself, or
  // it would look busy for good.
  g_SlotResult.Set(6, kSlotResultRunning);
  NewWorker(6)->Release();
  EXPECT_TRUE(side.script.operations.empty());
  EXPECT_EQ(side.codeOut, "H_F8");
  EXPECT_EQ(g_SlotResult.Get(6), kSlotResultIdle);
  ASSERT_TRUE(side.record.Get());
  // An untested record still exists, so a reader must look at this flag and not take the presence
  // of a record as proof of a test.
  EXPECT_FALSE(side.record.Get()->tested);
  EXPECT_EQ(side.box.GetText(), "6");
  EXPECT_EQ(side.box.GetStateText(), "Not run");
  EXPECT_EQ(g_SlotState.Get(6), 4);
}

// Each ending leaves one record, and every place that keeps or shows the verdict
// holds what the record says: g_SlotResult, the error-code out text, the results
// line, the status box's three texts (as the result dialog shows them) and its
// colour state.
TEST_F(RunWorkerTest, OneRecordFeedsEveryPlaceThatKeepsTheVerdict) {
  const struct {
    const char* name;
    std::optional<Ending> ending;  // nullopt: the worker is released, never run
    bool stop;                     // the stop comes while the operation runs
    int result;
    const char* code;
    const char* message;
    bool tested;
    const char* serial;
    // Expected g_SlotState value: 1 after a pass, 0 after a failure or a stop, 4 for a slot that
    // was idle or not run.
    int boxState;
  } cases[] = {
      {"pass", Ending::Pass, false, kSlotResultPass, "0_00", "", true, "SN0007", 1},
      {"fail", Ending::Fail, false, kSlotResultFail, "I_x01", "Set AP Key Fail", true, "SN0007", 0},
      {"no drive", Ending::NoDrive, false, kSlotResultIdle, "P_A01", "", false, "", 4},
      {"stopped", Ending::Pass, true, kSlotResultFail, "H_S01", "Stopped by the operator", true, "SN0007", 0},
      {"not run", std::nullopt, false, kSlotResultIdle, "H_F8", "", false, "", 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("Log/WO_A1_MP.txt", "[Base Info]\r\nWorkOrder=A1\r\n");
    SlotSide& side = Side(7);
    // Without this, a round that stored no record would be judged by the record of the round
    // before.
    side.record.Clear();
    side.codeOut = "";
    CStopRequest stop;
    const Ending ending = c.ending.value_or(Ending::Pass);
    const bool stopNow = c.stop;
    side.script.operation = [stop, ending, stopNow](TestWorker& w) mutable {
      // An empty socket ends before Begin and before a serial is set, so its record is untested
      // and has an empty serial.
      if (ending == Ending::NoDrive) return w.End(ending);
      w.Begin();
      // The serial is set after Begin, so the record must take it when the operation ends; one
      // filled in at the start would miss it.
      TestFacts::Drive(w.Engine()).serialNumber = "SN0007";  // drawn during the operation
      if (stopNow) stop.Request();
      return ending == Ending::Pass ? w.PassNow() : w.FailNow("I_x01", "Set AP Key Fail");
    };
    WorkerSetup setup = SlotSetup(7);
    setup.stop = stop;
    side.script.loop = &side.loop;
    auto* worker = new TestWorker(setup, &side.script);
    // A row without an ending takes the other way out: the worker is released and its operation
    // never called.
    if (c.ending) worker->Run(0);
    else worker->Release();

    const std::optional<SlotOutcome> record = side.record.Get();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->slotNo, 7);
    EXPECT_EQ(record->result, c.result);
    EXPECT_EQ(record->code, c.code);
    EXPECT_EQ(record->message, c.message);
    EXPECT_EQ(record->tested, c.tested);
    EXPECT_EQ(record->serial, c.serial);

    EXPECT_EQ(g_SlotResult.Get(7), record->result);
    EXPECT_EQ(side.codeOut, record->code);
    EXPECT_EQ(g_SlotState.Get(7), c.boxState);
    // The box is compared with the texts the dialog derives from the same record, so the two
    // displays cannot drift apart unnoticed.
    const OutcomeTexts shown = DialogTexts(*record);
    EXPECT_EQ(side.box.GetStateText(), shown.state);
    EXPECT_EQ(side.box.GetErrorCodeText(), shown.code);
    EXPECT_EQ(side.box.GetErrorMessageText(), shown.message);

    const std::vector<std::string> keys = ResultKeys();
    // A results line exists exactly when the record says tested. The no-drive and not-run rows
    // stop here, since there are no fields to compare.
    ASSERT_EQ(keys.size(), record->tested ? 1u : 0u);
    if (keys.empty()) continue;
    const std::vector<std::string> fields = Fields(Results(keys[0]));
    EXPECT_EQ(fields.at(5), record->serial);
    if (record->Passed()) {
      ASSERT_EQ(fields.size(), 10u);
      EXPECT_EQ(fields[9], "Pass");
    } else {
      ASSERT_EQ(fields.size(), 12u);
      // None of the messages in the table contains a comma, so a failure has exactly twelve
      // fields; a comma in a message would add one.
      EXPECT_EQ(fields[9] + "," + fields[10] + "," + fields[11], std::string("Fail,") + c.code + "," + c.message);
    }
  }
}

// Loop path: a drive left in the slot after its test is not tested again; its
// removal shows the slot idle and the next drive starts the next test.
TEST_F(RunWorkerTest, LoopPathTestsEachInsertedDriveOnce) {
  SlotSide& side = Side(3);
  side.loop = true;
  // The replies in order: 1 starts the first test, the second 1 is the same drive still in place,
  // 4 means it was removed, and the last 1 is a new drive that starts the second test.
  side.script.detectReplies = {1, 1, 4, 1};
  int test = 0;
  side.script.operation = [&test](TestWorker& w) {
    // The first test passes and later ones fail, so the totals below must come to 2 tests, 1 good
    // and 1 bad.
    return w.End(++test == 1 ? Ending::Pass : Ending::Fail, "F_E03", "Erase fail");
  };
  SetParam("RD Debug", "StopIfFail", "0");

  RunSlot(3);

  EXPECT_EQ(side.script.operations, (std::vector<std::string>{"DoMP", "DoMP"}));
  EXPECT_EQ(side.script.detects, 4);
  EXPECT_EQ(side.script.powerOffs, 2);
  // The slot keeps the verdict of its latest test, here the failure.
  EXPECT_EQ(g_SlotResult.Get(3), kSlotResultFail);
  // The array counts from zero, so entry 2 belongs to slot 3.
  EXPECT_EQ(runState_[2].load(), 4);
  EXPECT_TRUE(ResultKeys().empty()) << "the loop path writes the run logs, not the results file";
  const std::string total = ".\\Log\\Total_Init.log";
  plat::InvalidateProfileCache();
  EXPECT_EQ(plat::GetPrivateProfileInt("Total Results", "Total", 0, total.c_str()), 2);
  EXPECT_EQ(plat::GetPrivateProfileInt("Total Results", "Good", 0, total.c_str()), 1);
  EXPECT_EQ(plat::GetPrivateProfileInt("Total Results", "Bad", 0, total.c_str()), 1);
  EXPECT_EQ(side.counts[0].GetText(), "2");
}

TEST_F(RunWorkerTest, LoopPathEndsAfterAFailureWithStopIfFail) {
  SetParam("RD Debug", "StopIfFail", "1");
  SlotSide& side = Side(3);
  side.loop = true;
  // The removal and the new drive after the first test would allow a second one, so a single
  // operation proves that the loop ended at the failure.
  side.script.detectReplies = {1, 4, 1};
  side.script.operation = [](TestWorker& w) { return w.End(Ending::Fail); };
  RunSlot(3);
  EXPECT_EQ(side.script.operations.size(), 1u);
  EXPECT_EQ(side.script.powerOffs, 0) << "the failed drive stays powered";
  EXPECT_NE(g_bStopAll, 0);
}

// Eight slots on a pool of eight threads: each slot gets its own verdict and
// the results file gets every line.
TEST_F(RunWorkerTest, SlotsRunInParallelOnThePool) {
  constexpr int kSlots = 8;
  for (int slot = 1; slot <= kSlots; ++slot)
    Side(slot).script.operation = [slot](TestWorker& w) {
      // Slots 3 and 6 fail and the other six pass. A pass is given the code too, yet must report
      // 0_00.
      return w.End(slot % 3 == 0 ? Ending::Fail : Ending::Pass, "F_E03", "Erase, fail");
    };
  CWorkerPool pool;
  ASSERT_TRUE(pool.Create(kSlots));
  for (int slot = 1; slot <= kSlots; ++slot) ASSERT_TRUE(pool.PostJob(NewWorker(slot)));
  // Shut the pool down before checking, so that no job is still writing the results or the file
  // while they are read.
  pool.Shutdown();

  for (int slot = 1; slot <= kSlots; ++slot) {
    SCOPED_TRACE(slot);
    const bool fails = slot % 3 == 0;
    EXPECT_EQ(g_SlotResult.Get(slot), fails ? kSlotResultFail : kSlotResultPass);
    EXPECT_EQ(Side(slot).codeOut, fails ? "F_E03" : "0_00");
  }
  // The slot number at the end of a key keeps the eight lines apart even if the runs start and end
  // in the same second.
  EXPECT_EQ(ResultKeys().size(), static_cast<size_t>(kSlots));
  plat::InvalidateProfileCache();
  // The checksum is stored as four hex digits, so a length of 4 shows that one is in place after
  // the parallel writes.
  EXPECT_EQ(plat::GetProfileString("Base Info", "Checksum", "", kResultsFile).size(), 4u);
}

}  // namespace
}  // namespace runtest
