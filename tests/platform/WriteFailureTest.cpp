// A write that fails says so: every file and settings writer returns false, leaves
// the system error for LastWriteError, and leaves the file it was to replace as it
// was (no half file, no temporary file beside it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/HostFiles.h"
#include "platform/PlatformFixture.h"
#include "platform/Profile.h"
#include "support/WriteFaults.h"

namespace {

using WriteFailureTest = PlatformTest;

// Sorted because directory_iterator gives its entries in no promised order, while the test
// compares the result with a fixed list.
std::vector<std::string> Names(const std::filesystem::path& folder) {
  std::vector<std::string> all;
  for (const auto& e : std::filesystem::directory_iterator(folder)) all.push_back(e.path().filename());
  std::sort(all.begin(), all.end());
  return all;
}

struct Writer {
  const char* what;
  bool keepsOldContent;  // replaced whole (atomically), so a failure keeps the old file
  // Runs twice per round, first under the fault and then without it, so it must be repeatable and
  // carry no state from one call to the next.
  std::function<bool()> write;
};

TEST_F(WriteFailureTest, EveryWriterReportsTheSystemErrorAndKeepsReplacedFilesWhole) {
  const std::vector<Writer> writers = {
      {"WriteFileAtomic", true, [] { return plat::WriteFileAtomic(".\\Target.ini", "new"); }},
      {"CopyFileOverwrite", true, [] { return plat::CopyFileOverwrite(".\\Source.txt", ".\\Target.ini"); }},
      {"WritePrivateProfileString", true,
       [] { return plat::WritePrivateProfileString("S", "K", "new", ".\\Target.ini"); }},
      {"EditProfileFile", true,
       [] {
         return plat::EditProfileFile(".\\Target.ini", [](plat::ini::IniDocument& d) {
           d.Set("S", "K", "new");
           return true;
         });
       }},
      {"AppendToFile", true, [] { return plat::AppendToFile(".\\Target.ini", "more"); }},
      {"WriteNewFile", false, [] { return plat::WriteNewFile(".\\Target.ini", "new"); }},
  };
  // Two different errors show that the reported value is the one the system gave and not a
  // constant of the writer.
  for (int error : {ENOSPC, EIO}) {
    for (const Writer& w : writers) {
      SCOPED_TRACE(std::string(w.what) + " errno " + std::to_string(error));
      // The round before ended with a successful write, so the old content has to be laid down
      // anew or the check for K=old would see that round's result.
      dir.write("Target.ini", "[S]\r\nK=old\r\n");
      dir.write("Source.txt", "copied");
      // Settings cached in the round before must not stand in for the file just written.
      plat::InvalidateProfileCache();
      {
        // The inner block limits the fault's life: it has to end before the checks below read the
        // folder and before the second write, which must succeed.
        testsupport::WriteFaults faults;
        // Spelled in another case than the file on purpose: the fault must still hit, and the path
        // it records must end in Target.ini.
        faults.Fail("target.INI", error);
        EXPECT_FALSE(w.write());
        EXPECT_EQ(plat::LastWriteError(), error);
        // An ASSERT, since the next line takes element 0. Exactly one failure also shows that the
        // writer did not try the target again.
        ASSERT_EQ(faults.Failed().size(), 1u);
        EXPECT_EQ(std::filesystem::path(faults.Failed()[0]).filename(), "Target.ini");
      }
      if (w.keepsOldContent) {
        EXPECT_EQ(dir.read("Target.ini"), "[S]\r\nK=old\r\n");
        // The default is empty, so "old" must have been found as a value. A writer that changed
        // the cached settings before its write failed would give "new" here.
        EXPECT_EQ(plat::GetProfileString("S", "K", "", ".\\Target.ini"), "old") << "the settings cache";
      }
      // The whole listing is compared, so a temporary file left behind shows up as a third name.
      EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"Source.txt", "Target.ini"}));
      // The same write goes through once the fault is gone.
      EXPECT_TRUE(w.write());
    }
  }
}

TEST_F(WriteFailureTest, RefusalsAndMissingFoldersNameTheirError) {
  struct Case {
    const char* what;
    std::function<bool()> write;
    int error;
  };
  const Case cases[] = {
      {"missing folder", [] { return plat::WriteNewFile(".\\NoFolder\\x.txt", "x"); }, ENOENT},
      {"missing folder, atomic", [] { return plat::WriteFileAtomic(".\\NoFolder\\x.txt", "x"); }, ENOENT},
      {"missing folder, settings", [] { return plat::WritePrivateProfileString("S", "K", "v", ".\\NoFolder\\x.ini"); },
       ENOENT},
      {"missing source", [] { return plat::CopyFileOverwrite(".\\Missing.txt", ".\\x.txt"); }, ENOENT},
      {"append to a missing file", [] { return plat::AppendToFile(".\\Missing.txt", "x"); }, ENOENT},
      {"line break in a value", [] { return plat::WritePrivateProfileString("S", "K", "a\nb", ".\\x.ini"); }, EINVAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Five of the six cases expect ENOENT, so without this reset a writer that set no error would
    // pass on the value left by the case before.
    plat::detail::SetLastWriteError(0);
    EXPECT_FALSE(c.write());
    EXPECT_EQ(plat::LastWriteError(), c.error);
  }
  EXPECT_EQ(plat::WriteErrorText(ENOSPC), "28 (No space left on device)");
}

}  // namespace
