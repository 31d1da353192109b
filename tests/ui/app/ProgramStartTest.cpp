// The program's start before its window: every refusal reaches the operator in a
// box (an operator who starts it from the desktop reads no standard error), the
// program ends with status 2, and the folder it was started in is left as it was.
#include "ui/app/ProgramStart.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/FolderRunLock.h"
#include "platform/MessageBox.h"
#include "platform/TransportRegistry.h"
#include "sim/LineState.h"
#include "sim/SimTransportFactory.h"
#include "support/RecordingMessageSink.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Every entry below `folder` with its size: what "left as it was" compares.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> entries;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const bool file = it->is_regular_file(ec);
    entries.push_back(fs::relative(it->path(), folder).string() + (file ? " " + std::to_string(it->file_size()) : "/"));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

app::LineStartFailure SimLineFailure() { return {sim::SimLineError(), sim::SavedLineRefused()}; }

class ProgramStartTest : public ::testing::Test {
 protected:
  ProgramStartTest() : transport_("FERRO_TRANSPORT", "sim"), scenario_("FERRO_SIMSCENARIO", "") {
    sim::RegisterSimTransport();
    before_ = plat::SwapTransport(nullptr);
  }
  ~ProgramStartTest() override {
    plat::ProgramFolderLock().Release();
    plat::SwapTransport(before_);
  }
  static void ToolSettings(const testsupport::TempDir& folder,
                           const std::string& name = "Configuration/System/MPToolSetting.ini") {
    folder.write(name, "[General Info]\r\nTestStation=MP\r\nQX_U2A=0\r\n");
  }

  testsupport::ScopedEnv transport_, scenario_;
  testsupport::ScopedMessageSink sink_;
  std::shared_ptr<plat::IDeviceTransport> before_;
};

// Each refusal: the box says why (an error box captioned by the program), the
// status is 2, and nothing is written in the folder, a lock file that was not
// there among it.
TEST_F(ProgramStartTest, EveryRefusalIsSaidInABoxAndLeavesTheFolderAsItWas) {
  struct Case {
    const char* what;
    std::function<void(const testsupport::TempDir&)> arrange;
    std::function<std::string(const testsupport::TempDir&)> expected;  // a part of the box's text
  };
  plat::FolderRunLock runner;
  const std::vector<Case> cases = {
      {"a folder with no tool settings (a home folder)",
       [](const testsupport::TempDir& dir) { dir.write("Documents/letter.txt", "dear"); },
       [](const testsupport::TempDir& dir) { return dir.path() + " is not a tool folder"; }},
      {"a tool folder a runner works on",
       [&runner](const testsupport::TempDir& dir) {
         ToolSettings(dir);
         std::string refusal;
         ASSERT_TRUE(runner.Take(dir.path(), "ferrodan-line", refusal)) << refusal;
       },
       [](const testsupport::TempDir&) {
         return "is in use by pid " + std::to_string(::getpid()) + " (ferrodan-line)";
       }},
      {"a tool folder whose run lock is no plain file",
       [](const testsupport::TempDir& dir) {
         ToolSettings(dir);
         fs::create_directory(dir.file(plat::kRunLockFileName));
       },
       [](const testsupport::TempDir& dir) {
         return dir.file(plat::kRunLockFileName) + " is a folder, not a plain file";
       }},
      // A folder a run went through, with its (empty) lock file.
      {"a tool folder whose saved drives do not fit the line",
       [](const testsupport::TempDir& dir) {
         ToolSettings(dir);
         dir.write(plat::kRunLockFileName, "");
         dir.write(sim::kLineStateFileName, "no saved line at all");
       },
       [](const testsupport::TempDir&) { return "the device transport \"sim\" could not be started: "; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    testsupport::ScopedCurrentDir cwd(dir.path());
    sink_->Clear();
    c.arrange(dir);
    const std::vector<std::string> listing = Listing(dir.path());
    EXPECT_EQ(app::PrepareProgramStart(SimLineFailure), app::kStartRefused);
    ASSERT_EQ(sink_->Count(), 1u);
    const testsupport::ShownMessage box = sink_->Shown().front();
    EXPECT_NE(box.text.find(c.expected(dir)), std::string::npos) << box.text;
    EXPECT_EQ(box.caption, app::kProgramCaption);
    EXPECT_EQ(box.buttons, plat::MB_OK | plat::MB_ICONERROR);
    EXPECT_EQ(Listing(dir.path()), listing);
    EXPECT_FALSE(plat::ProgramFolderLock().Held()) << "a refused program still holds the folder";
    runner.Release();
  }
}

// A tool folder (its settings found without regard to case) passes the checks; a
// transport that cannot start is said in a box and the window still opens.
TEST_F(ProgramStartTest, ATransportThatCannotStartIsSaidAndTheWindowOpens) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  ToolSettings(dir, "configuration/system/mptoolsetting.ini");
  EXPECT_EQ(app::NotToolFolderReason(dir.path()), "");
  testsupport::ScopedEnv transport("FERRO_TRANSPORT", "nosuch");
  EXPECT_EQ(app::PrepareProgramStart(SimLineFailure), 0);
  ASSERT_EQ(sink_->Count(), 1u);
  EXPECT_NE(sink_->Shown().front().text.find("the device transport \"nosuch\" could not be started"),
            std::string::npos);
  EXPECT_EQ(sink_->Shown().front().buttons, plat::MB_OK | plat::MB_ICONWARNING);
}

}  // namespace
