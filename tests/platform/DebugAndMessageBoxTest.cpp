// The debug output channel and the message-box sinks.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/Debug.h"
#include "platform/MessageBox.h"
#include "platform/PlatformConfig.h"
#include "platform/PlatformFixture.h"
#include "support/RecordingMessageSink.h"
#include "support/ScopedEnv.h"

using namespace plat;
using testsupport::ScopedEnv;

namespace {

// The debug target outlives a single test, so the destructor resets it; a file target left behind
// would also catch the output of the next test. The destructor body runs before the members are
// destroyed, while noSetting is still in force.
class DebugTest : public PlatformTest {
 protected:
  ~DebugTest() override { ResetDebugTarget(); }
  // Keeps a value from the environment of the test run out, since the variable wins over the
  // settings file.
  ScopedEnv noSetting{"FERRO_DEBUGOUTPUT", std::nullopt};
};

TEST_F(DebugTest, OffByDefault) {
  ResetDebugTarget();
  EXPECT_FALSE(DebugEnabled());
  OutputDebugString("nowhere");
}

// A line end is added only where the text has none, so "first" and "second\n" both give one line.
// The bar after the 2000 letters shows that a long formatted text is not cut.
TEST_F(DebugTest, FileTargetGetsOneLinePerText) {
  SetDebugTarget(DebugTarget::File, ".\\dout.log");
  EXPECT_TRUE(DebugEnabled());
  OutputDebugString("first");
  OutputDebugString("second\n");
  DebugPrintf("slot %d: %s", 3, "I_x01");
  std::string longText(2000, 'L');
  DebugPrintf("%s|", longText.c_str());
  SetDebugTarget(DebugTarget::Off);
  EXPECT_FALSE(DebugEnabled());
  OutputDebugString("dropped");
  EXPECT_EQ(dir.read("dout.log"), "first\nsecond\nslot 3: I_x01\n" + longText + "|\n");
}

// The target is worked out again after each ResetDebugTarget. The settings file still names
// debug.txt in both inner scopes, so "stderr" and "off" also show that the environment variable
// takes precedence.
TEST_F(DebugTest, FollowsThePlatformSetting) {
  dir.write(kPlatformSettingsFile, "[Platform]\nDebugOutput=.\\debug.txt\n");
  ResetDebugTarget();
  OutputDebugString("to the file");
  EXPECT_EQ(dir.read("debug.txt"), "to the file\n");
  {
    ScopedEnv env("FERRO_DEBUGOUTPUT", "stderr");
    ResetDebugTarget();
    testing::internal::CaptureStderr();
    DebugPrintf("to %s", "stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "to stderr\n");
  }
  {
    ScopedEnv env("FERRO_DEBUGOUTPUT", "off");
    ResetDebugTarget();
    EXPECT_FALSE(DebugEnabled());
  }
}

TEST_F(DebugTest, ManyThreadsWriteWholeLines) {
  SetDebugTarget(DebugTarget::File, ".\\threads.log");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([t] {
      // Every line has the same length, as the thread number is one digit and %03d pads the other
      // to three. The total size therefore catches lost or extra characters that counting the 8 *
      // 200 = 1600 line ends would miss.
      for (int i = 0; i < 200; ++i) DebugPrintf("thread %d line %03d", t, i);
    });
  for (auto& th : threads) th.join();
  SetDebugTarget(DebugTarget::Off);
  std::string all = dir.read("threads.log");
  size_t lines = 0, pos = 0;
  while ((pos = all.find('\n', pos)) != std::string::npos) ++lines, ++pos;
  EXPECT_EQ(lines, 1600u);
  EXPECT_EQ(all.size(), 1600u * std::string("thread 0 line 000\n").size());
}

class MessageBoxTest : public DebugTest {};

TEST_F(MessageBoxTest, DefaultSinkAnswersTheFirstButtonAndWritesToTheDebugOutput) {
  // A null sink selects the default one. Icon bits added to the buttons do not change its answer.
  SetMessageSink(nullptr);
  SetDebugTarget(DebugTarget::File, ".\\dout.log");
  const struct {
    int buttons;
    int answer;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OKCANCEL, IDOK},
      {MB_YESNO, IDYES},
      {MB_YESNOCANCEL | MB_ICONQUESTION, IDYES},
      {MB_ABORTRETRYIGNORE, IDABORT},
      {MB_RETRYCANCEL | MB_ICONERROR, IDRETRY},
  };
  for (const auto& c : cases) EXPECT_EQ(MessageBox("text", "caption", c.buttons), c.answer) << c.buttons;
  EXPECT_EQ(MessageBox("ghDLL_Tarnel is NULL"), IDOK);
  SetDebugTarget(DebugTarget::Off);
  std::string out = dir.read("dout.log");
  EXPECT_NE(out.find("caption: text"), std::string::npos) << out;
  EXPECT_NE(out.find("ghDLL_Tarnel is NULL"), std::string::npos) << out;
}

TEST_F(MessageBoxTest, RecordingSinkRecordsAndAnswersFromItsScript) {
  {
    testsupport::ScopedMessageSink boxes;
    // Queued answers are used in order, one for each box. After that the first button answers,
    // until SetDefaultAnswer names another.
    boxes->QueueAnswers({IDNO, IDCANCEL});
    EXPECT_EQ(MessageBox("Overwrite?", "Question", MB_YESNO), IDNO);
    EXPECT_EQ(MessageBox("Continue?", "Question", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox("Again?", "Question", MB_YESNO), IDYES) << "script used up: first button";
    boxes->SetDefaultAnswer(IDNO);
    EXPECT_EQ(MessageBox("Once more?", "", MB_YESNO), IDNO);
    auto shown = boxes->Shown();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "Overwrite?");
    EXPECT_EQ(shown[0].caption, "Question");
    EXPECT_EQ(shown[0].buttons, MB_YESNO);
    EXPECT_EQ(shown[1].answer, IDCANCEL);
    EXPECT_TRUE(boxes->Saw("Continue"));
    EXPECT_FALSE(boxes->Saw("never"));
  }
  // The end of the scope took the recording sink away, so neither its IDNO nor its script applies
  // here.
  EXPECT_EQ(MessageBox("after the scope", "", MB_YESNO), IDYES);
}

TEST_F(MessageBoxTest, WorkerThreadsShowingBoxesDoNotBlock) {
  testsupport::ScopedMessageSink boxes;
  std::vector<std::thread> workers;
  std::atomic<int> answered{0};
  for (int t = 0; t < 16; ++t)
    workers.emplace_back([&] {
      // Both sinks answer MB_OK with IDOK, so the total is 16 * 50 = 800 whichever sink a box
      // meets during the swaps.
      for (int i = 0; i < 50; ++i)
        if (MessageBox("slot failed", "Error", MB_OK) == IDOK) answered++;
    });
  // The sink may be swapped while workers show boxes.
  auto other = std::make_shared<testsupport::RecordingMessageSink>();
  for (int i = 0; i < 20; ++i) {
    SetMessageSink(other);
    SetMessageSink(nullptr);
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(answered.load(), 800);
}

}  // namespace
