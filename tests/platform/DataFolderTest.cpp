// The data folder: the platform setting, else the installed share folder beside the
// program, else the source tree's data/ of a build-tree program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/DataFolder.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

TEST(DataFolderTest, SettingThenInstalledShareThenTheBuildsDataFolder) {
  testsupport::TempDir dir;
  fs::create_directories(dir.file("prefix/bin"));
  fs::create_directories(dir.file("prefix/share/ferrodan/scenarios"));
  fs::create_directories(dir.file("build/src"));
  fs::create_directories(dir.file("source/data"));
  const std::string installedBin = dir.file("prefix/bin");
  const std::string buildBin = dir.file("build/src");
  const std::string sourceData = dir.file("source/data");

  struct Case {
    const char* what;
    std::string setting, program, build, expected;
  } cases[] = {
      {"the setting wins", "/elsewhere/data", installedBin, sourceData, "/elsewhere/data"},
      {"an installed program", "", installedBin, sourceData, dir.file("prefix/share/ferrodan")},
      {"a build-tree program", "", buildBin, sourceData, sourceData},
      {"an installed program of a build whose sources are gone", "", installedBin, dir.file("gone"),
       dir.file("prefix/share/ferrodan")},
      {"nothing there", "", buildBin, dir.file("gone"), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::ChooseDataFolder(c.setting, c.program, c.build), c.expected) << c.what;
  }
}

// The test programs run from the build tree, wherever it lies: they find the
// source tree's data/, and the platform setting moves it.
TEST(DataFolderTest, BuildTreeProgramsReadTheSourceData) {
  EXPECT_EQ(fs::path(plat::DataFolder()), fs::path(FERRO_SOURCE_DIR) / "data");
  testsupport::ScopedEnv moved("FERRO_DATAFOLDER", "/srv/line-data");
  EXPECT_EQ(plat::DataFolder(), "/srv/line-data");
}

}  // namespace
