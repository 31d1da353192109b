/*
 * Checks the sizing, line splitting, observer calls and thread behaviour of ColorEditModel. The
 * ColorEditRules tests call free functions with plain numbers and texts and need no settings file.
 * The ColorEditSettings tests write a settings file into a temporary folder, build a model there
 * and read the result back through its getters. The settings have to be written before the model
 * is built, because it takes its starting font size at construction; a later write only shows in
 * SetTextSize. The threaded tests check that removing an observer waits for a running call and
 * that strings are read whole.
 */
#include "platform/ColorEditModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <string>
#include <thread>
#include <vector>

#include "platform/Profile.h"
#include "support/TempDir.h"

namespace {

using plat::ColorEditFontSize;
using plat::ColorEditModel;

// A tool folder with its own MPToolSetting.ini, made the current folder.
class ColorEditSettings : public ::testing::Test {
 protected:
  // Each call passes all the keys of the section, each line with its own line end. The cache is
  // dropped after the write, as the next read could otherwise still give the values of the
  // previous file.
  void WriteSettings(const std::string& generalInfoLines) {
    dir_.write("Configuration/System/MPToolSetting.ini", "[General Info]\r\n" + generalInfoLines);
    plat::InvalidateProfileCache();
  }
  testsupport::TempDir dir_;
  // Has to stay below dir_: members are built in order and destroyed in reverse, so the folder
  // exists before it becomes the current one and is released as such before it is removed.
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
};

// Each number is replaced on its own: 0x5 becomes 20x5 and 30x0 becomes 30x9. Only zero counts as
// unset, so a height of -4 passes through unchanged.
TEST(ColorEditRules, InitialFontSizeReplacesZeroByDefault) {
  struct Case {
    int iniHeight, iniWidth;
    ColorEditFontSize expected;
  } cases[] = {
      {20, 9, {20, 9}}, {0, 0, {20, 9}}, {0, 5, {20, 5}}, {30, 0, {30, 9}}, {-4, 12, {-4, 12}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::InitialColorEditFontSize(c.iniHeight, c.iniWidth), c.expected) << c.iniHeight << "x" << c.iniWidth;
  }
}

TEST(ColorEditRules, TextSizeRequestAppliesOnlyForZeroHeightOrFiftyByFifty) {
  struct Case {
    // The first pair is what the file holds, the second what the caller asks for.
    int iniHeight, iniWidth, height, width;
    bool applies;
  } cases[] = {
      {20, 9, 20, 10, false},                         // defaults: the file's size wins
      {0, 5, 18, 9, true},                            // height 0 in the file hands the size to the caller
      {0, 0, 18, 9, false},                           // ... unless the width reads 0 too
      {30, 5, 18, 9, false},  {30, 5, 50, 50, true},  // 50 by 50 always applies
      {20, 9, 50, 49, false}, {20, 9, 49, 50, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::ColorEditTextSizeApplies(c.iniHeight, c.iniWidth, c.height, c.width), c.applies)
        << c.iniHeight << "," << c.iniWidth << " asked " << c.height << "x" << c.width;
  }
}

// Height and width are capped separately, and to a value below the limit: a height of 17 stays
// while 18 drops to 15, and a width of 7 stays while 8 drops to 6. So 18x7 gives 15x7 and 17x8
// gives 17x6.
TEST(ColorEditRules, FontCapOnlyForEightSlotsOnStationTwo) {
  struct Case {
    ColorEditFontSize size;
    int slots, station;
    ColorEditFontSize expected;
  } cases[] = {
      {{20, 9}, 8, 2, {15, 6}},  {{17, 7}, 8, 2, {17, 7}}, {{18, 7}, 8, 2, {15, 7}},  {{17, 8}, 8, 2, {17, 6}},
      {{20, 9}, 16, 2, {20, 9}}, {{20, 9}, 8, 3, {20, 9}}, {{50, 50}, 8, 2, {15, 6}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plat::CapColorEditFontSize(c.size, c.slots, c.station), c.expected)
        << c.size.height << "x" << c.size.width << " slots " << c.slots << " station " << c.station;
  }
}

// An empty piece ends the list, so "a**b*c" gives only "a" and a leading star gives nothing. A
// text without a star is taken whole even when empty, which is why "" gives one empty line but "*"
// gives none.
TEST(ColorEditRules, LineSplitting) {
  using Lines = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string text;
    // The most lines that may come back. Pieces beyond it are dropped without an error.
    int slots;
    Lines expected;
  } cases[] = {
      {"no star is one line", "3", 9, {"3"}},
      {"empty text is one empty line", "", 9, {""}},
      {"three pieces", "3*Testing*0x401", 9, {"3", "Testing", "0x401"}},
      {"final star ends after two", "a*b*", 9, {"a", "b"}},
      {"leading star shows nothing", "*a*b", 9, {}},
      {"adjacent stars end the lines", "a**b*c", 9, {"a"}},
      {"one star", "a*b", 9, {"a", "b"}},
      {"only a star", "*", 9, {}},
      {"last piece may hold no star but blanks", "a* ", 9, {"a", " "}},
      {"twelve pieces on nine slots", "1*2*3*4*5*6*7*8*9*10*11*12", 9, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"nine pieces exactly", "1*2*3*4*5*6*7*8*9", 9, {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
      {"last piece after the slots is dropped",
       "1*2*3*4*5*6*7*8*9*10",
       9,
       {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
  };
  for (const auto& c : cases) { EXPECT_EQ(plat::SplitColorEditLines(c.text, c.slots), c.expected) << c.name; }
  EXPECT_EQ(plat::ColorEditLineSlots(8), 25);
  EXPECT_EQ(plat::ColorEditLineSlots(16), 9);
  EXPECT_EQ(plat::ColorEditLineSlots(32), 9);

  // Builds "1*2*...*30" with no star at the end. Cut at the 25 lines of an 8-slot tool, the last
  // line kept must read "25".
  std::string thirty;
  for (int i = 1; i <= 30; ++i) thirty += (i > 1 ? "*" : "") + std::to_string(i);
  const auto lines = plat::SplitColorEditLines(thirty, plat::ColorEditLineSlots(8));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines.back(), "25");
}

// A key that is absent ends up like one that reads 0: both lead to 20 by 9.
TEST_F(ColorEditSettings, MissingKeysGiveTwentyByNine) {
  WriteSettings("SlotNumber=8\r\n");
  ColorEditModel model;
  EXPECT_EQ(model.GetFontSize(), (ColorEditFontSize{20, 9}));
}

TEST_F(ColorEditSettings, ZeroKeysGiveTwentyByNineAtConstruction) {
  WriteSettings("ColorEditTextH=0\r\nColorEditTextW=0\r\n");
  ColorEditModel model;
  EXPECT_EQ(model.GetFontSize(), (ColorEditFontSize{20, 9}));
}

TEST_F(ColorEditSettings, FileSizeIsTakenAtConstruction) {
  WriteSettings("ColorEditTextH=24\r\nColorEditTextW=11\r\n");
  ColorEditModel model;
  EXPECT_EQ(model.GetFontSize(), (ColorEditFontSize{24, 11}));
}

// SetTextSize judges by the numbers in the file at the time of the call, not by those the model
// started with. Once the file says 30 and 5, the request for 20x10 is refused and the model keeps
// its 18x9; it does not take over the 30 from the file.
TEST_F(ColorEditSettings, SetTextSizeFollowsTheFile) {
  WriteSettings("ColorEditTextH=0\r\nColorEditTextW=5\r\n");
  ColorEditModel model;
  EXPECT_EQ(model.GetFontSize(), (ColorEditFontSize{20, 5}));
  model.SetTextSize(18, 9);
  EXPECT_EQ(model.GetFontSize(), (ColorEditFontSize{18, 9}));

  WriteSettings("ColorEditTextH=30\r\nColorEditTextW=5\r\n");
  model.SetTextSize(20, 10);
  EXPECT_EQ(model.GetFontSize(), (ColorEditFontSize{18, 9})) << "height 30 in the file wins";
  model.SetTextSize(50, 50);
  EXPECT_EQ(model.GetFontSize(), (ColorEditFontSize{50, 50}));
}

// The cap overwrites the stored size: 20x9 becomes 15x6 for 8 slots on station 2. The call for
// station 3 caps nothing by itself, and it does not bring 20x9 back either.
TEST_F(ColorEditSettings, CapStaysForGood) {
  WriteSettings("");
  ColorEditModel model;
  model.CapFontSize(8, 2);
  EXPECT_EQ(model.GetFontSize(), (ColorEditFontSize{15, 6}));
  model.CapFontSize(8, 3);
  EXPECT_EQ(model.GetFontSize(), (ColorEditFontSize{15, 6}));
}

TEST_F(ColorEditSettings, TextColoursAndOutcomeStrings) {
  WriteSettings("");
  ColorEditModel model;
  model.SetText("3");
  model.AppendPiece("Testing");
  EXPECT_EQ(model.GetText(), "3*Testing");
  model.SetText("3*0x401   ");
  model.AppendPiece("note");
  EXPECT_EQ(model.GetText(), "3*0x401*note") << "trailing blanks go before the new piece";

  model.SetStatusColors(0x000000, 0x00FFFF);
  EXPECT_EQ(model.GetStatusTextColor(), 0x000000u);
  EXPECT_EQ(model.GetStatusBackColor(), 0x00FFFFu);

  model.SetStateText("Error");
  model.SetErrorCodeText("I_x01");
  model.SetErrorMessageText("Access key failed");
  EXPECT_EQ(model.GetStateText(), "Error");
  EXPECT_EQ(model.GetErrorCodeText(), "I_x01");
  EXPECT_EQ(model.GetErrorMessageText(), "Access key failed");

  // The snapshot must agree with the single getters. Its font size is still the one from
  // construction, as nothing in this test changes it.
  const auto snap = model.GetSnapshot();
  EXPECT_EQ(snap.text, "3*0x401*note");
  EXPECT_EQ(snap.statusBackColor, 0x00FFFFu);
  EXPECT_EQ(snap.fontSize, (ColorEditFontSize{20, 9}));
}

TEST_F(ColorEditSettings, ObserverToldOfPaintedChangesOnly) {
  WriteSettings("ColorEditTextH=0\r\nColorEditTextW=5\r\n");
  ColorEditModel model;
  int calls = 0;
  // Counts one call for each of the five steps below, Invalidate included although it changes no
  // value. SetTextSize(18, 9) counts because height 0 and width 5 in the file let the request
  // through.
  model.SetObserver([&] { ++calls; });
  model.SetText("a");
  model.AppendPiece("b");
  model.SetStatusColors(1, 2);
  model.SetTextSize(18, 9);
  model.Invalidate();
  EXPECT_EQ(calls, 5);
  model.SetStateText("Pass");  // not painted: no repaint
  model.SetErrorCodeText("");
  model.SetErrorMessageText("");
  EXPECT_EQ(calls, 5);

  WriteSettings("ColorEditTextH=30\r\n");
  model.SetTextSize(18, 9);  // refused: nothing changed
  EXPECT_EQ(calls, 5);

  // An empty function takes the observer off; the text still changes, but nobody is told.
  model.SetObserver({});
  model.SetText("c");
  EXPECT_EQ(calls, 5);
}

// Removing the observer waits for a call in flight: after SetObserver returns the
// old observer (and whatever it points at) may be destroyed.
TEST_F(ColorEditSettings, RemovingObserverWaitsForRunningCall) {
  WriteSettings("");
  ColorEditModel model;
  std::mutex m;
  std::condition_variable cv;
  bool entered = false;
  bool release = false;
  // Atomic because the remover reads it without holding m; entered and release are guarded by m.
  std::atomic<bool> finished{false};
  // Holds the writer inside the observer until release is set. Setting finished is the last step,
  // so the remover can tell whether the call had ended when SetObserver returned.
  model.SetObserver([&] {
    std::unique_lock lock(m);
    entered = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    finished = true;
  });
  std::thread writer([&] { model.SetText("x"); });
  {
    // The remover may start only when the call is under way. Were the observer taken off before
    // that, it would not run, finished would stay false and the check would fail.
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return entered; });
  }
  std::thread remover([&] {
    model.SetObserver({});
    EXPECT_TRUE(finished.load());
  });
  // Gives the remover time to reach SetObserver while the call is still held. If it starts later
  // than that, the test still passes, as the call has then simply ended first.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  writer.join();
  remover.join();
}

// Many writers and one reader: every read is a whole value some writer wrote.
// A stop marks the slots still under test: only a text that still ends in
// "Testing" changes; a verdict written before is left alone.
TEST_F(ColorEditSettings, ReplaceTextEndChangesOnlyTheTextStillShowingIt) {
  WriteSettings("");
  // Only the ending is exchanged, so "3*Testing" keeps its "3*". The return value tells whether
  // anything was replaced.
  const struct {
    const char* shown;
    bool replaced;
    const char* after;
  } cases[] = {
      {"Testing", true, "Stopping"},
      {"3*Testing", true, "3*Stopping"},
      {"3*0xB00", false, "3*0xB00"},
      {"Pass", false, "Pass"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    ColorEditModel model;
    model.SetText(c.shown);
    EXPECT_EQ(model.ReplaceTextEnd("Testing", "Stopping"), c.replaced);
    EXPECT_EQ(model.GetText(), c.after);
  }
}

TEST_F(ColorEditSettings, ConcurrentWritersNeverTearValues) {
  WriteSettings("");
  ColorEditModel model;
  std::atomic<int> notified{0};
  model.SetObserver([&] { notified.fetch_add(1, std::memory_order_relaxed); });
  constexpr int kThreads = 32;
  constexpr int kRounds = 300;
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    while (!stop) {
      const auto snap = model.GetSnapshot();
      // The reader may run before the first write, and front() must not be called on an empty
      // string.
      if (!snap.text.empty()) {
        const std::string expected(snap.text.size(), snap.text.front());
        // A failed ASSERT returns from this lambda only: the reader ends, while the writers go on
        // and are joined as usual.
        ASSERT_EQ(snap.text, expected);
      }
      const std::string code = model.GetErrorCodeText();
      if (!code.empty()) { ASSERT_EQ(code, std::string(code.size(), code.front())); }
    }
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      // One letter repeated, so a read that mixed two letters would differ from its own first
      // letter repeated. Lengths differ as well, from 64 for thread 0 to 64 + 31 * 8 = 312 for
      // thread 31, so the strings change size as they are overwritten.
      const std::string value(64 + t * 8, static_cast<char>('A' + t % 26));
      for (int i = 0; i < kRounds; ++i) {
        model.SetText(value);
        model.SetErrorCodeText(value);
        model.SetStatusColors(static_cast<plat::ColorRef>(t), static_cast<plat::ColorRef>(i));
      }
    });
  }
  for (auto& w : writers) w.join();
  // Set after the writers are joined, so that the reader can overlap all of the writing. The
  // reader is joined before the model it refers to goes out of scope.
  stop = true;
  reader.join();
  // SetText and SetStatusColors notify and SetErrorCodeText does not, which makes 32 * 300 * 2 =
  // 19200 calls. None may be lost or merged when writers collide.
  EXPECT_EQ(notified.load(), kThreads * kRounds * 2);
}

}  // namespace
