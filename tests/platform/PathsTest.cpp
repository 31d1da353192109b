// Translation of the system's path texts to host paths.
#include <filesystem>
#include <string>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/PlatformConfig.h"
#include "platform/PlatformFixture.h"
#include "support/ScopedEnv.h"

using namespace plat;
using testsupport::ScopedEnv;

namespace {

class PathsTest : public PlatformTest {
 protected:
  // The files are created in mixed case on purpose: the tests ask for them in other spellings and
  // expect exactly these back.
  void SetUp() override {
    dir.write("Configuration/System/MPToolSetting.ini", "");
    dir.write("INI_files/ini_Maker(AD)/param.INI", "");
    dir.write("drive_c/MP_SSD_NODE/AutoMapping.ini", "");
  }
  // A plain join with nothing tidied, so In("") ends in a slash. That is the expected result for
  // ".\", while "." gives the folder without one.
  std::string In(const std::string& rel) const { return dir.path() + "/" + rel; }
  // These three are given no value so that drive settings in the environment the tests are started
  // from do not decide the results. As members they cover the whole of each test.
  ScopedEnv noRootC{"FERRO_DRIVEROOT_C", std::nullopt};
  ScopedEnv noRootD{"FERRO_DRIVEROOT_D", std::nullopt};
  ScopedEnv noToolDrive{"FERRO_TOOLDRIVE", std::nullopt};
};

TEST_F(PathsTest, TranslatesSystemTexts) {
  // Where only the front of a path exists, that part takes its spelling from the disk and the rest
  // stays as written: ".\CONFIGURATION\Temp\#1.bin" becomes Configuration/Temp/#1.bin. Below a
  // missing folder nothing is looked up.
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {".\\Configuration\\System\\MPToolSetting.ini", In("Configuration/System/MPToolSetting.ini")},
      {"Configuration\\System\\MPToolSetting.ini", In("Configuration/System/MPToolSetting.ini")},
      {"./Configuration/System/MPToolSetting.ini", In("Configuration/System/MPToolSetting.ini")},
      {".\\configuration\\SYSTEM\\mptoolsetting.INI", In("Configuration/System/MPToolSetting.ini")},
      {".\\ini_files\\INI_MAKER(ad)\\Param.ini", In("INI_files/ini_Maker(AD)/param.INI")},
      {"C:\\MP_SSD_NODE\\AutoMapping.ini", In("drive_c/MP_SSD_NODE/AutoMapping.ini")},
      {"c:\\mp_ssd_node\\automapping.ini", In("drive_c/MP_SSD_NODE/AutoMapping.ini")},
      {"D:\\SATA_Setting.ini", In("drive_d/SATA_Setting.ini")},
      {"\\SATA_Setting.ini", In("drive_c/SATA_Setting.ini")},
      {"C:", In("drive_c")},
      {".\\", In("")},
      {".", dir.path()},
      {".\\Configuration\\System\\..\\System\\.\\MPToolSetting.ini", In("Configuration/System/MPToolSetting.ini")},
      {".\\CONFIGURATION\\Temp\\#1.bin", In("Configuration/Temp/#1.bin")},
      {".\\Missing\\Configuration\\x.ini", In("Missing/Configuration/x.ini")},
      {".\\configuration\\BBT\\", In("Configuration/BBT/")},
      {"\\\\.\\PhysicalDrive3", "//./PhysicalDrive3"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ToHostPath(c.text), c.expected) << c.text;
}

TEST_F(PathsTest, HostPathsPassThroughWithTheCaseLookup) {
  EXPECT_EQ(ToHostPath(In("CONFIGURATION/system/MPToolSetting.ini")), In("Configuration/System/MPToolSetting.ini"));
  EXPECT_EQ(ToHostPath("/"), "/");
}

TEST_F(PathsTest, ExactCaseWinsOverOtherSpellings) {
  // The two names are separate files only on a case-sensitive file system, which this test needs.
  dir.write("Case/a.ini", "");
  dir.write("Case/A.ini", "");
  EXPECT_EQ(ToHostPath(".\\Case\\A.ini"), In("Case/A.ini"));
  EXPECT_EQ(ToHostPath(".\\Case\\a.ini"), In("Case/a.ini"));
  // "a.INI" matches neither file exactly and both when case is ignored; 'A' (0x41) sorts before
  // 'a' (0x61), so A.ini is taken.
  EXPECT_EQ(ToHostPath(".\\case\\a.INI"), In("Case/A.ini")) << "first in byte order";
}

TEST_F(PathsTest, DriveRootsComeFromOverridesEnvironmentSettingsFileOrDefault) {
  // With no override, variable or settings file, the root is drive_ and the lower-case letter,
  // under the current folder.
  EXPECT_EQ(DriveRoot('c'), In("drive_c"));
  EXPECT_EQ(DriveRoot('Z'), In("drive_z"));
  // Not a drive letter, so there is no root.
  EXPECT_EQ(DriveRoot('1'), "");

  dir.write(kPlatformSettingsFile, "[platform]\r\nDriveRoot_C=roots/c\r\nDriveRoot_D=/srv/d/\r\n");
  EXPECT_EQ(DriveRoot('C'), In("roots/c")) << "relative to the current folder";
  // The slash that ends the value in the file is dropped.
  EXPECT_EQ(DriveRoot('d'), "/srv/d");
  {
    ScopedEnv env("FERRO_DRIVEROOT_D", "/mnt/dd");
    EXPECT_EQ(DriveRoot('D'), "/mnt/dd") << "environment beats the settings file";
    SetDriveRoot('d', "/override");
    EXPECT_EQ(DriveRoot('D'), "/override") << "SetDriveRoot beats both";
    EXPECT_EQ(ToHostPath("D:\\x\\y.ini"), "/override/x/y.ini");
  }
  // Clears the root set by SetDriveRoot. The variable went with the block above, so the settings
  // file decides again.
  ResetPathConfig();
  EXPECT_EQ(DriveRoot('D'), "/srv/d");
}

TEST_F(PathsTest, ToolDriveLetterAndRootedTexts) {
  EXPECT_EQ(ToolDriveLetter(), 'C');
  dir.write(kPlatformSettingsFile, "[Platform]\r\nToolDrive=e\r\n");
  EXPECT_EQ(ToolDriveLetter(), 'E');
  // A text that starts with a single backslash names no drive and goes to the tool drive, now E.
  EXPECT_EQ(ToHostPath("\\SATA_Setting.ini"), In("drive_e/SATA_Setting.ini"));
  {
    ScopedEnv env("FERRO_TOOLDRIVE", "D:\\MPTool");
    EXPECT_EQ(ToolDriveLetter(), 'D') << "the first character counts";
  }
  {
    ScopedEnv env("FERRO_TOOLDRIVE", "%");
    // The settings file still says e at this point, yet C is expected: a variable that is set but
    // unusable leads to the default, not on to the file.
    EXPECT_EQ(ToolDriveLetter(), 'C') << "not a letter: the default";
  }
  SetToolDriveLetter('f');
  EXPECT_EQ(ToolDriveLetter(), 'F');
  ResetPathConfig();
  EXPECT_EQ(ToolDriveLetter(), 'E');
}

TEST_F(PathsTest, DriveRootIsThereOnFirstUse) {
  // Checked first, so that the folder found afterwards is known to come from the write.
  EXPECT_FALSE(FolderExists(dir.file("drive_d")));
  ASSERT_TRUE(WritePrivateProfileString("SN", "Last", "A0001", "D:\\SATA_Setting.ini"));
  EXPECT_EQ(dir.read("drive_d/SATA_Setting.ini"), "[SN]\r\nLast=A0001\r\n");
  // Neither "missing" nor "parent" exists, so making this root would take more than one new
  // folder.
  SetDriveRoot('E', dir.file("missing/parent/e"));
  EXPECT_FALSE(WritePrivateProfileString("SN", "Last", "A0001", "E:\\SATA_Setting.ini"))
      << "only the root itself is made, not a missing parent";
}

TEST_F(PathsTest, FollowsTheCurrentFolder) {
  dir.write("sub/Param.ini", "");
  testsupport::ScopedCurrentDir inner(In("sub"));
  EXPECT_EQ(ToHostPath(".\\param.ini"), In("sub/Param.ini"));
  // A leading ".." stays in the result because the text has no folder before it to cancel. In
  // "Configuration\System\..\System" there is one, and the pair disappears.
  EXPECT_EQ(ToHostPath("..\\Configuration"), In("sub/../Configuration"));
  // The default root moves with the current folder, it is not fixed at the first call.
  EXPECT_EQ(DriveRoot('C'), In("sub/drive_c"));
}

TEST_F(PathsTest, ExactPathIsTheTranslationOfAnExistingSpelling) {
  // Worked out without the file system and left relative where the path is taken
  // from the current folder; where the file exists so spelt, ToHostPath gives the
  // same file.
  SetDriveRoot('D', In("roots/d/"));
  dir.write("roots/d/SN/sn.ini", "");
  dir.write("sub/x.ini", "");
  const struct {
    std::string text;
    std::string exact;
  } existing[] = {
      {".\\Configuration\\System\\MPToolSetting.ini", "Configuration/System/MPToolSetting.ini"},
      {"Configuration//.\\System\\..\\System\\MPToolSetting.ini", "Configuration/System/MPToolSetting.ini"},
      {"C:\\MP_SSD_NODE\\AutoMapping.ini", "drive_c/MP_SSD_NODE/AutoMapping.ini"},
      {"\\MP_SSD_NODE\\AutoMapping.ini", "drive_c/MP_SSD_NODE/AutoMapping.ini"},
      {"d:\\SN\\sn.ini", In("roots/d/SN/sn.ini")},
      {In("INI_files//ini_Maker(AD)/./param.INI"), In("INI_files/ini_Maker(AD)/param.INI")},
      {".\\sub\\..\\..\\" + dir.path().substr(dir.path().rfind('/') + 1) + "\\sub\\x.ini",
       "../" + dir.path().substr(dir.path().rfind('/') + 1) + "/sub/x.ini"},
      {".\\Configuration\\System\\", "Configuration/System/"},
  };
  // Each row is checked twice: the exact form as text, then ToHostPath on the same input, which
  // must name the same file.
  for (const auto& c : existing) {
    EXPECT_EQ(ExactHostPath(c.text), c.exact) << c.text;
    // ToHostPath answers with absolute paths, so a relative exact form is first put under the test
    // folder. front() needs a text that is not empty, which holds for every row; the empty one is
    // checked separately below.
    std::string absolute = c.exact.front() == '/' ? c.exact : In(c.exact);
    EXPECT_EQ(ToHostPath(c.text), absolute) << c.text;
  }
  // Spelt otherwise or missing: the text as written, which names no file.
  EXPECT_EQ(ExactHostPath(".\\configuration\\SYSTEM\\mptoolsetting.INI"), "configuration/SYSTEM/mptoolsetting.INI");
  // Stays relative, where ToHostPath gives the full path of the current folder.
  EXPECT_EQ(ExactHostPath("."), ".");
  // Only D was given a root in this test, so C still has the default, left relative here.
  EXPECT_EQ(ExactHostPath("C:"), "drive_c");
  EXPECT_EQ(ExactHostPath("\\\\.\\PhysicalDrive3"), "//./PhysicalDrive3");
  EXPECT_EQ(ExactHostPath(""), "");
}

}  // namespace
