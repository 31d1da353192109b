// Edits of settings files: exact bytes after each kind of write.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/HostFiles.h"
#include "platform/PlatformFixture.h"
#include "platform/Profile.h"

using namespace plat;

namespace {

using ProfileWriteTest = PlatformTest;

TEST_F(ProfileWriteTest, CreatesAMissingFileWithCrLf) {
  ASSERT_TRUE(WritePrivateProfileString("General Info", "BuildVersion", "1.0", ".\\New.ini"));
  ASSERT_TRUE(WritePrivateProfileString("General Info", "Second", "2", ".\\New.ini"));
  ASSERT_TRUE(WritePrivateProfileString("Options", "A", "x y", ".\\New.ini"));
  EXPECT_EQ(dir.read("New.ini"), "[General Info]\r\nBuildVersion=1.0\r\nSecond=2\r\n[Options]\r\nA=x y\r\n");
}

// An added entry never replaces one of the same key: it takes the first of the
// caller's later keys that the section does not hold (keys compared as every
// lookup compares them), here the time stamp stepped on a second at a time.
TEST_F(ProfileWriteTest, AddedEntriesKeepTheEarlierOnesOfTheirKey) {
  const std::string file = ".\\Error.log";
  const CalendarTime t{2026, 12, 31, 23, 59, 59, 0, 4};
  const auto key = [&](const char* slot) {
    return [=](int n) {
      const CalendarTime s = SecondsLater(t, n);
      return "[" + std::to_string(s.year) + "-" + std::to_string(s.month) + "-" + std::to_string(s.day) + " " +
             std::to_string(s.hour) + ":" + std::to_string(s.minute) + ":" + std::to_string(s.second) + "]   " + slot +
             "   SN:QX1";
    };
  };
  EXPECT_EQ(AddProfileString("Error List", key("SlotNo:01"), " 0x1:first", file),
            "[2026-12-31 23:59:59]   SlotNo:01   SN:QX1");
  EXPECT_EQ(AddProfileString("Error List", key("SlotNo:01"), "--second", file),
            "[2027-1-1 0:0:0]   SlotNo:01   SN:QX1");
  EXPECT_EQ(AddProfileString("Error List", key("SLOTNO:01"), "third", file), "[2027-1-1 0:0:1]   SLOTNO:01   SN:QX1");
  EXPECT_EQ(AddProfileString("Error List", key("SlotNo:02"), "other slot", file),
            "[2026-12-31 23:59:59]   SlotNo:02   SN:QX1");
  EXPECT_EQ(dir.read("Error.log"),
            "[Error List]\r\n[2026-12-31 23:59:59]   SlotNo:01   SN:QX1= 0x1:first\r\n"
            "[2027-1-1 0:0:0]   SlotNo:01   SN:QX1=--second\r\n[2027-1-1 0:0:1]   SLOTNO:01   SN:QX1=third\r\n"
            "[2026-12-31 23:59:59]   SlotNo:02   SN:QX1=other slot\r\n");
  const auto fixed = [](const char* k) { return [=](int n) { return k + std::string(n, '+'); }; };
  EXPECT_FALSE(AddProfileString("S", fixed("K"), "V", ".\\NoSuchFolder\\New.ini"));
  // What a write could not read back is refused as WritePrivateProfileString refuses it.
  const std::string before = dir.read("Error.log");
  for (const auto& [section, k, value] : {std::tuple{"Error List", "SN:A=B", "v"},
                                          {"Error List", "K", "a\r\nb"},
                                          {"Error]", "K", "v"},
                                          {"Error List", "[K", "]"},
                                          {"Error List", "  ", "v"}}) {
    EXPECT_FALSE(AddProfileString(section, fixed(k), value, file)) << k;
    EXPECT_EQ(LastWriteError(), EINVAL) << k;
  }
  EXPECT_EQ(dir.read("Error.log"), before);
}

TEST_F(ProfileWriteTest, DoesNotCreateMissingFolders) {
  EXPECT_FALSE(WritePrivateProfileString("S", "K", "V", ".\\NoSuchFolder\\New.ini"));
  EXPECT_FALSE(FolderExists(".\\NoSuchFolder"));
}

struct EditCase {
  const char* name;
  const char* section;
  const char* key;
  const char* value;
  const char* expected;
};

TEST_F(ProfileWriteTest, EditsKeepEveryOtherLine) {
  const char* original =
      "; comment\n"
      "[A]\n"
      "k1=1\n"
      "unknown line\n"
      "K2 = 2\n"
      "\n"
      "[B]\n"
      "k1=b\n"
      "[a]\n"
      "k9=hidden\n";
  const EditCase cases[] = {
      {"value replaced in place, key spelled as written", "a", "k2", "two",
       "; comment\r\n[A]\r\nk1=1\r\nunknown line\r\nk2=two\r\n\r\n[B]\r\nk1=b\r\n[a]\r\nk9=hidden\r\n"},
      {"new key after the last non-blank line of the first such section", "A", "k3", "3",
       "; comment\r\n[A]\r\nk1=1\r\nunknown line\r\nK2 = 2\r\nk3=3\r\n\r\n[B]\r\nk1=b\r\n[a]\r\nk9=hidden\r\n"},
      {"new section at the end", "C", "k", "v",
       "; comment\r\n[A]\r\nk1=1\r\nunknown line\r\nK2 = 2\r\n\r\n[B]\r\nk1=b\r\n[a]\r\nk9=hidden\r\n[C]\r\nk=v\r\n"},
      {"null value deletes the key", "A", "K1", nullptr,
       "; comment\r\n[A]\r\nunknown line\r\nK2 = 2\r\n\r\n[B]\r\nk1=b\r\n[a]\r\nk9=hidden\r\n"},
      {"null key deletes every section of that name", "a", nullptr, nullptr, "; comment\r\n[B]\r\nk1=b\r\n"},
      {"empty value is written", "B", "k1", "",
       "; comment\r\n[A]\r\nk1=1\r\nunknown line\r\nK2 = 2\r\n\r\n[B]\r\nk1=\r\n[a]\r\nk9=hidden\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("Edit.ini", original);
    InvalidateProfileCache();
    ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, ".\\Edit.ini"));
    EXPECT_EQ(dir.read("Edit.ini"), c.expected);
  }
}

TEST_F(ProfileWriteTest, DeletedKeyAndSectionReadAsDefault) {
  dir.write("Del.ini", "[S]\nk=1\nk=2\nj=3\n[T]\nx=1\n");
  ASSERT_TRUE(WritePrivateProfileString("S", "k", nullptr, ".\\Del.ini"));
  EXPECT_EQ(GetProfileString("S", "k", "gone", ".\\Del.ini"), "gone");
  EXPECT_EQ(GetProfileString("S", "j", "", ".\\Del.ini"), "3");
  ASSERT_TRUE(WritePrivateProfileString("T", nullptr, nullptr, ".\\Del.ini"));
  EXPECT_EQ(GetProfileString("T", "x", "gone", ".\\Del.ini"), "gone");
}

TEST_F(ProfileWriteTest, DeletingFromAMissingFileCreatesNothing) {
  EXPECT_TRUE(WritePrivateProfileString("S", "k", nullptr, ".\\Missing.ini"));
  EXPECT_TRUE(WritePrivateProfileString("S", nullptr, nullptr, ".\\Missing.ini"));
  EXPECT_FALSE(FileExists(".\\Missing.ini"));
}

// A write into a file with lone-CR line ends finds its section and key there: the
// value is replaced in place (no second copy of the section) and the file is
// written back with CR LF.
TEST_F(ProfileWriteTest, WritesIntoFilesWithLoneCrLineEnds) {
  const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"cr only", "[A]\rk=1\rj=2\r[B]\rk=3\r"},
      {"mixed", "[A]\r\nk=1\rj=2\n[B]\rk=3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir.write("Cr.ini", c.text);
    ASSERT_TRUE(WritePrivateProfileString("A", "k", "9", ".\\Cr.ini"));
    ASSERT_TRUE(WritePrivateProfileString("B", "new", "4", ".\\Cr.ini"));
    EXPECT_EQ(dir.read("Cr.ini"), "[A]\r\nk=9\r\nj=2\r\n[B]\r\nk=3\r\nnew=4\r\n");
    ASSERT_TRUE(WritePrivateProfileString("A", "j", nullptr, ".\\Cr.ini"));
    EXPECT_EQ(dir.read("Cr.ini"), "[A]\r\nk=9\r\n[B]\r\nk=3\r\nnew=4\r\n");
  }
}

TEST_F(ProfileWriteTest, KeysBeginningWithBracketRoundTrip) {
  const char* keys[] = {"[2026-12-12 10:00:00] I_x01", "[Port3]", "[a]b", "[ x ]"};
  for (const char* k : keys) ASSERT_TRUE(WritePrivateProfileString("Error", k, "v", ".\\Error_1.log"));
  ASSERT_TRUE(WritePrivateProfileString("Error", "[Port3]", "changed", ".\\Error_1.log"));
  ASSERT_TRUE(WritePrivateProfileString("Error", "Last", "1", ".\\Error_1.log"));
  EXPECT_EQ(GetProfileSectionNames(".\\Error_1.log"), std::vector<std::string>{"Error"});
  EXPECT_EQ(GetProfileKeys("Error", ".\\Error_1.log"),
            (std::vector<std::string>{"[2026-12-12 10:00:00] I_x01", "[Port3]", "[a]b", "[ x ]", "Last"}));
  EXPECT_EQ(GetProfileString("Error", "[port3]", "", ".\\Error_1.log"), "changed");
  EXPECT_EQ(GetProfileString("Error", "[ x ]", "", ".\\Error_1.log"), "v");
}

TEST_F(ProfileWriteTest, RefusesTextsThatCouldNotBeReadBack) {
  dir.write("R.ini", "[S]\r\nk=1\r\n");
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } bad[] = {
      {"S", "k", "a\r\nInjected=1"},
      {"S", "k\n", "1"},
      {"S\n", "k", "1"},
      {"S", "a=b", "1"},
      {"S]x", "k", "1"},
      {"S", "  ", "1"},
      {nullptr, "k", "1"},
      // A key beginning with "[" and a value ending in "]": the line "[a=]" would read
      // back as a section of its own.
      {"S", "[a", "]"},
      {"S", "[a", "b ]  "},
      {"S", " [x", "]"},
  };
  for (const auto& b : bad) { EXPECT_FALSE(WritePrivateProfileString(b.section, b.key, b.value, ".\\R.ini")); }
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "1", nullptr));
  EXPECT_FALSE(WritePrivateProfileString("S", "k", "1", ""));
  EXPECT_EQ(dir.read("R.ini"), "[S]\r\nk=1\r\n");
}

// A writer killed between its temporary file and the rename leaves the temporary
// file beside the target; the next writer, holding the lock, removes it. Temporary
// files of a process that still runs, and other files, stay.
TEST_F(ProfileWriteTest, NextWriterRemovesTheTemporaryFilesOfAKilledWriter) {
  dir.write("T.ini", "[S]\r\nk=1\r\n");
  // A write before the fork: the child names its files with its own number all the same.
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "0", ".\\Other.ini"));
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed just before the rename, as a crash there would leave it.
    plat::detail::SetBeforeRenameHook([](const std::string&) { ::_exit(0); });
    WritePrivateProfileString("S", "k", "2", ".\\T.ini");
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto exists = [this](const std::string& name) { return ::access(dir.file(name).c_str(), F_OK) == 0; };
  std::string left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".T.ini." + std::to_string(child) + ".", 0) == 0) left = name;
  }
  ASSERT_FALSE(left.empty()) << "the killed writer left no temporary file";
  const std::string live = ".T.ini.1.0.tmp";  // process 1 runs
  const std::string own = ".T.ini." + std::to_string(::getpid()) + ".999.tmp";
  const std::string other = ".U.ini.999999999.0.tmp";  // another file's
  for (const std::string& name : {live, own, other}) dir.write(name, "x");

  ASSERT_TRUE(WritePrivateProfileString("S", "k", "3", ".\\T.ini"));
  EXPECT_EQ(dir.read("T.ini"), "[S]\r\nk=3\r\n");
  EXPECT_FALSE(exists(left));
  for (const std::string& name : {live, own, other}) EXPECT_TRUE(exists(name)) << name;
}

TEST_F(ProfileWriteTest, KeepsTheFileMode) {
  dir.write("Mode.ini", "[S]\r\n");
  ASSERT_EQ(::chmod(dir.file("Mode.ini").c_str(), 0640), 0);
  ASSERT_TRUE(WritePrivateProfileString("S", "k", "1", ".\\Mode.ini"));
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("Mode.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(ProfileWriteTest, WritesLandInTheExistingFileWhateverTheCaseOfItsName) {
  dir.write("param.ini", "[Options]\r\n");
  ASSERT_TRUE(WritePrivateProfileString("Options", "A", "1", ".\\PARAM.INI"));
  EXPECT_EQ(dir.read("param.ini"), "[Options]\r\nA=1\r\n");
  EXPECT_EQ(ListFolder(".", "*.ini"), std::vector<std::string>{"param.ini"});
}

// The translation of a name is remembered from write to write; a file renamed to
// another case since is found again, not made anew under the old spelling.
TEST_F(ProfileWriteTest, WritesFollowAFileRenamedToAnotherCase) {
  dir.write("param.ini", "[Options]\r\n");
  ASSERT_TRUE(WritePrivateProfileString("Options", "A", "1", ".\\Param.ini"));
  std::filesystem::rename(dir.file("param.ini"), dir.file("PARAM.INI"));
  ASSERT_TRUE(WritePrivateProfileString("Options", "B", "2", ".\\Param.ini"));
  EXPECT_EQ(dir.read("PARAM.INI"), "[Options]\r\nA=1\r\nB=2\r\n");
  EXPECT_EQ(ListFolder(".", "*.ini"), std::vector<std::string>{"PARAM.INI"});
}

// A settings file that is a link is not written through: the write is refused
// (ELOOP), and the link and the file it names stay as they were; the same for
// a FIFO or a folder in its place, and for the edit of several keys.
TEST_F(ProfileWriteTest, ALinkOrWhatIsNoPlainFileIsNeverWrittenThrough) {
  dir.write("real/param.ini", "[Options]\r\n");
  ASSERT_EQ(::symlink("real/param.ini", dir.file("param.ini").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("fifo.ini").c_str(), 0644), 0);
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("folder.ini")));
  for (const auto& [file, error] :
       {std::pair{".\\param.ini", ELOOP}, {".\\fifo.ini", EINVAL}, {".\\folder.ini", EISDIR}}) {
    SCOPED_TRACE(file);
    EXPECT_FALSE(WritePrivateProfileString("Options", "A", "1", file));
    EXPECT_EQ(LastWriteError(), error);
    EXPECT_FALSE(EditProfileFile(file, [](ini::IniDocument& doc) {
      doc.Set("Options", "B", "2");
      return true;
    }));
    EXPECT_EQ(LastWriteError(), error);
  }
  EXPECT_EQ(dir.read("real/param.ini"), "[Options]\r\n");
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("param.ini")));
  EXPECT_EQ(std::filesystem::status(dir.file("fifo.ini")).type(), std::filesystem::file_type::fifo);
}

// Several keys changed as one write: every edit lands, the rest of the file stays,
// and readers see the new values at once; an edit that changes nothing writes
// nothing, and a file that cannot be written is left as it was.
TEST_F(ProfileWriteTest, EditProfileFileChangesSeveralKeysInOneWrite) {
  dir.write("param.ini", "; recipe\r\n[Options]\r\nDDRSize=32\r\n[Smart]\r\nSet_CompanyID=25\r\n");
  ASSERT_EQ(GetPrivateProfileInt("Options", "DDRSize", 0, ".\\param.ini"), 32);
  ASSERT_TRUE(EditProfileFile(".\\param.ini", [](ini::IniDocument& doc) {
    EXPECT_EQ(doc.Get("Smart", "Set_CompanyID"), "25");
    doc.Set("Options", "DDRSize", "64");
    doc.Set("Options", "CHCEMap", "103");
    doc.Set("RDT", "Do_RDT", "1");
    return true;
  }));
  EXPECT_EQ(dir.read("param.ini"),
            "; recipe\r\n[Options]\r\nDDRSize=64\r\nCHCEMap=103\r\n[Smart]\r\nSet_CompanyID=25\r\n"
            "[RDT]\r\nDo_RDT=1\r\n");
  EXPECT_EQ(GetPrivateProfileInt("Options", "DDRSize", 0, ".\\param.ini"), 64);

  ASSERT_TRUE(EditProfileFile(".\\New.ini", [](ini::IniDocument& doc) {
    EXPECT_TRUE(doc.Lines().empty());
    doc.Set("General Info", "WorkingNo", "W1");
    return true;
  }));
  EXPECT_EQ(dir.read("New.ini"), "[General Info]\r\nWorkingNo=W1\r\n");

  struct stat before {};
  ASSERT_EQ(::stat(dir.file("param.ini").c_str(), &before), 0);
  EXPECT_TRUE(EditProfileFile(".\\param.ini", [](ini::IniDocument&) { return false; }));
  struct stat after {};
  ASSERT_EQ(::stat(dir.file("param.ini").c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);  // not rewritten
  EXPECT_FALSE(EditProfileFile(".\\NoSuchFolder\\param.ini", [](ini::IniDocument& doc) {
    doc.Set("S", "K", "V");
    return true;
  }));
}

}  // namespace

namespace {

TEST_F(ProfileWriteTest, ReadOnlyFileIsNotReplaced) {
  dir.write("RO.ini", "[S]\r\nk=1\r\n");
  ASSERT_EQ(::chmod(dir.file("RO.ini").c_str(), 0444), 0);
  if (::geteuid() != 0) {
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "2", ".\\RO.ini"));
  } else {
    // Root may write any file: try as an unprivileged user in a child, in a folder
    // open to all (so only the file's own mode stands in the way).
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
      ::_exit(WritePrivateProfileString("S", "k", "2", ".\\RO.ini") ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the write went through, 2: could not drop rights";
  }
  EXPECT_EQ(dir.read("RO.ini"), "[S]\r\nk=1\r\n");
}

}  // namespace
