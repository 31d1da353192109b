#include "device/FolderHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/Paths.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

class FolderHelpersTest : public ::testing::Test {
 protected:
  bool IsFolder(const std::string& relative) const { return fs::is_directory(fs::path(dir_.path()) / relative); }

  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
};

TEST_F(FolderHelpersTest, CreatesEveryMissingLevelHoweverDeep) {
  const struct {
    const char* path;
    const char* deepest;  // host form, relative to the tool folder
  } cases[] = {
      {".\\one", "one"},
      {".\\a\\b\\c\\d\\e", "a/b/c/d/e"},                                     // five missing levels
      {".\\f\\g\\h\\i\\j\\k", "f/g/h/i/j/k"},                                // six
      {".\\l\\m\\n\\o\\p\\q\\r\\s\\t\\u\\v\\w", "l/m/n/o/p/q/r/s/t/u/v/w"},  // twelve
      {".\\trail\\ing\\", "trail/ing"},                                      // trailing separator
      {"plain\\relative", "plain/relative"},
      {".\\a\\b\\c\\d\\e\\more", "a/b/c/d/e/more"},  // below existing levels
      {".\\Configuration\\Temp\\", "Configuration/Temp"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MakeDirectoryPath(c.path), 1) << c.path;
    EXPECT_TRUE(IsFolder(c.deepest)) << c.path;
  }
  // A host folder (the program folder) with system-form levels appended.
  EXPECT_EQ(MakeDirectoryPath(dir_.path() + "\\program\\Configuration\\Temp\\"), 1);
  EXPECT_TRUE(IsFolder("program/Configuration/Temp"));
  EXPECT_EQ(MakeDirectoryPath(dir_.path() + "\\host\\form"), 1);
  EXPECT_TRUE(IsFolder("host/form"));
}

TEST_F(FolderHelpersTest, ExistingPathSucceedsAndKeepsContents) {
  dir_.write("keep/inner/file.txt", "data");
  EXPECT_EQ(MakeDirectoryPath(".\\keep\\inner"), 1);
  EXPECT_EQ(MakeDirectoryPath(".\\keep\\inner\\"), 1);
  EXPECT_EQ(MakeDirectoryPath(".\\"), 1);
  EXPECT_EQ(dir_.read("keep/inner/file.txt"), "data");
}

TEST_F(FolderHelpersTest, FailsWhenAFileBlocksThePath) {
  dir_.write("blocker", "x");
  EXPECT_EQ(MakeDirectoryPath(".\\blocker"), 0);
  EXPECT_EQ(MakeDirectoryPath(".\\blocker\\below\\deeper"), 0);
  EXPECT_FALSE(IsFolder("blocker/below"));

  dir_.write("mid/file", "x");
  EXPECT_EQ(MakeDirectoryPath(".\\mid\\file\\sub"), 0);
  EXPECT_EQ(MakeDirectoryPath(""), 0);
}

// Slot threads create their log folders at the same moment; a level that another
// thread created in between is not a failure.
TEST_F(FolderHelpersTest, ConcurrentCallersAllSucceed) {
  std::vector<std::thread> threads;
  std::vector<int> results(16, -1);
  for (size_t t = 0; t < results.size(); ++t) {
    threads.emplace_back([t, &results] {
      results[t] = MakeDirectoryPath(".\\Logs\\03_RDTResult\\D_Reports\\Slot" + std::to_string(t % 4));
    });
  }
  for (auto& thread : threads) thread.join();
  for (size_t t = 0; t < results.size(); ++t) {
    EXPECT_EQ(results[t], 1) << "thread " << t;
    EXPECT_TRUE(IsFolder("Logs/03_RDTResult/D_Reports/Slot" + std::to_string(t % 4)));
  }
}

// The drive's root folder itself may not exist yet on a fresh machine.
TEST_F(FolderHelpersTest, DriveLetterPathsLandUnderTheDriveRoot) {
  plat::SetDriveRoot('D', dir_.file("root_of_d"));
  EXPECT_EQ(MakeDirectoryPath("D:\\MP_SSD_NODE\\Logs\\Deep"), 1);
  EXPECT_TRUE(IsFolder("root_of_d/MP_SSD_NODE/Logs/Deep"));
  EXPECT_EQ(MakeDirectoryPath("d:\\MP_SSD_NODE\\Logs\\Deep\\"), 1);
  plat::ResetPathConfig();
}

TEST_F(FolderHelpersTest, DirectorySizeCountsTheWholeTree) {
  dir_.write("tree/a.bin", std::string(100, 'a'));
  dir_.write("tree/sub/b.bin", std::string(2000, 'b'));
  dir_.write("tree/sub/deeper/c.bin", std::string(30000, 'c'));
  dir_.write("tree/empty.bin", "");
  fs::create_directories(fs::path(dir_.path()) / "tree/emptyfolder");
  fs::create_directories(fs::path(dir_.path()) / "nothing");

  EXPECT_EQ(GetDirectorySize(".\\tree"), 32100u);
  EXPECT_EQ(GetDirectorySize(".\\tree\\sub"), 32000u);
  EXPECT_EQ(GetDirectorySize(".\\nothing"), 0u);
  EXPECT_EQ(GetDirectorySize(".\\missing"), 0u);
}

// Folders of burn-in logs and images grow past 4 GiB; the size must not wrap.
TEST_F(FolderHelpersTest, DirectorySizeIsSixtyFourBit) {
  fs::create_directories(fs::path(dir_.path()) / "big");
  const uint64_t big = (5ull << 30) + 7;  // sparse: no disk space is used
  { std::ofstream out(fs::path(dir_.path()) / "big/huge.bin", std::ios::binary); }
  fs::resize_file(fs::path(dir_.path()) / "big/huge.bin", big);
  dir_.write("big/small.bin", "123");
  EXPECT_EQ(GetDirectorySize(".\\big"), big + 3);
}

}  // namespace
