// File operations on system path texts.
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>

#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/PlatformFixture.h"

using namespace plat;

namespace {

using FilesTest = PlatformTest;

TEST_F(FilesTest, AppendNeedsAnExistingFile) {
  // Appending to a missing file fails and must not leave an empty file behind, which the next
  // check shows.
  EXPECT_FALSE(AppendToFile(".\\log.txt", "x"));
  EXPECT_FALSE(FileExists(".\\log.txt"));
  dir.write("Log.txt", "a\r\n");
  EXPECT_TRUE(AppendToFile(".\\LOG.TXT", "b\r\n"));
  // The explicit length keeps the zero byte in the text. The file then holds 3 + 3 + 3 = 9 bytes,
  // and a writer that stopped at the zero would leave 7.
  EXPECT_TRUE(AppendToFile(".\\log.txt", std::string("c\0d", 3)));
  EXPECT_EQ(dir.read("Log.txt"), std::string("a\r\nb\r\nc\0d", 9));
}

TEST_F(FilesTest, WriteNewFileCreatesOrTruncates) {
  EXPECT_TRUE(WriteNewFile(".\\New.txt", "long old content"));
  // The new text is shorter than the old, so a write without truncation would leave the old tail.
  // The other spelling must reach New.txt, not create a second file.
  EXPECT_TRUE(WriteNewFile(".\\new.TXT", "short"));
  EXPECT_EQ(dir.read("New.txt"), "short");
  EXPECT_FALSE(WriteNewFile(".\\NoFolder\\x.txt", "x"));
}

TEST_F(FilesTest, WriteFileAtomicReplacesWholeAndLeavesNoTemporary) {
  dir.write("Result.csv", "old");
  EXPECT_TRUE(WriteFileAtomic(".\\result.csv", "new content"));
  EXPECT_EQ(dir.read("Result.csv"), "new content");
  EXPECT_TRUE(WriteFileAtomic(".\\Other.bin", std::string(100000, 'z')));
  EXPECT_EQ(FileSize(".\\Other.bin"), 100000u);
  EXPECT_FALSE(WriteFileAtomic(".\\NoFolder\\x.bin", "x"));
  // The whole folder is listed, so a temporary left by the two good writes or the failed one would
  // show up. Result.csv also keeps its own spelling although it was written as result.csv.
  std::vector<std::string> all;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) all.push_back(e.path().filename());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(all, (std::vector<std::string>{"Other.bin", "Result.csv"}));
}

TEST_F(FilesTest, ReadWholeFileHonoursTheCap) {
  // 3 + 997 = 1000 bytes, so the cap of 1000 below just fits and 999 is one too few. A file over
  // the cap gives no result at all, not a shortened one.
  dir.write("Image.bin", std::string("\x01\x00\xFF", 3) + std::string(997, 'q'));
  auto whole = ReadWholeFile(".\\image.bin", 1000);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->size(), 1000u);
  EXPECT_EQ((*whole)[1], 0x00);
  // Holds only if the bytes are unsigned; a signed char would compare as -1.
  EXPECT_EQ((*whole)[2], 0xFF);
  EXPECT_FALSE(ReadWholeFile(".\\Image.bin", 999));
  EXPECT_FALSE(ReadWholeFile(".\\Missing.bin"));
  EXPECT_FALSE(ReadTextFile(".")) << "a folder is not a file";
  EXPECT_EQ(ReadTextFile(".\\IMAGE.BIN").value_or("").size(), 1000u);
}

TEST_F(FilesTest, CopyOverwritesButNeverTruncatesItsOwnSource) {
  dir.write("INI_files/Master/param.ini", "[Options]\r\nA=1\r\n");
  // Longer than the 16 bytes copied over it, so a tail left by a missing truncation would be seen.
  dir.write("param.ini", "stale and longer than the master file");
  EXPECT_TRUE(CopyFileOverwrite(".\\INI_files\\Master\\param.ini", ".\\param.ini"));
  EXPECT_EQ(dir.read("param.ini"), "[Options]\r\nA=1\r\n");
  EXPECT_TRUE(CopyFileOverwrite(".\\param.ini", ".\\Copy.ini"));
  EXPECT_EQ(dir.read("Copy.ini"), "[Options]\r\nA=1\r\n");
  // Onto itself, by the same text and by another spelling of it.
  EXPECT_TRUE(CopyFileOverwrite(".\\param.ini", ".\\param.ini"));
  // Opening the target with truncation would empty the source before it was read. A comparison of
  // the path texts would miss this spelling and the absolute path below.
  EXPECT_TRUE(CopyFileOverwrite(".\\param.ini", ".\\PARAM.INI"));
  EXPECT_TRUE(CopyFileOverwrite(".\\param.ini", dir.file("param.ini")));
  EXPECT_EQ(dir.read("param.ini"), "[Options]\r\nA=1\r\n");
  EXPECT_FALSE(CopyFileOverwrite(".\\Missing.ini", ".\\Copy.ini"));
  // The failed copy from a missing source must leave the existing target as it was.
  EXPECT_EQ(dir.read("Copy.ini"), "[Options]\r\nA=1\r\n");
  EXPECT_FALSE(CopyFileOverwrite(".\\param.ini", ".\\NoFolder\\param.ini"));
}

// A copy that keeps every earlier one: the name as given, then "(2)", "(3)", ...
// before the extension; a file under the name is never replaced, not even one a
// copy of the same source made.
TEST_F(FilesTest, CopyUnderAFreeNameNeverReplacesAFile) {
  // The report gets new content before each copy, so the three contents read back show which copy
  // went under which name.
  dir.write("D_Reports/PC_3_Report.txt", "first report");
  dir.write("Fail_Log/keep", "");
  const std::string report = ".\\D_Reports\\PC_3_Report.txt";
  EXPECT_EQ(CopyFileUnderFreeName(report, ".\\Fail_Log\\SN1(fail)_3.txt"), ".\\Fail_Log\\SN1(fail)_3.txt");
  dir.write("D_Reports/PC_3_Report.txt", "second report");
  EXPECT_EQ(CopyFileUnderFreeName(report, ".\\Fail_Log\\SN1(fail)_3.txt"), ".\\Fail_Log\\SN1(fail)_3(2).txt");
  dir.write("D_Reports/PC_3_Report.txt", "third report");
  EXPECT_EQ(CopyFileUnderFreeName(report, ".\\Fail_Log\\SN1(fail)_3.txt"), ".\\Fail_Log\\SN1(fail)_3(3).txt");
  EXPECT_EQ(dir.read("Fail_Log/SN1(fail)_3.txt"), "first report");
  EXPECT_EQ(dir.read("Fail_Log/SN1(fail)_3(2).txt"), "second report");
  EXPECT_EQ(dir.read("Fail_Log/SN1(fail)_3(3).txt"), "third report");
  // A name without an extension, a dot only in a folder's name.
  dir.write("Log.d/copy", "old");
  // The last dot of the whole path is in Log.d. The number must go to the end of the name, not
  // into the folder's name.
  EXPECT_EQ(CopyFileUnderFreeName(report, ".\\Log.d\\copy"), ".\\Log.d\\copy(2)");
  EXPECT_EQ(dir.read("Log.d/copy"), "old");
  // CopyFileAsNew alone refuses a taken name with EEXIST, the file as it was.
  EXPECT_FALSE(CopyFileAsNew(report, ".\\Log.d\\copy"));
  // EEXIST is what tells a taken name from other failures; the free-name search goes on to the
  // next number for the former and gives up on the latter.
  EXPECT_EQ(LastWriteError(), EEXIST);
  EXPECT_EQ(dir.read("Log.d/copy"), "old");
  // Any other failure ends the search.
  EXPECT_FALSE(CopyFileUnderFreeName(report, ".\\NoFolder\\x.txt"));
  // The listing below has no y.txt, so a missing source leaves no empty target either.
  EXPECT_FALSE(CopyFileUnderFreeName(".\\Missing.txt", ".\\Fail_Log\\y.txt"));
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir.path() + "/Fail_Log"))
    left.push_back(e.path().filename());
  // Byte order puts '(' before '.', and capitals before small letters, so the numbered copies come
  // before the plain name and keep is last.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"SN1(fail)_3(2).txt", "SN1(fail)_3(3).txt", "SN1(fail)_3.txt", "keep"}))
      << "no temporary file left";
}

TEST_F(FilesTest, ExistsDeleteAndCreateFolder) {
  dir.write("Fail_Log/a.txt", "x");
  EXPECT_TRUE(FileExists(".\\fail_log\\A.TXT"));
  EXPECT_FALSE(FileExists(".\\Fail_Log"));
  EXPECT_TRUE(FolderExists(".\\FAIL_LOG"));
  EXPECT_FALSE(FolderExists(".\\Fail_Log\\a.txt"));
  EXPECT_FALSE(DeleteFile(".\\Fail_Log")) << "folders are not deleted";
  EXPECT_TRUE(DeleteFile(".\\Fail_Log\\a.TXT"));
  EXPECT_FALSE(DeleteFile(".\\Fail_Log\\a.txt"));
  EXPECT_TRUE(CreateFolder(".\\D_Reports"));
  EXPECT_TRUE(CreateFolder(".\\d_reports")) << "an existing folder counts as success";
  EXPECT_TRUE(FolderExists(".\\D_Reports"));
  // Neither A nor B exists, and the call does not create the parents.
  EXPECT_FALSE(CreateFolder(".\\A\\B\\C")) << "one level only";
  dir.write("file", "x");
  // An existing folder counts as success, but a plain file under the name does not.
  EXPECT_FALSE(CreateFolder(".\\file"));
}

TEST_F(FilesTest, ListFolderMatchesWildcardsWithoutCaseInAFixedOrder) {
  for (const char* n :
       {"param.ini", "Param1.ini", "param22.ini", "PARAM3.INI", "b.log", "a.LOG", "noext", "x.ini.bak", ".hidden.ini"})
    dir.write(std::string("L/") + n, "");
  dir.write("L/Sub.ini/inner", "");
  // The order ignores case and goes character by character: param22 comes before PARAM3, as '2' is
  // below '3'. A '?' stands for exactly one character, so param.ini and param22.ini miss
  // "param?.ini". "*.*" also takes noext, which has no dot. Sub.ini comes up only when folders are
  // asked for, and .hidden.ini in none of the cases.
  const struct {
    const char* pattern;
    bool folders;
    std::vector<std::string> expected;
  } cases[] = {
      {"*.ini", false, {"param.ini", "Param1.ini", "param22.ini", "PARAM3.INI"}},
      {"*.ini", true, {"param.ini", "Param1.ini", "param22.ini", "PARAM3.INI", "Sub.ini"}},
      {"param?.ini", false, {"Param1.ini", "PARAM3.INI"}},
      {"*.LOG", false, {"a.LOG", "b.log"}},
      {"*", false, {"a.LOG", "b.log", "noext", "param.ini", "Param1.ini", "param22.ini", "PARAM3.INI", "x.ini.bak"}},
      {"*.*", false, {"a.LOG", "b.log", "noext", "param.ini", "Param1.ini", "param22.ini", "PARAM3.INI", "x.ini.bak"}},
      {"P*3*", false, {"PARAM3.INI"}},
      {"*.i?i*", false, {"param.ini", "Param1.ini", "param22.ini", "PARAM3.INI", "x.ini.bak"}},
      {"nothing*", false, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ListFolder(".\\l", c.pattern, c.folders), c.expected) << c.pattern << (c.folders ? " +folders" : "");
  EXPECT_TRUE(ListFolder(".\\Missing", "*").empty());
}

TEST_F(FilesTest, SizesAreSixtyFourBit) {
  dir.write("Logs/a.txt", std::string(100, 'a'));
  dir.write("Logs/Deep/b.txt", std::string(23, 'b'));
  // A sparse file past 4 GiB: no disk space needed.
  int fd = ::open(dir.file("Logs/Deep/big.bin").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  // Sets the length without writing data. Cut to 32 bits, the size would read as 1 GiB + 7.
  ASSERT_EQ(::ftruncate(fd, (5LL << 30) + 7), 0);
  ::close(fd);
  EXPECT_EQ(FileSize(".\\logs\\deep\\BIG.BIN"), (5ULL << 30) + 7);
  // The two small files add 100 + 23 = 123 bytes. Two of the three files lie in Deep, so the sum
  // must go into subfolders.
  EXPECT_EQ(FolderSize(".\\Logs"), (5ULL << 30) + 7 + 123);
  EXPECT_EQ(FolderSize(".\\Logs\\"), (5ULL << 30) + 7 + 123);
  EXPECT_EQ(FolderSize(".\\Missing"), 0u);
  // A missing file reads as size 0, so the size alone does not tell it from an empty one.
  EXPECT_EQ(FileSize(".\\Missing"), 0u);
}

}  // namespace

namespace {

// Every writer writes plain files only: a link (to a file, to a device node, or
// dangling), a FIFO or a folder where the file belongs is refused with its error,
// and stays as it was, as does the file a link names. A FIFO never holds a writer
// up. What stands there is named for the run that refuses to start on it.
TEST_F(FilesTest, WritersNeverGoThroughALinkNorOverWhatIsNoPlainFile) {
  dir.write("real/param.ini", "[Options]\r\n");
  dir.write("source.txt", "copied");
  // make puts the obstacle at the given path and returns 0 on success, as the system calls do.
  // error is the errno each writer must report for it, and kind the text that names it.
  const struct {
    const char* what;
    std::function<int(const std::string&)> make;
    int error;
    const char* kind;
  } kinds[] = {
      {"a link to a file",
       [&](const std::string& p) { return ::symlink(dir.file("real/param.ini").c_str(), p.c_str()); }, ELOOP,
       "a symbolic link"},
      {"a link to a device node", [](const std::string& p) { return ::symlink("/dev/null", p.c_str()); }, ELOOP,
       "a symbolic link"},
      {"a dangling link", [&](const std::string& p) { return ::symlink(dir.file("gone").c_str(), p.c_str()); }, ELOOP,
       "a symbolic link"},
      {"a FIFO", [](const std::string& p) { return ::mkfifo(p.c_str(), 0644); }, EINVAL, "a FIFO"},
      {"a folder", [](const std::string& p) { return ::mkdir(p.c_str(), 0755); }, EISDIR, "a folder"},
  };
  const struct {
    const char* what;
    std::function<bool(const std::string&)> write;
  } writers[] = {
      {"WriteFileAtomic", [](const std::string& f) { return WriteFileAtomic(f, "replaced"); }},
      {"WriteNewFile", [](const std::string& f) { return WriteNewFile(f, "replaced"); }},
      {"AppendToFile", [](const std::string& f) { return AppendToFile(f, "appended"); }},
      {"CopyFileOverwrite", [](const std::string& f) { return CopyFileOverwrite(".\\source.txt", f); }},
  };
  int n = 0;
  for (const auto& kind : kinds) {
    for (const auto& writer : writers) {
      SCOPED_TRACE(std::string(kind.what) + ", " + writer.what);
      // A fresh name for each of the 5 x 4 = 20 pairs, so no writer meets what an earlier one
      // left.
      const std::string name = "file" + std::to_string(++n) + ".ini";
      ASSERT_EQ(kind.make(dir.file(name)), 0);
      EXPECT_EQ(NotPlainFileKind(".\\" + name), kind.kind);
      EXPECT_NE(FolderFileRefusal(".\\" + name).find(dir.file(name) + " is " + kind.kind), std::string::npos);
      // Nobody reads the FIFO, so a writer that opened it in blocking mode would hang here instead
      // of failing.
      EXPECT_FALSE(writer.write(".\\" + name));
      // Read right after the failed write, as it reports the latest error.
      EXPECT_EQ(LastWriteError(), kind.error);
      EXPECT_EQ(NotPlainFileKind(".\\" + name), kind.kind) << "left as it was";
      EXPECT_EQ(dir.read("real/param.ini"), "[Options]\r\n");
    }
  }
  // Writing through the dangling link would have created this file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("gone")));
  // A plain file and a missing one both give an empty text: there is nothing to refuse, and a
  // writer may replace or create the file.
  EXPECT_EQ(NotPlainFileKind(".\\real\\param.ini"), "");
  EXPECT_EQ(NotPlainFileKind(".\\missing.ini"), "");
  EXPECT_EQ(FolderFileRefusal(".\\real\\param.ini"), "");
}

}  // namespace
