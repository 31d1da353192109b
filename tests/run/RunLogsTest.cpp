/*
 * Checks what a finished worker leaves in the run logs: running totals and error entries in files
 * named by run mode, and a summary shared by the modes. A test plants a serial number or error
 * code in a worker, passes the worker's own record to WriteRunLogs, then reads the files back
 * through the profile functions and compares the slot's three count boxes. The counters live in
 * the files, so a new worker carries on from the numbers it finds there. Writers on several
 * threads must hold kRunLogLock around the call, because an update reads a number before it writes
 * it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <thread>

#include "run/WorkerFixture.h"
#include "support/TestFacts.h"

namespace runtest {
namespace {

class RunLogsTest : public WorkerFixture {
 protected:
  // A missing file, section or key reads as 0, the same as a stored 0. Where absence matters, use
  // Text, which gives an empty string.
  static int Count(const char* section, const char* key, const char* file) {
    // Drop cached contents first, so that the value read is the one now in the file.
    plat::InvalidateProfileCache();
    return plat::GetPrivateProfileInt(section, key, 0, file);
  }
  static std::string Text(const char* section, const char* key, const char* file) {
    plat::InvalidateProfileCache();
    return plat::GetProfileString(section, key, "", file);
  }
  static constexpr const char* kTotal = ".\\Log\\Total_Init.log";
  static constexpr const char* kError = ".\\Log\\Error_Init.log";
  static constexpr const char* kSummary = ".\\Log\\_Summary.log";
};

TEST_F(RunLogsTest, FirstPassCreatesTheCounters) {
  auto worker = KeptWorker(2);
  TestFacts::Drive(worker->Engine()).serialNumber = "SN0001";
  worker->WriteRunLogs(worker->Record(true));

  EXPECT_EQ(Count("Total Results", "Total", kTotal), 1);
  EXPECT_EQ(Count("Total Results", "Good", kTotal), 1);
  EXPECT_EQ(Text("Total Results", "Bad", kTotal), "") << "a pass does not write Bad";
  EXPECT_EQ(Text("Serial Number", "Last Serial Number", kTotal), "SN0001");
  EXPECT_EQ(Text("Time", "End Time", kTotal), "2026-12-12 10:00:00");
  EXPECT_EQ(Text("Time", "End Time", kSummary), "2026-12-12 10:00:00");
  EXPECT_EQ(Count("Results", "Pass", kSummary), 1);
  SlotSide& side = Side(2);
  EXPECT_EQ(side.counts[0].GetText(), "1");
  EXPECT_EQ(side.counts[1].GetText(), "1");
  // The box shows 0 although the file has no Bad key at this point.
  EXPECT_EQ(side.counts[2].GetText(), "0");
}

TEST_F(RunLogsTest, FailuresCountPerCodeAndKeyEachDrive) {
  // The error keys below contain the time, so the clock is pinned to 2024-03-02 09:05:03.
  testsupport::ScopedVirtualClock at(5'000'000, {2024, 3, 2, 9, 5, 3, 0, 6});
  // The counters start above zero to show that failures add to them: Total 10 + 3 = 13, Bad 2 + 3
  // = 5, and Good stays at 8.
  WriteFile("Log/Total_Init.log", "[Total Results]\r\nTotal=10\r\nGood=8\r\nBad=2\r\n");
  auto worker = KeptWorker(7);
  TestFacts::Drive(worker->Engine()).serialNumber = "ABC123";
  int n = 0;
  for (const char* code : {"I_x01", "F_E03", "I_x01"}) {
    TestFacts::Result(worker->Engine()).code = code;
    worker->SetLastErrorCode(code);
    // The three failures share one second and one slot, so the serial is what keeps their keys
    // apart: ABC123, ABC124, ABC125.
    TestFacts::Drive(worker->Engine()).serialNumber = "ABC12" + std::to_string(3 + n++);
    worker->WriteRunLogs(worker->Record(false));
  }

  EXPECT_EQ(Count("Total Results", "Total", kTotal), 13);
  EXPECT_EQ(Count("Total Results", "Good", kTotal), 8);
  EXPECT_EQ(Count("Total Results", "Bad", kTotal), 5);
  EXPECT_EQ(Count("Results", "TotalErrorCount", kSummary), 3);
  EXPECT_EQ(Count("ErrorList", "I_x01", kSummary), 2);
  EXPECT_EQ(Count("ErrorList", "F_E03", kSummary), 1);
  EXPECT_EQ(Text("Error List", "[2024-03-02 09:05:03]   SlotNo:07   SN:ABC123", kError), "--I_x01");
  EXPECT_EQ(Text("Error List", "[2024-03-02 09:05:03]   SlotNo:07   SN:ABC124", kError), "--F_E03");
  SlotSide& side = Side(7);
  EXPECT_EQ(side.counts[0].GetText(), "13");
  EXPECT_EQ(side.counts[1].GetText(), "8");
  EXPECT_EQ(side.counts[2].GetText(), "5");
}

// A counter already at INT_MAX stays there, in the files and on the slot's
// count boxes, for a pass and for a failure alike.
TEST_F(RunLogsTest, CountsAtTheTopOfTheRangeStayThere) {
  for (const bool passed : {true, false}) {
    // 2147483647 is INT_MAX, so one more increment would overflow an int. Both files are written
    // anew for the second round.
    WriteFile("Log/Total_Init.log", "[Total Results]\r\nTotal=2147483647\r\nGood=2147483647\r\nBad=2147483647\r\n");
    WriteFile("Log/_Summary.log",
              "[Results]\r\nPass=2147483647\r\nTotalErrorCount=2147483647\r\n"
              "[ErrorList]\r\nI_x01=2147483647\r\n");
    plat::InvalidateProfileCache();
    auto worker = KeptWorker(3);
    TestFacts::Result(worker->Engine()).code = passed ? "" : "I_x01";
    worker->WriteRunLogs(worker->Record(passed));

    // A pass leaves Bad alone and a failure leaves Good alone, so the three keys must read INT_MAX
    // in both rounds.
    for (const char* key : {"Total", "Good", "Bad"})
      EXPECT_EQ(Count("Total Results", key, kTotal), INT_MAX) << key << " passed=" << passed;
    EXPECT_EQ(Count("Results", passed ? "Pass" : "TotalErrorCount", kSummary), INT_MAX);
    EXPECT_EQ(Count("ErrorList", "I_x01", kSummary), INT_MAX);
    SlotSide& side = Side(3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(side.counts[i].GetText(), "2147483647") << i;
  }
}

TEST_F(RunLogsTest, LogNamesFollowTheRunMode) {
  struct Case {
    int runMode;
    const char* total;
    const char* error;
  };
  for (const Case& c : {Case{1, "Total_Init.log", "Error_Init.log"}, Case{4, "Total_QC.log", "Error_QC.log"},
                        Case{10, "Total_Debug.log", "Error_Debug.log"}}) {
    auto worker = KeptWorker(1, c.runMode);
    worker->SetLastErrorCode("I_x01");
    worker->WriteRunLogs(worker->Record(false));
    EXPECT_EQ(worker->TotalLogPath(), std::string(".\\Log\\") + c.total);
    EXPECT_EQ(worker->ErrorLogPath(), std::string(".\\Log\\") + c.error);
    EXPECT_TRUE(Exists(std::string("Log/") + c.total));
    EXPECT_TRUE(Exists(std::string("Log/") + c.error));
  }
  // The three modes log one failure each, which adds up to 3 in the common file.
  EXPECT_EQ(Count("Results", "TotalErrorCount", kSummary), 3) << "one summary for every mode";
}

// 32 slots end at once; the run-log lock makes every read-increment-write whole.
TEST_F(RunLogsTest, ConcurrentWritersLoseNoCount) {
  constexpr int kSlots = 32;
  std::vector<std::unique_ptr<TestWorker>> workers;
  for (int slot = 1; slot <= kSlots; ++slot) {
    workers.push_back(KeptWorker(slot));
    TestFacts::Drive(workers.back()->Engine()).serialNumber = "SN" + std::to_string(slot);
    TestFacts::Result(workers.back()->Engine()).code = slot % 2 ? "I_x01" : "F_E03";
    // This code differs from the engine's on slots 3, 7, ... 31, so the ErrorList counts show
    // which of the two is used.
    workers.back()->SetLastErrorCode(slot % 4 == 1 ? "I_x01" : "F_E03");
  }
  std::vector<std::thread> threads;
  for (int slot = 1; slot <= kSlots; ++slot)
    threads.emplace_back([&, slot] {
      // The slot number is captured by value, since the loop variable changes while the threads
      // start. The vector is complete by now, so references into it stay valid.
      TestWorker& w = *workers[static_cast<size_t>(slot - 1)];
      std::lock_guard lock(locks_[kRunLogLock]);
      w.WriteRunLogs(w.Record(slot % 2 == 0));
    });
  for (auto& t : threads) t.join();

  EXPECT_EQ(Count("Total Results", "Total", kTotal), kSlots);
  EXPECT_EQ(Count("Total Results", "Good", kTotal), kSlots / 2);
  EXPECT_EQ(Count("Total Results", "Bad", kTotal), kSlots / 2);
  EXPECT_EQ(Count("Results", "Pass", kSummary), kSlots / 2);
  EXPECT_EQ(Count("Results", "TotalErrorCount", kSummary), kSlots / 2);
  // Of 32 slots the 16 odd ones fail. Slots 1, 5, ... 29 have I_x01 as last error code and the
  // other eight F_E03, so 8 each; counting the engine's code would give 16 and 0.
  EXPECT_EQ(Count("ErrorList", "I_x01", kSummary), kSlots / 4);
  EXPECT_EQ(Count("ErrorList", "F_E03", kSummary), kSlots / 4);
  plat::InvalidateProfileCache();
  // The keys contain slot and serial, so 16 failures at the same time still make 16 entries.
  EXPECT_EQ(plat::GetProfileKeys("Error List", kError).size(), static_cast<size_t>(kSlots / 2));
}

}  // namespace
}  // namespace runtest
