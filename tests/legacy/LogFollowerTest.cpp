/*
 * Checks the follower that turns a growing log file into updates for a list. Each test changes the
 * file on disk, polls once and compares the list built from all updates so far, so a wrong update
 * shows up as a lost, doubled or stale line. The cases cover growth, a half-written last line, a
 * file cut shorter, a file replaced by another and a file that disappears and returns. The
 * follower remembers what it has read between polls, so the order of writes and polls is part of
 * each test.
 */
#include "legacy/LogFollower.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

using legacy::LogFollower;
using legacy::LogUpdate;
using Lines = std::vector<std::string>;

// The list a viewer shows, fed by a follower's updates.
class ShownList {
 public:
  // The order matters: clearing comes first, then the unfinished last line goes, then the new
  // lines are added. Dropping after adding would remove a new line instead of the old partial one.
  void Apply(const LogUpdate& u) {
    if (u.clear) lines.clear();
    if (u.dropLast && !lines.empty()) lines.pop_back();
    lines.insert(lines.end(), u.add.begin(), u.add.end());
  }
  Lines lines;
};

class LogFollowerTest : public ::testing::Test {
 protected:
  // Binary mode keeps \r\n as written, and the stream closes on return, so the text is in the file
  // before the next poll.
  void Append(const std::string& text) {
    std::ofstream out(path_, std::ios::binary | std::ios::app);
    out << text;
  }
  void Rewrite(const std::string& text) {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out << text;
  }
  LogUpdate Poll() {
    LogUpdate u = follower_.Poll();
    shown_.Apply(u);
    return u;
  }

  testsupport::TempDir dir_;
  // Members are built in the order they are declared, so the folder must stay above the path and
  // the path above the follower that takes it.
  std::string path_ = dir_.file("1_Report.txt");
  LogFollower follower_{path_};
  ShownList shown_;
};

TEST_F(LogFollowerTest, GrowingFileAppendsOnlyTheNewLines) {
  EXPECT_TRUE(Poll().Empty()) << "no file yet";
  Append("START\r\n   Power On \r\n");
  // Blanks at the end of a line are cut, while the indent in front is kept.
  EXPECT_EQ(Poll().add, (Lines{"START", "   Power On"}));
  EXPECT_TRUE(Poll().Empty()) << "nothing changed";
  Append("[ Success ] Power On \r\n");
  const LogUpdate u = Poll();
  EXPECT_FALSE(u.clear);
  EXPECT_EQ(u.add, (Lines{"[ Success ] Power On"}));
  EXPECT_EQ(shown_.lines, (Lines{"START", "   Power On", "[ Success ] Power On"}));
}

TEST_F(LogFollowerTest, EmptyLinesCountLikeAnyOther) {
  Append("one\r\n\r\ntwo\r\n");
  Poll();
  // This text starts with an empty line and ends with another, so empty lines are tested at both
  // edges of a poll, where they are easily lost.
  Append("\r\nthree\r\n\r\n");
  Poll();
  Append("four\r\n");
  Poll();
  EXPECT_EQ(shown_.lines, (Lines{"one", "", "two", "", "three", "", "four"}));
}

TEST_F(LogFollowerTest, LineStillBeingWrittenIsReplacedWhenComplete) {
  // "half" has no line end yet but is shown at once. The next poll drops it and adds "half a
  // line", so the list does not grow.
  Append("done\r\nhalf");
  Poll();
  EXPECT_EQ(shown_.lines, (Lines{"done", "half"}));
  Append(" a line");
  Poll();
  EXPECT_EQ(shown_.lines, (Lines{"done", "half a line"}));
  Append("\r\nnext\r\n");
  Poll();
  EXPECT_EQ(shown_.lines, (Lines{"done", "half a line", "next"}));
}

TEST_F(LogFollowerTest, ShorterFileIsShownAgainFromItsStart) {
  Append("a\r\nb\r\nc\r\nd\r\n");
  Poll();
  // The file shrinks from 12 bytes to 3, which is how the follower can tell that its old position
  // no longer fits.
  Rewrite("x\r\n");
  const LogUpdate u = Poll();
  EXPECT_TRUE(u.clear);
  EXPECT_EQ(shown_.lines, (Lines{"x"})) << "reloaded at once";
  Append("y\r\n");
  Poll();
  EXPECT_EQ(shown_.lines, (Lines{"x", "y"}));

  // An empty file still has to clear the list, even though there is no line to add.
  Rewrite("");
  EXPECT_TRUE(Poll().clear);
  EXPECT_TRUE(shown_.lines.empty());
  Append("z\r\n");
  Poll();
  EXPECT_EQ(shown_.lines, (Lines{"z"}));
}

TEST_F(LogFollowerTest, FileReplacedByAnotherStartsOver) {
  Append("old 1\r\nold 2\r\n");
  Poll();
  // A new file renamed over the old one, longer than it.
  const std::string other = dir_.file("new.txt");
  // The new file has 21 bytes and the old one 14, so its size looks like plain growth and the
  // change must be noticed in another way. The temporary stream closes at the end of this
  // statement, before the rename.
  std::ofstream(other, std::ios::binary) << "new 1\r\nnew 2\r\nnew 3\r\n";
  std::filesystem::rename(other, path_);
  EXPECT_TRUE(Poll().clear);
  EXPECT_EQ(shown_.lines, (Lines{"new 1", "new 2", "new 3"}));

  // Gone: the list stays; back again: from its start.
  std::filesystem::remove(path_);
  EXPECT_TRUE(Poll().Empty());
  EXPECT_EQ(shown_.lines.size(), 3u);
  Append("again\r\n");
  Poll();
  EXPECT_EQ(shown_.lines, (Lines{"again"}));
}

}  // namespace
