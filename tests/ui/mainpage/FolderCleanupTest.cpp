// Emptying the temporary folder before a run: removal of the whole tree, the walk
// that stops at a file it cannot delete, and the blanking fallback.
#include "run/FolderCleanup.h"

#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "ui/mainpage/MainPageFixture.h"

using namespace runstart;
namespace fs = std::filesystem;

namespace {

// Runs the folder removal and the blanking fallback on real files in the scratch tool folder, then
// looks at what is left on disk. The tests name the folder in its ".\" form for the calls and by
// relative host path for the checks. ReadOnly sets up records without write permission, and Bytes
// returns content that can be compared with a run of zeros.
class FolderCleanupTest : public mainpagetest::MainPageFixture {
 protected:
  void ReadOnly(const std::string& relative) { ::chmod(Host(relative).c_str(), 0444); }
  std::vector<char> Bytes(const std::string& relative) {
    const std::string text = ReadFile(relative);
    return std::vector<char>(text.begin(), text.end());
  }
};

TEST_F(FolderCleanupTest, TreeWithReadOnlyFileAndSubFolderIsRemoved) {
  WriteFile("Configuration/Temp/#1.bin", "record");
  WriteFile("Configuration/Temp/#2.bin", "record");
  WriteFile("Configuration/Temp/old/deeper/x.txt", "x");
  ReadOnly("Configuration/Temp/#1.bin");
  EXPECT_EQ(DeleteFolderTree(".\\Configuration\\Temp"), 1);
  EXPECT_FALSE(Exists("Configuration/Temp"));
  // The fixture made this sibling folder, so its survival shows that removal stays inside the
  // named folder.
  EXPECT_TRUE(Exists("Configuration/System"));
}

TEST_F(FolderCleanupTest, MissingFolderGivesZeroAndBlankingDoesNothing) {
  EXPECT_EQ(DeleteFolderTree(".\\Configuration\\Temp"), 0);
  BlankBinFiles(".\\Configuration\\Temp");
  EXPECT_FALSE(Exists("Configuration/Temp"));
}

TEST_F(FolderCleanupTest, FileThatStaysEndsTheWalkAndBlankingClearsTheRecords) {
  WriteFile("Configuration/Temp/#1.bin", "one");
  WriteFile("Configuration/Temp/#2.bin", "two");  // held elsewhere
  WriteFile("Configuration/Temp/#3.bin", "three");
  WriteFile("Configuration/Temp/notes.txt", "keep");
  ReadOnly("Configuration/Temp/#3.bin");
  const std::string held = Host("Configuration/Temp/#2.bin");
  // Returning false for the held path stands for a failed delete. The comparison is on the full
  // host path, so the walk must pass paths in that same form.
  auto remover = [&](const std::string& path) { return path != held && fs::remove(path); };
  EXPECT_EQ(DeleteFolderTree(".\\Configuration\\Temp", remover), 0);
  EXPECT_FALSE(Exists("Configuration/Temp/#1.bin"));
  EXPECT_TRUE(Exists("Configuration/Temp/#2.bin"));
  EXPECT_TRUE(Exists("Configuration/Temp/#3.bin")) << "entries after the held file are not reached";
  EXPECT_TRUE(Exists("Configuration/Temp/notes.txt"));

  // Blanking works on what the stopped walk left behind, so it must come second.
  BlankBinFiles(".\\Configuration\\Temp");
  // The expected size is fixed, whatever the record held before: "two" and "three" both end as
  // kBlankRecordSize zero bytes.
  const std::vector<char> zeros(kBlankRecordSize, 0);
  EXPECT_EQ(Bytes("Configuration/Temp/#2.bin"), zeros);
  EXPECT_EQ(Bytes("Configuration/Temp/#3.bin"), zeros) << "a read-only record is blanked too";
  EXPECT_EQ(ReadFile("Configuration/Temp/notes.txt"), "keep");
}

}  // namespace
