// A message about a file names the file as it lies on this PC: whatever text the
// code keeps for it (a drive letter, ".\" and "\" separators, a host folder with
// "\" parts added), the path in the message is the host path of the file that was
// written, with "/" separators only.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/MPEngine.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "support/TempDir.h"

namespace {

// The path between "file-" and " Failed" of a record write message.
std::string NamedPath(const std::string& message) {
  const size_t from = message.find("file-");
  const size_t to = message.find(" Failed");
  if (from == std::string::npos || to == std::string::npos || to < from) return {};
  return message.substr(from + 5, to - from - 5);
}

TEST(MessagePathTest, RecordWriteMessagesNameTheFileWritten) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  const std::string host = dir.path();
  const struct {
    const char* name;
    std::string path;  // as the code keeps it
  } cases[] = {
      {"the tool drive's root", "C:\\SATA_Setting.ini"},
      {"below the tool folder", ".\\Configuration\\System\\MPToolSetting.ini"},
      {"bare relative", "param.ini"},
      {"a host folder with system parts", host + "\\A1_LINE3\\MP\\Total_Init.log"},
      {"a folder and back", ".\\A1_LINE3\\..\\Logs\\_Summary.log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::create_directories(std::filesystem::path(plat::ToHostPath(c.path)).parent_path());
    ASSERT_TRUE(plat::WritePrivateProfileString("S", "K", "1", c.path.c_str()));
    const std::string named = NamedPath(CMPEngine::RecordWriteMessage("total log", c.path));
    EXPECT_EQ(named.find('\\'), std::string::npos) << named;
    EXPECT_EQ(named.rfind('/', 0), 0u) << named;
    EXPECT_TRUE(std::filesystem::is_regular_file(named)) << named << " is not the file written";
  }
  // No file named: nothing to show, not the current folder.
  EXPECT_EQ(plat::ShownPath(""), "");
}

}  // namespace
