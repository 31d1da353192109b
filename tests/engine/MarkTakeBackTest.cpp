// Taking back the marks of a failed test: the stage marks leave the drive's info
// page and nothing else of it does; a take-back whose own steps fail keeps the
// slot's code and message and writes no failure records of its own.
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "device/layouts/InfoBlockLayout.h"
#include "engine/SimStepFixture.h"
#include "sim/SimTestLine.h"

namespace {

using enginetest::SimLineText;

class MarkTakeBackTest : public enginetest::SimStepFixture {
 protected:
  static std::vector<uint8_t> InfoPage(simtest::SimTestLine& line) {
    std::lock_guard lock(line.slot(1).Mutex());
    return Drive(line, 1).infoPages.at(0);
  }
  static void SetMarks(simtest::SimTestLine& line, uint8_t marks) {
    std::lock_guard lock(line.slot(1).Mutex());
    Drive(line, 1).infoPages.at(0)[infoblock::kGoodMark] = marks;
  }
};

// MP-OK and QC go; the burn-in mark (the burn-in's own verdict) and the bits of
// no stage stay, and no other byte of the page changes. A drive without the
// marks is not written to.
TEST_F(MarkTakeBackTest, OnlyTheStageMarksLeaveTheInfoPage) {
  for (const char* mode : {"tester", "u2a"}) {
    SCOPED_TRACE(mode);
    simtest::SimTestLine line(SimLineText(1, mode, "state = production\n"));
    SetMarks(line, 0x27);
    std::vector<uint8_t> expected = InfoPage(line);
    expected[infoblock::kGoodMark] = 0x24;
    auto e = SlotEngine(line, 1);
    e->NoteMarksAtRisk(CMPEngine::kStageMarks);
    EXPECT_TRUE(e->TakeBackMarks());
    EXPECT_FALSE(e->MarksAtRisk());
    EXPECT_EQ(InfoPage(line), expected);

    const auto writes = [&] {
      return line.slot(1).Log().Count([](const sim::LoggedCommand& c) {
        return sim::ClassifyCdb(c.cdb.data()).subOp == 0x25 && c.direction == plat::DataDirection::Out;
      });
    };
    const size_t before = writes();
    e->NoteMarksAtRisk(CMPEngine::kStageMarks);
    EXPECT_TRUE(e->ClearGoodCardMarks(CMPEngine::kStageMarks));
    EXPECT_EQ(writes(), before) << "a page without the marks is left alone";
    EXPECT_FALSE(e->MarksAtRisk());
  }
}

// The drive refuses every key: the marks stay on it and stay noted, the slot keeps
// the code of its own failure, and no error-log entry or fail copy is written for
// the take-back.
TEST_F(MarkTakeBackTest, ATakeBackThatFailsKeepsTheSlotsFailure) {
  simtest::SimTestLine line(SimLineText(1, "tester", "state = production\nfault = key times=always -> status=2\n"));
  SetMarks(line, 0x01);
  auto e = SlotEngine(line, 1);
  e->SetError("M_T54", "Capacity is not match!!");
  e->NoteMarksAtRisk(CMPEngine::kStageMarks);
  EXPECT_FALSE(e->TakeBackMarks());
  EXPECT_TRUE(e->MarksAtRisk());
  EXPECT_EQ(e->Result().code, "M_T54");
  EXPECT_EQ(e->Result().message, "Capacity is not match!!");
  EXPECT_FALSE(e->FailureRecorded());
  EXPECT_EQ(InfoPage(line)[infoblock::kGoodMark], 0x01);
}

}  // namespace
