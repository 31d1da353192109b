// The Test Message dialog's live report list and the split of its error message.
#include "ui/mainpage/ReportFollow.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ui/mainpage/MainPageFixture.h"

using namespace mainpage;

namespace {

using Lines = std::vector<std::string>;

// Blank lines are dropped and line ends trimmed, while leading blanks stay. A line is cut at 254
// characters: 250 times 'a' plus "bcde" fill the first entry and "fgh" goes on in the next.
TEST(ReportFollow, ListedLines) {
  const std::string longLine = std::string(250, 'a') + "bcdefgh";
  EXPECT_EQ(
      ReportListLines("[12-01-02 03:04:05]   START \r\n"
                      "\r\n"
                      "   \t \r\n"
                      "  indented\t\n" +
                      longLine + "\n" + "last without end  "),
      (Lines{"[12-01-02 03:04:05]   START", "  indented", std::string(250, 'a') + "bcde", "fgh", "last without end"}));
  EXPECT_TRUE(ReportListLines("").empty());
  EXPECT_TRUE(ReportListLines("\r\n\n  \n").empty());
}

// The second value is the number of lines already listed. With three in the report, 2 adds "c", 3
// adds nothing and 4 asks for a clear.
TEST(ReportFollow, ChangeOfTheShownList) {
  const Lines three{"a", "b", "c"};
  struct Case {
    size_t shown;
    bool clear;
    Lines add;
  } cases[] = {
      {0, false, {"a", "b", "c"}},
      {2, false, {"c"}},
      {3, false, {}},
      {4, true, {}},  // shorter than what is shown: emptied, nothing added yet
  };
  for (const Case& c : cases) {
    const ReportListChange change = FollowReport(three, c.shown);
    EXPECT_EQ(change.clear, c.clear) << c.shown;
    EXPECT_EQ(change.add, c.add) << c.shown;
  }
}

// The head takes 40 characters and the tail the rest, uncut: 83 characters split into 40 and 43.
TEST(ReportFollow, MessageHeadAndTail) {
  const std::string forty(40, 'm');
  struct Case {
    std::string message, head, tail;
  } cases[] = {
      {"", "", ""},
      {forty, forty, ""},
      {forty + "X", forty, "X"},
      {forty + forty + "end", forty, forty + "end"},
  };
  for (const Case& c : cases) {
    const MessageSplit split = SplitErrorMessage(c.message);
    EXPECT_EQ(split.head, c.head) << c.message;
    EXPECT_EQ(split.tail, c.tail) << c.message;
  }
}

class ReportFollowerFile : public mainpagetest::MainPageFixture {
 protected:
  // Rewrites the report and moves its write time on, as a later write would.
  void Rewrite(const std::string& text) {
    WriteFile("report.txt", text);
    // A full second, so that two quick writes differ in time even on a file system with coarse
    // time stamps.
    stamp_ += std::chrono::seconds(1);
    std::filesystem::last_write_time(Host("report.txt"), stamp_);
  }
  std::filesystem::file_time_type stamp_ = std::filesystem::file_time_type::clock::now();
};

TEST_F(ReportFollowerFile, FollowsAppendsShrinksAndReturns) {
  ReportFollower follower(".\\report.txt");
  EXPECT_TRUE(follower.Poll().Empty());  // no file yet: nothing, and it keeps looking

  Rewrite("one\r\n\r\ntwo\r\n");
  ReportListChange change = follower.Poll();
  EXPECT_FALSE(change.clear);
  // The blank line between them is not listed, so the follower has two lines shown, not three.
  EXPECT_EQ(change.add, (Lines{"one", "two"}));
  EXPECT_TRUE(follower.Poll().Empty());  // unchanged file

  Rewrite("one\r\n\r\ntwo\r\n\r\nthree\r\n");
  EXPECT_EQ(follower.Poll().add, Lines{"three"});

  Rewrite("new\r\n");  // rewritten shorter: the list empties ...
  // Three lines are shown and the report now has one, which is the shrink that triggers the clear.
  change = follower.Poll();
  EXPECT_TRUE(change.clear);
  EXPECT_TRUE(change.add.empty());
  EXPECT_EQ(follower.Shown(), 0u);
  EXPECT_TRUE(follower.Poll().Empty());  // ... and stays empty until the file changes
  Rewrite("new\r\nnext\r\n");
  // The count is back at 0, so "new" is listed here too, having been left out when the list was
  // emptied.
  EXPECT_EQ(follower.Poll().add, (Lines{"new", "next"}));
}

TEST_F(ReportFollowerFile, SameTimeButLongerIsAChange) {
  ReportFollower follower(".\\report.txt");
  Rewrite("a\n");
  EXPECT_EQ(follower.Poll().add, Lines{"a"});
  // Written without Rewrite, which would move the stamp; the time is then set to its old value,
  // leaving the length as the difference the follower can notice.
  WriteFile("report.txt", "a\nb\n");
  std::filesystem::last_write_time(Host("report.txt"), stamp_);
  EXPECT_EQ(follower.Poll().add, Lines{"b"});
}

}  // namespace
