// Reads of an unchanged settings file reuse one parse; any change is seen.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/PlatformFixture.h"
#include "platform/Profile.h"
#include "platform/ProfileCache.h"
#include "support/TempDir.h"

using namespace plat;

namespace {

class ProfileCacheTest : public PlatformTest {
 protected:
  ~ProfileCacheTest() override { detail::SetCacheRacyWindowNs(-1); }

  // Rewrites the file in place (same inode) and puts its modification time back,
  // the way a coarse time stamp would hide the change.
  void RewriteInPlaceKeepingMtime(const std::string& name, const std::string& content) {
    std::string path = dir.file(name);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
  }
};

TEST_F(ProfileCacheTest, UnchangedFileIsParsedOnce) {
  detail::SetCacheRacyWindowNs(0);
  std::string text = "[Flash Info]\r\n";
  for (int i = 0; i < 300; ++i) text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  dir.write("param.ini", text);
  usleep(2000);
  auto before = detail::IniParseCount();
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ(GetPrivateProfileInt("Flash Info", ("Key" + std::to_string(i)).c_str(), -1, ".\\param.ini"), i);
  EXPECT_EQ(detail::IniParseCount() - before, 1u);
}

TEST_F(ProfileCacheTest, OwnWriteIsReadBackWithoutAnotherParse) {
  // Right after a write the time stamps are not trusted yet: the reads compare the
  // file with what the writer cached and find it unchanged.
  detail::SetCacheRacyWindowNs(1LL << 60);
  ASSERT_TRUE(WritePrivateProfileString("S", "A", "1", ".\\param.ini"));
  ASSERT_TRUE(WritePrivateProfileString("S", "B", "2", ".\\param.ini"));
  auto before = detail::IniParseCount();
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(GetPrivateProfileInt("S", "A", -1, ".\\param.ini"), 1);
    ASSERT_EQ(GetPrivateProfileInt("S", "B", -1, ".\\param.ini"), 2);
  }
  EXPECT_EQ(detail::IniParseCount() - before, 0u);
  RewriteInPlaceKeepingMtime("param.ini", "[S]\r\nA=7\r\nB=2\r\n");
  EXPECT_EQ(GetPrivateProfileInt("S", "A", -1, ".\\param.ini"), 7) << "a change by another hand";
}

TEST_F(ProfileCacheTest, RememberedPathsFollowRenamesFoldersAndDriveRoots) {
  dir.write("CFG/Tool.INI", "[S]\r\nA=1\r\n");
  EXPECT_EQ(GetProfileString("S", "A", "", ".\\cfg\\tool.ini"), "1");
  ASSERT_EQ(::rename(dir.file("CFG/Tool.INI").c_str(), dir.file("CFG/tool.ini").c_str()), 0);
  EXPECT_EQ(GetProfileString("S", "A", "", ".\\cfg\\tool.ini"), "1") << "file renamed to another case";
  ASSERT_EQ(::rename(dir.file("CFG").c_str(), dir.file("old").c_str()), 0);
  dir.write("Cfg/TOOL.ini", "[S]\r\nA=2\r\n");
  EXPECT_EQ(GetProfileString("S", "A", "", ".\\cfg\\tool.ini"), "2") << "folder replaced";
  {
    testsupport::ScopedCurrentDir inner(dir.file("old"));
    EXPECT_EQ(GetProfileString("S", "A", "", ".\\cfg\\tool.ini", 256), "") << "no cfg below the new folder";
    EXPECT_EQ(GetProfileString("S", "A", "", ".\\TOOL.ini"), "1") << "follows the current folder";
  }
  dir.write("one/SN.ini", "[SN]\r\nLast=A1\r\n");
  dir.write("two/SN.ini", "[SN]\r\nLast=B2\r\n");
  SetDriveRoot('C', dir.file("one"));
  EXPECT_EQ(GetProfileString("SN", "Last", "", "C:\\sn.ini"), "A1");
  SetDriveRoot('C', dir.file("two"));
  EXPECT_EQ(GetProfileString("SN", "Last", "", "C:\\sn.ini"), "B2") << "drive root moved";
}

TEST_F(ProfileCacheTest, RecentlyChangedFileIsNotTrusted) {
  // Default window: a file changed in the last moments is read again each time,
  // so a same-size change within one time-stamp tick is not missed.
  dir.write("param.ini", "[S]\r\nA=1\r\n");
  EXPECT_EQ(GetProfileString("S", "A", "", ".\\param.ini"), "1");
  RewriteInPlaceKeepingMtime("param.ini", "[S]\r\nA=2\r\n");
  EXPECT_EQ(GetProfileString("S", "A", "", ".\\param.ini"), "2");
}

TEST_F(ProfileCacheTest, ChangeOfSizeOrIdentityIsSeenEvenWhenTrusted) {
  detail::SetCacheRacyWindowNs(0);
  dir.write("param.ini", "[S]\r\nA=1\r\n");
  usleep(2000);
  EXPECT_EQ(GetProfileString("S", "A", "", ".\\param.ini"), "1");
  RewriteInPlaceKeepingMtime("param.ini", "[S]\r\nA=22\r\n");
  EXPECT_EQ(GetProfileString("S", "A", "", ".\\param.ini"), "22") << "size changed";
  usleep(2000);
  EXPECT_EQ(GetProfileString("S", "A", "", ".\\param.ini"), "22");
  dir.write("other.ini", "[S]\r\nA=33\r\n");
  ASSERT_EQ(::rename(dir.file("other.ini").c_str(), dir.file("param.ini").c_str()), 0);
  EXPECT_EQ(GetProfileString("S", "A", "", ".\\param.ini"), "33") << "another file renamed over it";
  ASSERT_TRUE(WritePrivateProfileString("S", "A", "44", ".\\param.ini"));
  EXPECT_EQ(GetProfileString("S", "A", "", ".\\param.ini"), "44") << "own write";
  ::unlink(dir.file("param.ini").c_str());
  EXPECT_EQ(GetProfileString("S", "A", "gone", ".\\param.ini"), "gone") << "file deleted";
}

TEST_F(ProfileCacheTest, SameSizeChangeWithinOneTickIsSeenWhenChangeTimeMoves) {
  // Even a trusted entry notices an in-place rewrite that kept size and
  // modification time: the change time cannot be put back.
  detail::SetCacheRacyWindowNs(0);
  dir.write("param.ini", "[S]\r\nA=1\r\n");
  usleep(20000);
  EXPECT_EQ(GetProfileString("S", "A", "", ".\\param.ini"), "1");
  usleep(20000);
  RewriteInPlaceKeepingMtime("param.ini", "[S]\r\nA=2\r\n");
  EXPECT_EQ(GetProfileString("S", "A", "", ".\\param.ini"), "2");
}

TEST_F(ProfileCacheTest, RelativePathsReadTheFileBelowTheCurrentFolderOfEachRead) {
  // Same name, size and modification time in two folders: only the folder tells
  // them apart, whether the cache trusts its entries or compares bytes.
  for (long long window : {0LL, 1LL << 60}) {
    SCOPED_TRACE(window);
    detail::SetCacheRacyWindowNs(window);
    dir.write("a/Configuration/x.ini", "[S]\r\nV=A\r\n");
    dir.write("b/Configuration/x.ini", "[S]\r\nV=B\r\n");
    timespec times[2] = {{1'000'000'000, 5}, {1'000'000'000, 5}};
    for (const char* f : {"a/Configuration/x.ini", "b/Configuration/x.ini"})
      ASSERT_EQ(::utimensat(AT_FDCWD, dir.file(f).c_str(), times, 0), 0);
    for (const char* system : {".\\Configuration\\x.ini", "Configuration\\x.ini", "C:\\..\\Configuration\\x.ini"}) {
      SCOPED_TRACE(system);
      for (const char* folder : {"a", "b", "a"}) {
        testsupport::ScopedCurrentDir in(dir.file(folder));
        SetDriveRoot('C', "drive_c");  // relative to the current folder
        EXPECT_EQ(GetProfileString("S", "V", "", system), folder[0] == 'a' ? "A" : "B") << folder;
      }
    }
  }
}

TEST_F(ProfileCacheTest, ChangesInsideTheWindowAreSeenWhateverTheirKind) {
  // A file larger than one read, changed in place with its modification time put
  // back while the cache compares bytes: at its start, at its end, cut short,
  // grown, or replaced by another file.
  detail::SetCacheRacyWindowNs(1LL << 60);
  std::string pad = "[Pad]\r\n";
  for (int i = 0; pad.size() < 100'000; ++i) pad += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\r\n";
  const std::string base = "[S]\r\nA=1\r\n" + pad + "[T]\r\nZ=1\r\n";
  const struct {
    const char* what;
    std::string changed;
    const char* section;
    const char* key;
    std::string expected;
  } cases[] = {
      {"first value, same size", "[S]\r\nA=2\r\n" + pad + "[T]\r\nZ=1\r\n", "S", "A", "2"},
      {"last value, same size", "[S]\r\nA=1\r\n" + pad + "[T]\r\nZ=2\r\n", "T", "Z", "2"},
      {"cut to a part of it", "[S]\r\nA=1\r\n" + pad, "T", "Z", "none"},
      {"cut within the first read", "[S]\r\n", "S", "A", "none"},
      {"grown", base + "[U]\r\nY=5\r\n", "U", "Y", "5"},
      {"emptied", "", "T", "Z", "none"},
      {"unchanged", base, "T", "Z", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dir.write("param.ini", base);
    ASSERT_EQ(GetProfileString("T", "Z", "", ".\\param.ini"), "1");
    RewriteInPlaceKeepingMtime("param.ini", c.changed);
    EXPECT_EQ(GetProfileString(c.section, c.key, "none", ".\\param.ini"), c.expected);
    EXPECT_EQ(GetProfileString(c.section, c.key, "none", ".\\param.ini"), c.expected) << "read again";
  }
  dir.write("empty.ini", "");
  EXPECT_EQ(GetProfileString("S", "A", "none", ".\\empty.ini"), "none") << "empty from the start";
  EXPECT_EQ(GetProfileString("S", "A", "none", ".\\empty.ini"), "none") << "empty, read again";
  dir.write("other.ini", base + "[U]\r\nY=6\r\n");
  ASSERT_EQ(std::rename(dir.file("other.ini").c_str(), dir.file("param.ini").c_str()), 0);
  EXPECT_EQ(GetProfileString("U", "Y", "", ".\\param.ini"), "6") << "replaced by another file";
}

TEST_F(ProfileCacheTest, AFileReplacedByAPipeIsNotWaitedOn) {
  // Inside the window the cache opens the file without a stat first: a pipe in its
  // place must not be waited on for a writer.
  detail::SetCacheRacyWindowNs(1LL << 60);
  dir.write("param.ini", "[S]\r\nA=1\r\n");
  ASSERT_EQ(GetProfileString("S", "A", "", ".\\param.ini"), "1");
  ASSERT_EQ(::unlink(dir.file("param.ini").c_str()), 0);
  ASSERT_EQ(::mkfifo(dir.file("param.ini").c_str(), 0600), 0);
  EXPECT_EQ(GetProfileString("S", "A", "none", ".\\param.ini"), "none");
}

}  // namespace
