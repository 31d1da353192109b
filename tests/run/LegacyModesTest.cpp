/*
 * Runs one worker on a slot whose card detect is scripted, in run modes 6 to 9, and checks what it
 * leaves in the status box, the slot state, the scan results and the count of power-offs. A test
 * loads the slot's script and the process-wide g_ variables, calls RunSlot, then reads the same
 * places back. Detect reply 1 stands for a drive present and 4 for none. Slots are numbered from
 * 1, while runState_ is indexed from 0, so slot 3 is runState_[2].
 */
#include <gtest/gtest.h>

#include "run/SerialScanPrompt.h"
#include "run/WorkerFixture.h"

namespace runtest {
namespace {

class LegacyModesTest : public WorkerFixture {
 protected:
  // These globals outlive a test, so a leftover stop or confirm value would change how the next
  // test's scan ends.
  void TearDown() override {
    g_DetectPolling = 0;
    g_SerialScanStop = 0;
    g_SerialScanConfirm = 0;
    g_bSecondCode = 0;
    SetSerialScanPrompt(nullptr);
    WorkerFixture::TearDown();
  }
};

// Mode 6 takes one look at the slot.
TEST_F(LegacyModesTest, OneDetectMarksInsertionAndRemoval) {
  struct Case {
    int detect, stateBefore;
    const char* text;
    plat::ColorRef textColor, backColor;
    int stateAfter;
  };
  // A change is a reply that disagrees with the stored state: reply 1 on state 4 writes "3" and
  // stores 2, reply 4 on state 2 recolours the box but keeps its text. The last two rows agree
  // with the state and must leave the box alone.
  const Case cases[] = {
      {1, 4, "3", 0xFFFFFF, 0xFF6400, 2},
      {4, 2, "old", 0x0000FF, 0x000000, 4},
      {1, 2, "old", 0x111111, 0x222222, 2},
      {4, 4, "old", 0x111111, 0x222222, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.detect) + " " + std::to_string(c.stateBefore));
    SlotSide& side = Side(3);
    side.box.SetText("old");
    side.box.SetStatusColors(0x111111, 0x222222);
    side.script.detectReplies = {c.detect};
    side.script.powerOffs = 0;
    g_SlotState.Set(3, c.stateBefore);
    RunSlot(3, 6);
    EXPECT_EQ(side.box.GetText(), c.text);
    EXPECT_EQ(side.box.GetStatusTextColor(), c.textColor);
    EXPECT_EQ(side.box.GetStatusBackColor(), c.backColor);
    EXPECT_EQ(g_SlotState.Get(3), c.stateAfter);
    EXPECT_EQ(side.script.powerOffs, 1);
  }
}

// Mode 7 colours a removed drive by its verdict, then waits for the next drive;
// mode 9 only greys the removed drive's box.
TEST_F(LegacyModesTest, RemovalWatchesColourByVerdict) {
  struct Case {
    int runMode, state, stopIfFail;
    std::deque<int> detects;
    const char* text;
    plat::ColorRef textColor, backColor;
    int powerOffs;
  };
  // The box is read after the run, so the mode 7 rows show the colours set for the new drive, the
  // same as an insertion in mode 6. In mode 9, state 0 turns grey while state 2 keeps its colours.
  const Case cases[] = {
      {7, 1, 0, {1, 1, 4, 4, 1}, " 3 ", 0xFFFFFF, 0xFF6400, 1},
      {7, 0, 1, {4, 1}, " 3 ", 0xFFFFFF, 0xFF6400, 0},
      {9, 0, 0, {1, 4}, "old", 0x000000, 0x808080, 1},
      {9, 2, 0, {4}, "old", 0x111111, 0x222222, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.runMode) + " " + std::to_string(c.state));
    SetParam("RD Debug", "StopIfFail", std::to_string(c.stopIfFail));
    // With this at 0 the watch would end before its first look.
    g_DetectPolling = 1;
    SlotSide& side = Side(3);
    side.box.SetText("old");
    side.box.SetStatusColors(0x111111, 0x222222);
    side.script.detectReplies = c.detects;
    side.script.detects = 0;
    side.script.powerOffs = 0;
    g_SlotState.Set(3, c.state);
    RunSlot(3, c.runMode);
    EXPECT_EQ(side.box.GetText(), c.text);
    EXPECT_EQ(side.box.GetStatusTextColor(), c.textColor);
    EXPECT_EQ(side.box.GetStatusBackColor(), c.backColor);
    // The watch must stop exactly on the last scripted reply: {1, 1, 4, 4, 1} takes five looks, so
    // repeated replies neither end it early nor count as a change.
    EXPECT_EQ(side.script.detects, static_cast<int>(c.detects.size()));
    EXPECT_EQ(side.script.powerOffs, c.powerOffs);
  }
}

TEST_F(LegacyModesTest, RemovalWatchEndsWhenThePageStopsPolling) {
  g_DetectPolling = 0;
  SlotSide& side = Side(3);
  side.script.detectReplies = {4};
  RunSlot(3, 9);
  EXPECT_EQ(side.script.detects, 0);
}

class ScriptedPrompt : public ISerialScanPrompt {
 public:
  explicit ScriptedPrompt(SerialScanAnswer answer) : answer_(std::move(answer)) {}
  SerialScanAnswer Ask(int slotNo) override {
    asked.push_back(slotNo);
    return answer_;
  }
  std::vector<int> asked;

 private:
  SerialScanAnswer answer_;
};

TEST_F(LegacyModesTest, SerialScanStoresTheSerialAndAsksOnceForAll) {
  auto prompt = std::make_shared<ScriptedPrompt>(SerialScanAnswer{true, "SN001", "BOX9"});
  SetSerialScanPrompt(prompt);
  g_bSecondCode = 1;
  SlotSide& side = Side(3);
  // The first look finds no drive, so the worker has to look again before it asks for the serial.
  side.script.detectReplies = {4, 1};
  runState_[1] = 1;  // slot 2 is still scanning: the worker waits for it
  side.script.operation = nullptr;
  // RunSlot blocks this thread, so another one has to finish slot 2. It does so once slot 3 has
  // published its scanned result, which proves the result is set before the wait for the other
  // slots.
  std::thread other([&] {
    while (g_SlotResult.Get(3) != kSlotResultSerialScanned) std::this_thread::yield();
    runState_[1] = 2;
  });
  RunSlot(3, 8);
  other.join();

  EXPECT_EQ(prompt->asked, std::vector<int>{3});
  EXPECT_EQ(g_ScannedSerial.Get(3), "SN001");
  EXPECT_EQ(g_ScannedSerial2.Get(3), "BOX9");
  EXPECT_EQ(g_SlotResult.Get(3), kSlotResultSerialScanned);
  EXPECT_EQ(runState_[2].load(), 2);
  EXPECT_EQ(side.box.GetStateText(), "Wait...");
  EXPECT_EQ(messages_->Count(), 1u);
  EXPECT_TRUE(messages_->Saw("All Serial Number have scan?"));
  // The accepted confirmation is kept as 1, which is why slot 4 below adds no second message.
  EXPECT_EQ(g_SerialScanConfirm.load(), 1);
  EXPECT_EQ(side.script.powerOffs, 1);

  // A second slot of the same pass is not asked again.
  Side(4).script.detectReplies = {1};
  RunSlot(4, 8);
  EXPECT_EQ(messages_->Count(), 1u);
  EXPECT_EQ(Side(4).script.powerOffs, 1);
}

TEST_F(LegacyModesTest, SerialScanEndings) {
  struct Case {
    const char* name;
    bool confirmed;
    int stop;    // g_SerialScanStop before the run
    int answer;  // of the confirmation box
    int slotResult;
    int runState;
    int powerOffs;
    int confirm;  // g_SerialScanConfirm afterwards
  };
  // The first two rows end in run state 3 before the confirmation box, so confirm stays 0 although
  // the answer would be IDOK. In the third the scan itself succeeded: the result stays scanned and
  // the run state is 2, but the refusal is kept as 2 and the slot is not powered off.
  const Case cases[] = {
      {"cancelled scan", false, 0, plat::IDOK, kSlotResultSerialScanCancelled, 3, 1, 0},
      {"settings page active", true, 2, plat::IDOK, kSlotResultIdle, 3, 1, 0},
      {"scan not complete", true, 0, plat::IDCANCEL, kSlotResultSerialScanned, 2, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSerialScanPrompt(std::make_shared<ScriptedPrompt>(SerialScanAnswer{c.confirmed, "SN9", ""}));
    g_SerialScanStop = c.stop;
    // A confirmation left by the row before would keep the box from being shown again.
    g_SerialScanConfirm = 0;
    g_SlotResult.Set(3, kSlotResultIdle);
    runState_[2] = 1;
    messages_->Clear();
    messages_->SetDefaultAnswer(c.answer);
    SlotSide& side = Side(3);
    side.script.detectReplies = {1};
    side.script.powerOffs = 0;
    RunSlot(3, 8);
    EXPECT_EQ(g_SlotResult.Get(3), c.slotResult);
    EXPECT_EQ(runState_[2].load(), c.runState);
    EXPECT_EQ(side.script.powerOffs, c.powerOffs);
    EXPECT_EQ(g_SerialScanConfirm.load(), c.confirm);
  }
}

}  // namespace
}  // namespace runtest
