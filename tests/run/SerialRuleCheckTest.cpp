// What Start asks of the serial-number rule and of the tool folder's files, for
// the window and the line runner alike (run/SerialRuleCheck.h): a first number
// that is none, past the rule's end or held by the folder's serial record, and a
// rule that lost its counter or prefix while the folder holds records, are
// refused wherever the rule file lives; so are a work order that would leave the
// folder and a folder file that is a link. The runner's layout finds the rule file
// where the program does, and a layout stopped half way is laid anew.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "device/StationHelpers.h"
#include "line/LineFolder.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "run/LineFlowFixture.h"
#include "run/RunPreparation.h"
#include "run/SerialRuleCheck.h"
#include "support/WriteFaults.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRule = "C:\\SATA_Setting.ini";
constexpr const char* kSample = "QXSIM000000000000009";  // a record the sample rule's folder may hold

// The layout of a new folder for MP from the sample recipe set.
line::FolderPlan MpPlan(const std::string& folder) {
  line::FolderPlan plan;
  plan.recipeFolder = linetest::RecipeFolder();
  plan.toolFolder = folder;
  plan.stationText = "MP";
  plan.station = kStationMP;
  return plan;
}

class SerialRuleCheckTest : public linetest::LineFlowFixture {
 protected:
  void SetUp() override {
    LineFlowFixture::SetUp();
    Prepare("MP", kStationMP, false);
    rule_ = dir_.read("drive_c/SATA_Setting.ini");
    record_ = laid_.logFolder + "\\SATA_RecordSN.ini";
  }
  // The sample rule with `keys` of [General Info] set (nullptr: taken away), and
  // the station's serial record holding `recorded` (none when empty).
  void Lay(const std::vector<std::pair<const char*, const char*>>& keys, const std::string& recorded) {
    dir_.write("drive_c/SATA_Setting.ini", rule_);
    ::unlink(plat::ToHostPath(record_).c_str());
    plat::InvalidateProfileCache();
    for (const auto& [key, value] : keys)
      ASSERT_TRUE(plat::WritePrivateProfileString("General Info", key, value, kRule));
    if (!recorded.empty()) {
      ASSERT_TRUE(
          plat::WritePrivateProfileString("Serial Number", "Last Serial Number", recorded.c_str(), record_.c_str()));
    }
    plat::InvalidateProfileCache();
  }
  std::string StartRefusal() {
    plat::InvalidateProfileCache();
    std::string snFile, refusal;
    runstart::RunStart start;
    runstart::CheckRunStart({}, snFile, start, refusal);
    return refusal;
  }

  std::string rule_, record_;
};

TEST_F(SerialRuleCheckTest, StartRefusesARuleThatWouldHandOutANumberItMayNot) {
  const struct {
    const char* what;
    std::vector<std::pair<const char*, const char*>> keys;
    std::string recorded;
    const char* says;  // "" passes
  } cases[] = {
      {"the sample rule", {}, "", ""},
      {"a counter of letters", {{"SerialNum", "QXSIMABCDEF"}}, "", "(serial number QXSIM0000QXSIMABCDEF) is no number"},
      {"an end below the counter",
       {{"SerialNum", "00000000000000000009"}, {"SerialNumEnd", "00000000000000000005"}},
       "",
       "QXSIM000000000000009 lies past the rule's end (SerialNumEnd 00000000000000000005)"},
      {"an end that is no number", {{"SerialNumEnd", "THE-END"}}, "", "SerialNumEnd THE-END is no number"},
      {"a counter moved back below the record",
       {{"SerialNum", "00000000000000000003"}},
       kSample,
       "QXSIM000000000000003 was handed out already: the serial record goes on at QXSIM000000000000009"},
      {"a counter at the record", {{"SerialNum", "00000000000000000009"}}, kSample, ""},
      {"a record under another prefix", {{"SerialNum", "00000000000000000003"}}, "ZZSIM000000000000009", ""},
      {"a rule without its counter, numbers recorded",
       {{"SerialNum", nullptr}},
       kSample,
       "has no [General Info] SerialNum (its counter)"},
      {"a rule without its mask, numbers recorded",
       {{"SerialNumMask", nullptr}},
       kSample,
       "has no [General Info] SerialNumMask (its prefix)"},
      {"a rule without its counter, nothing recorded", {{"SerialNum", nullptr}}, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Lay(c.keys, c.recorded);
    const std::string refusal = runstart::SerialRuleRefusal(kStationMP, kRule);
    EXPECT_EQ(StartRefusal(), refusal) << "Start makes the same check";
    if (!*c.says) {
      EXPECT_EQ(refusal, "");
      continue;
    }
    EXPECT_NE(refusal.find(c.says), std::string::npos) << refusal;
    EXPECT_NE(refusal.find(plat::ToHostPath(kRule)), std::string::npos) << refusal;
    EXPECT_EQ(runstart::SerialRuleRefusal(kStationRDT, kRule), refusal) << "RDT draws too";
    // The stations that draw nothing, and the rules that hand out no counted number.
    EXPECT_EQ(runstart::SerialRuleRefusal(kStationQC, kRule), "");
    EXPECT_EQ(runstart::SerialRuleRefusal(kStationEraseAll, kRule), "");
    SetParam("Options", "AutoIncreseSerialNum", "0");
    EXPECT_EQ(runstart::SerialRuleRefusal(kStationMP, kRule), "");
    SetParam("Options", "AutoIncreseSerialNum", "1");
    ASSERT_TRUE(plat::WritePrivateProfileString("Options", "UseBarCode", "1", kRule));
    plat::InvalidateProfileCache();
    EXPECT_EQ(runstart::SerialRuleRefusal(kStationMP, kRule), "");
  }
}

// The shared rule file where the platform setting DriveRoot_C moves it: Start
// checks that one, the layout of a new folder lays it there (not into a
// drive_c below the folder, which nothing reads), and a folder that goes on
// without it is refused by the runner and by Start alike.
TEST_F(SerialRuleCheckTest, TheRuleFileIsFoundWhereTheDrawReadsIt) {
  const std::string moved = dir_.path() + "/moved-c";
  fs::create_directories(moved);
  plat::SetDriveRoot('C', moved);
  EXPECT_EQ(plat::ToHostPath(SerialNumberFilePath()), moved + "/SATA_Setting.ini");

  Lay({}, kSample);
  std::string error;
  EXPECT_FALSE(line::CheckToolFolder(dir_.path(), error));
  EXPECT_NE(error.find("goes on but has no moved-c/SATA_Setting.ini"), std::string::npos) << error;
  EXPECT_NE(
      StartRefusal().find("The serial-number rule " + moved + "/SATA_Setting.ini has no [General Info] SerialNum"),
      std::string::npos)
      << StartRefusal();

  testsupport::TempDir fresh;
  const line::FolderPlan plan = MpPlan(fresh.path());
  line::FolderResult laid;
  const std::string movedAbsolute = fresh.path() + "/../shared-c";
  plat::SetDriveRoot('C', movedAbsolute);
  ASSERT_TRUE(line::PrepareToolFolder(plan, laid, error)) << error;
  EXPECT_TRUE(fs::is_regular_file(movedAbsolute + "/SATA_Setting.ini"));
  EXPECT_FALSE(fs::exists(fresh.path() + "/drive_c"));
  EXPECT_TRUE(line::CheckToolFolder(fresh.path(), error)) << error;
  fs::remove_all(movedAbsolute);
}

// A work order that would put the log tree elsewhere, and a folder file that is a
// link: Start refuses both, naming them, before anything is written; the layout
// lays no log folder outside the tool folder.
TEST_F(SerialRuleCheckTest, StartRefusesANameThatLeavesTheFolderAndAFileThatIsALink) {
  for (const char* order : {"../../escape", "..\\escape", "/tmp/escape", "C:escape", ".."}) {
    SCOPED_TRACE(order);
    SetParam("General Info", "WorkingNo", order);
    EXPECT_NE(StartRefusal().find(std::string("holds [General Info] WorkingNo=") + order), std::string::npos)
        << StartRefusal();
    line::FolderResult laid;
    std::string error;
    EXPECT_FALSE(line::PrepareToolFolder(MpPlan(dir_.path()), laid, error));
    EXPECT_NE(error.find("would put the log folders outside the tool folder"), std::string::npos) << error;
  }
  SetParam("General Info", "WorkingNo", "WO 0001*A");  // one name, odd characters and all
  EXPECT_EQ(StartRefusal(), "");
  SetParam("General Info", "WorkingNo", "WO0001");

  dir_.write("elsewhere/MPToolSetting.ini", dir_.read("Configuration/System/MPToolSetting.ini"));
  fs::remove(dir_.file("Configuration/System/MPToolSetting.ini"));
  ASSERT_EQ(::symlink(dir_.file("elsewhere/MPToolSetting.ini").c_str(),
                      dir_.file("Configuration/System/MPToolSetting.ini").c_str()),
            0);
  EXPECT_NE(StartRefusal().find(dir_.file("Configuration/System/MPToolSetting.ini") + " is a symbolic link"),
            std::string::npos)
      << StartRefusal();
  fs::remove(dir_.file("Configuration/System/MPToolSetting.ini"));
  fs::rename(dir_.file("elsewhere/MPToolSetting.ini"), dir_.file("Configuration/System/MPToolSetting.ini"));

  const std::string record = plat::ToHostPath(record_);
  dir_.write("elsewhere/record.ini", "[Serial Number]\r\nLast Serial Number=QXSIM000000000000001\r\n");
  ASSERT_EQ(::symlink(dir_.file("elsewhere/record.ini").c_str(), record.c_str()), 0);
  EXPECT_NE(StartRefusal().find(record + " is a symbolic link"), std::string::npos) << StartRefusal();
}

// A layout stopped half way (here: its write of the tool settings fails, as a kill
// would stop it) leaves the folder marked: nothing ran there, so it is no folder
// that goes on, and the next layout lays it whole. The same files without the
// mark (left by an older build) are refused, saying what is true of them.
TEST(LineLayoutTest, ALayoutStoppedHalfWayIsLaidAnew) {
  testsupport::TempDir dir;
  const line::FolderPlan plan = MpPlan(dir.path());
  line::FolderResult laid;
  std::string error;
  {
    testsupport::WriteFaults faults;
    faults.Fail("MPToolSetting.ini", EIO);
    ASSERT_FALSE(line::PrepareToolFolder(plan, laid, error));
  }
  ASSERT_TRUE(fs::exists(dir.file("param.ini")));
  ASSERT_FALSE(fs::exists(dir.file("Configuration/System/MPToolSetting.ini")));
  EXPECT_TRUE(fs::exists(dir.file("ferrodan-layout.unfinished")));
  EXPECT_FALSE(line::ToolFolderGoesOn(dir.path()));
  EXPECT_TRUE(line::CheckToolFolder(dir.path(), error)) << error;

  ASSERT_TRUE(line::PrepareToolFolder(plan, laid, error)) << error;
  EXPECT_FALSE(laid.continued);
  EXPECT_FALSE(fs::exists(dir.file("ferrodan-layout.unfinished")));
  for (const char* file : {"param.ini", "Configuration/System/MPToolSetting.ini", "drive_c/SATA_Setting.ini"})
    EXPECT_TRUE(fs::is_regular_file(dir.file(file))) << file;
  EXPECT_TRUE(line::ToolFolderGoesOn(dir.path()));
  EXPECT_TRUE(line::CheckToolFolder(dir.path(), error)) << error;

  // Unmarked (an older build's layout killed before the tool settings): refused,
  // as a folder in which nothing ran.
  fs::remove(dir.file("Configuration/System/MPToolSetting.ini"));
  fs::remove_all(fs::path(dir.path()) / fs::path(plat::ToHostPath(laid.logFolder)).parent_path().filename());
  EXPECT_FALSE(line::CheckToolFolder(dir.path(), error));
  EXPECT_NE(error.find("has no Configuration/System/MPToolSetting.ini, though no run left its records or a saved line"),
            std::string::npos)
      << error;
  EXPECT_EQ(error.find("goes on"), std::string::npos) << error;
}

}  // namespace
