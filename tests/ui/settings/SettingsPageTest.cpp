// The settings page window driven through its widgets: the layout of each
// station, the lock and the password, the CE map boxes, the device types, the
// captions, and a recipe loaded, edited and saved.
// The simulator names a field "slots", which Qt defines as a keyword: it comes first.
#include "platform/Paths.h"
#include "sim/SimTestLine.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "ui/mainpage/CSnSettingDlg.h"
#include "ui/settings/PageCaptions.h"
#include "ui/settings/PageLayoutRules.h"
#include "ui/settings/PasswordDialog.h"
#include "ui/settings/RecipeReader.h"
#include "ui/settings/RecipeSave.h"
#include "ui/settings/SettingsPageFixture.h"

using namespace settings;
using settingstest::SettingsPageFixture;

namespace {

class SettingsPageTest : public SettingsPageFixture {};

// What an operator sees after unlocking and choosing each station: the controls
// that tell the stations apart.
TEST_F(SettingsPageTest, StationLayoutThroughTheWidgets) {
  struct Expect {
    int id;
    bool shown, enabled;
    int checked = -1;  // -1: the box keeps the recipe's value
  };
  struct Case {
    int station;
    std::vector<Expect> expect;
  } cases[] = {
      {kStationEraseAll,
       {{1539, true, true},
        {1536, false, true},
        {1641, false, false},
        {1218, true, false},
        {1553, false, true},
        {1589, false, true}}},
      {kStationRDT,
       {{1547, true, false, 1},
        {1570, true, false, 0},
        {1589, true, true},
        {1568, true, true},
        {1815, true, true},
        {1519, false, true},
        {1218, true, false},
        {1553, true, true, 1}}},
      {kStationRDTResult,
       {{1810, true, true},
        {1641, false, false},
        {1547, true, false, 0},
        {1533, false, true},
        {1219, true, true},
        {1589, false, true}}},
      {kStationMP,
       {{1570, true, false, 1},
        {1534, true, true},
        {1217, true, true},
        {1579, false, true, 0},
        {1547, true, false, 0},
        {1891, true, true},
        {1235, true, true},
        {1589, false, true}}},
      {kStationReMP, {{1570, true, false, 0}, {1579, true, true, 0}}},
      {kStationQC,
       {{1551, true, true}, {1570, false, false, 0}, {1530, true, false}, {1543, false, true}, {1218, true, false}}},
      {kStationUpdateFW,
       {{1553, false, true},
        {1589, false, true},
        {1568, false, true},
        {1539, false, true},
        {1536, true, true},
        {1641, true, false}}},
      {kStationReRDT, {{1547, true, false, 1}, {1589, true, true}, {1891, true, true}}},
  };
  OpenPage(kStationMP);
  Unlock();
  for (const Case& c : cases) {
    SCOPED_TRACE(GetStationName(c.station));
    Choose(1521, c.station);
    EXPECT_EQ(page().State().station, c.station);
    for (const Expect& e : c.expect) {
      SCOPED_TRACE(e.id);
      EXPECT_EQ(Shown(e.id), e.shown);
      if (e.shown) { EXPECT_EQ(Enabled(e.id), e.enabled); }
      if (e.checked >= 0) { EXPECT_EQ(Checked(e.id), e.checked == 1); }
    }
  }
  // RDT after MP: the pre-test is checked and the burn-in group shown whatever came before.
  Choose(1521, kStationRDT);
  EXPECT_TRUE(Checked(1547));
  EXPECT_TRUE(page().State().burnInPreTest);
  EXPECT_TRUE(Shown(1225));
}

TEST_F(SettingsPageTest, SetSsdSizeShowsItsBoxAndUnit) {
  OpenPage(kStationMP);
  Unlock();
  ASSERT_TRUE(Checked(1553));  // the MP recipe sets it
  for (bool on : {false, true}) {
    Click(1553);
    EXPECT_EQ(Checked(1553), on);
    EXPECT_EQ(Shown(1567), on);
    EXPECT_EQ(Shown(1221), on);
  }
}

TEST_F(SettingsPageTest, LockedUntilEditAndCeBoxesUntilEnable) {
  OpenPage(kStationMP);
  EXPECT_FALSE(Enabled(1504));
  EXPECT_FALSE(Enabled(1216));
  EXPECT_FALSE(Enabled(1521));
  EXPECT_TRUE(Enabled(1507));
  Unlock();
  EXPECT_TRUE(Enabled(1504));
  EXPECT_TRUE(Enabled(1505));
  EXPECT_TRUE(Enabled(1307));
  EXPECT_FALSE(Enabled(1507));
  EXPECT_TRUE(Enabled(1216));
  EXPECT_TRUE(Enabled(1521));
  EXPECT_FALSE(Enabled(1641));

  // The MP recipe has a CE map: "Enable" checked, its boxes open in edit mode.
  ASSERT_TRUE(Checked(1901));
  EXPECT_TRUE(Enabled(1906));
  Click(1901);  // unchecked: every box cleared and closed
  for (int id : CeMapControlIds()) {
    EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_FALSE(Checked(id)) << id;
  }
  EXPECT_EQ(page().State().ceMap, 0);
  Click(1901);  // checked again: open, still cleared
  EXPECT_TRUE(Enabled(1906));
  EXPECT_TRUE(Enabled(1922));
  EXPECT_FALSE(Checked(1906));
  Click(1906);
  Click(1922);
  EXPECT_TRUE(Checked(1906));
  EXPECT_TRUE(Checked(1922));
}

TEST_F(SettingsPageTest, PasswordAtTheEditButton) {
  WriteFile("Configuration/System/Password.cfg", "xAxBxCxDx");
  struct Case {
    const char* typed;
    Qt::Key key;
    bool unlocked;
    bool fail;
  } cases[] = {
      {"ABCD", Qt::Key_Return, true, false},
      {"ABCDE", Qt::Key_Return, true, false},
      {"ABC", Qt::Key_Return, false, true},
      {"ABCD", Qt::Key_Escape, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    OpenPage(kStationMP);
    boxes_->Clear();
    QTimer::singleShot(0, [&] {
      auto* dialog = dynamic_cast<PasswordDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      QTest::keyClicks(dialog->edit(), c.typed);
      QTest::keyClick(dialog->edit(), c.key);
    });
    Click(1507);
    EXPECT_EQ(page().State().editMode, c.unlocked);
    EXPECT_EQ(Enabled(1504), c.unlocked);
    EXPECT_EQ(Enabled(1507), !c.unlocked);
    EXPECT_EQ(boxes_->Saw("Fail"), c.fail);
    EXPECT_EQ(boxes_->Count(), c.fail ? 1u : 0u);
  }
}

TEST_F(SettingsPageTest, LeavingAskedOnlyWhileUnsaved) {
  OpenPage(kStationMP);
  EXPECT_TRUE(page().OnKillActive());
  EXPECT_EQ(boxes_->Count(), 0u);  // locked: nothing asked

  Unlock();
  boxes_->QueueAnswers({plat::IDCANCEL});
  EXPECT_FALSE(page().OnKillActive());
  EXPECT_TRUE(boxes_->Saw("Exit without saving?"));
  EXPECT_TRUE(page().State().editMode);
  EXPECT_TRUE(Enabled(1504));

  boxes_->Clear();
  boxes_->QueueAnswers({plat::IDOK});
  EXPECT_TRUE(page().OnKillActive());
  EXPECT_EQ(boxes_->Count(), 1u);
  EXPECT_FALSE(page().State().editMode);
  EXPECT_FALSE(Enabled(1504));
  EXPECT_FALSE(Enabled(1521));
  EXPECT_TRUE(Enabled(1507));
  EXPECT_TRUE(page().OnKillActive());
  EXPECT_EQ(boxes_->Count(), 1u);
}

// Each device type chosen in the list reaches the saved recipe as its form factor,
// with its model name and a DDR size of 32.
TEST_F(SettingsPageTest, DeviceTypesReachTheRecipe) {
  struct Case {
    int entry;
    const char* formFactor;
    const char* modelName;
  } cases[] = {
      {0, "2.5\"", "SATA SSD"}, {3, "CFast", "CFast"},     {5, "BGA_NAND_uSSD", "SATA SSD"},
      {6, "M.2", "SATA SSD"},   {8, "Module", "SATA SSD"}, {10, "2.5 Lite", "SATA SSD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    OpenPage(kStationMP);
    Unlock();
    Type(1224, "64");
    Choose(1536, c.entry);
    EXPECT_EQ(Text(1217).toStdString(), c.modelName);
    EXPECT_EQ(Text(1224), "32");
    Click(1504);
    ASSERT_FALSE(page().State().editMode) << (boxes_->Count() ? boxes_->Shown().back().text : "");
    EXPECT_EQ(plat::GetProfileString("Device Info", "SSD Size", "", ".\\param.ini"), c.formFactor);
    EXPECT_EQ(plat::GetProfileString("General Info", "ModelName", "", ".\\param.ini"), c.modelName);
  }
}

// The station switched on the page from EraseAll to the burn-in stations: the
// model name and the DDR size the operator set stay (they are not the device
// type's defaults) and reach the saved recipe.
TEST_F(SettingsPageTest, SwitchingTheStationKeepsTheOperatorsValues) {
  for (const int station : {kStationRDT, kStationReRDT, kStationMP}) {
    SCOPED_TRACE(station);
    OpenPage(kStationEraseAll);
    Unlock();
    const std::string model = Text(1217).toStdString();  // the recipe's own, not the default
    ASSERT_NE(model, "SATA SSD");
    Type(1224, "256");
    ASSERT_EQ(Text(1224), "256");
    Choose(1521, station);
    EXPECT_EQ(Text(1217).toStdString(), model);
    EXPECT_EQ(Text(1224), "256");
    Click(1504);
    ASSERT_FALSE(page().State().editMode) << (boxes_->Count() ? boxes_->Shown().back().text : "");
    plat::InvalidateProfileCache();
    EXPECT_EQ(plat::GetProfileString("General Info", "ModelName", "", ".\\param.ini"), model);
    EXPECT_EQ(plat::GetProfileString("Options", "DDRSize", "", ".\\param.ini"), "256");
  }
}

TEST_F(SettingsPageTest, CaptionsFromTheLanguageFile) {
  WriteFile("Configuration/System/ENG.ini",
            "[Set Param]\r\nIDC_BTN_INI_SAVE=  Save it  \r\nIDC_STATIC_SN=Start SN\r\n"
            "STR_FixedSerialNum=Fixed SN\r\nSTR_CheckPCBurnInMark=Check PC BurnIn Mark\r\n"
            "IDC_CHECK_CheckSelfBurnInTable=Self table\r\n");
  OpenPage(kStationMP);
  const PageControls& c = page().Controls();
  EXPECT_EQ(c.Caption(1504), "Save it");
  EXPECT_EQ(c.Caption(1559), "Start SN");
  EXPECT_EQ(c.Caption(1505), "");        // a key the file lacks: blank
  EXPECT_EQ(c.Caption(1571), "MP BIN");  // no key of its own: the dialog's caption
  EXPECT_EQ(c.Caption(1570), "Self table");
  Unlock();
  Click(1534);  // "Use Same Serial Num"
  EXPECT_EQ(c.Caption(1559), "Fixed SN");
  Click(1534);
  EXPECT_EQ(c.Caption(1559), "Start SN");
  Choose(1521, kStationQC);
  EXPECT_EQ(c.Caption(1570), "Check PC BurnIn Mark");
  Choose(1521, kStationMP);
  EXPECT_EQ(c.Caption(1570), "Self table");

  // A language file without the section blanks every caption the page sets.
  WriteFile("Configuration/System/ENG.ini", "[Other]\r\nIDC_BTN_INI_SAVE=Save\r\n");
  OpenPage(kStationMP);
  for (int id : {1504, 1507, 1540, 1766, 1777, 1570}) EXPECT_EQ(page().Controls().Caption(id), "") << id;
}

// Each MP firmware-version list writes its character into the "SBFxxxxx" label; a
// "U" in the second list asks for VeloxMLC images.
TEST_F(SettingsPageTest, FirmwareVersionListsSpellTheName) {
  OpenPage(kStationMP);
  Unlock();
  auto* label = qobject_cast<QLabel*>(W(1560));
  Choose(1522, 12);  // C
  Choose(1523, 30);  // U
  Choose(1531, 7);
  EXPECT_EQ(label->text(), "SBFCUxx7");
  EXPECT_TRUE(page().State().needVeloxMLC);
  Choose(1523, 22);  // M
  EXPECT_EQ(label->text(), "SBFCMxx7");
  EXPECT_FALSE(page().State().needVeloxMLC);
}

// "..." opens the SN Setting dialog with the page's rule: Cancel keeps it, OK
// brings the edited rule back into "Start Serial Num".
TEST_F(SettingsPageTest, SerialRuleThroughTheSnSettingDialog) {
  OpenPage(kStationMP);
  Unlock();
  const QString before = Text(1218);
  auto answer = [&](const char* begin, bool ok) {
    QTimer::singleShot(0, [=] {
      auto* dialog = dynamic_cast<mainpage::CSnSettingDlg*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->BeginEdit()->text(), before);
      dialog->BeginEdit()->setText(begin);
      QTest::mouseClick(ok ? dialog->OkButton() : dialog->CancelButton(), Qt::LeftButton);
      if (dialog->isVisible()) dialog->reject();  // a refused rule: end the test's dialog
    });
    Click(1779);
  };
  answer("00000000000000000007", false);
  EXPECT_EQ(Text(1218), before);
  answer("00000000000000000007", true);
  EXPECT_EQ(boxes_->Count(), 0u) << (boxes_->Count() ? boxes_->Shown()[0].text : "");
  EXPECT_EQ(Text(1218), "00000000000000000007");
  EXPECT_EQ(page().State().serial.start, "00000000000000000007");
}

// The program's language file captions every control of the page that has a key.
TEST_F(SettingsPageTest, ShippedLanguageFileCaptionsEveryKeyedControl) {
  std::ifstream in(std::string(FERRO_SOURCE_DIR) + "/data/recipes/ENG.ini", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  WriteFile("Configuration/System/ENG.ini", text.str());
  OpenPage(kStationMP);
  for (int id : CaptionedControlIds()) EXPECT_NE(page().Controls().Caption(id), "") << CaptionKey(id);
  for (int selector : {kCaptionCheckPcBurnInMark, kCaptionFixedSerialNum})
    EXPECT_NE(LoadCaptionText(0, selector), "") << CaptionKey(0, selector);
}

// The station list takes StationName01..09 where set; "Path:" shows the tool
// folder's param.ini when IniFilePath is empty.
TEST_F(SettingsPageTest, StationNamesAndThePath) {
  WriteToolSettings("TestStation=MP\r\nStationName03=Result Check\r\n");
  WriteFile("param.ini", settingstest::GoldenRecipe(kStationMP));
  SettingsPage page;
  page.OnSetActive();
  QComboBox* stations = page.Controls().Combo(1521);
  ASSERT_EQ(stations->count(), 9);
  EXPECT_EQ(stations->itemText(0), "01");
  EXPECT_EQ(stations->itemText(2), "Result Check");
  EXPECT_EQ(stations->itemText(8), "09");
  EXPECT_EQ(stations->currentIndex(), kStationMP);
  EXPECT_EQ(page.Controls().Edit(1223)->text(), "C:\\Tool\\param.ini");
}

TEST_F(SettingsPageTest, RightDoubleClickTogglesDetectId) {
  OpenPage(kStationMP);
  EXPECT_TRUE(W(1778)->isHidden());
  for (bool shown : {true, false}) {
    QTest::mouseDClick(&page(), Qt::RightButton, {}, QPoint(2, 2));
    EXPECT_EQ(!W(1778)->isHidden(), shown);
  }
}

// A recipe loaded, edited through the widgets and saved gives the file the page
// model writes for the same state; the board type waits for the save.
TEST_F(SettingsPageTest, LoadEditSaveGivesTheModelsFile) {
  OpenPage(kStationMP);
  EXPECT_EQ(Text(1216), "WO240301");
  EXPECT_EQ(page().Controls().Combo(1891)->currentIndex(), 4);
  Unlock();
  Type(1216, "WO777");
  Type(1217, "QX SSD 512G");
  Choose(1891, 2);
  Click(1573);  // "Disable Smart ID - C4" off
  Choose(1519, 9);
  EXPECT_EQ(ReadFile("param.ini"), settingstest::GoldenRecipe(kStationMP));  // nothing written yet
  Click(1504);
  ASSERT_FALSE(page().State().editMode);
  const std::string saved = ReadFile("param.ini");
  EXPECT_EQ(opened_, ".\\param.ini");
  boxes_->Clear();
  EXPECT_TRUE(page().OnKillActive());  // saved: nothing asked
  EXPECT_EQ(boxes_->Count(), 0u);

  // The model, from the same file, with the same edits.
  WriteFile("param.ini", settingstest::GoldenRecipe(kStationMP));
  SettingsPageState model;
  InitialiseSettingsPage(model);
  ActivateSettingsPage(model);
  model.editMode = model.commandsEnabled = true;
  model.workingOrder = "WO777";
  model.modelName = "QX SSD 512G";
  model.boardType = 2;
  model.disableSmartC4 = false;
  model.maxBadPercent = 9;
  ASSERT_TRUE(Save(model));
  EXPECT_EQ(saved, ReadFile("param.ini"));
  EXPECT_NE(saved.find("MP_BoardType=2"), std::string::npos);
  EXPECT_NE(saved.find("WorkingNo=WO777"), std::string::npos);
}

// "Detect" and "Create Ini" on a simulated tester line: the drive's flash is
// selected in the list, and Create Ini reads the drive and compares it with the
// page before it writes.
TEST_F(SettingsPageTest, DetectAndCreateIniReadTheDrive) {
  simtest::SimTestLine line(
      "[line]\nslots = 2\nmode = tester\n[defaults]\nstate = production\nce_map = 103\n"
      "flash_id = 98 3c 99 a3 7a 51 08\n");  // the CE map the recipe names
  OpenPage(kStationQC);
  Unlock();
  QComboBox* flash = page().Controls().Combo(1535);
  Click(1777);
  flash->hidePopup();
  EXPECT_TRUE(boxes_->Saw("Found 1 kind Flash, please Select Your Flash"));
  EXPECT_EQ(flash->currentIndex(), 1);
  EXPECT_EQ(page().State().flashId, "98 3c 99 a3 7a 51 08");
  EXPECT_TRUE(Enabled(1777));

  // The MP station brings the drive up on its burner code from the MP BIN: the
  // collection's image for this flash.
  sim::CollectionRecord record;
  record.wholeRecord = EncodeFlashRecord(settingstest::ToshibaTlc());
  WriteBytes("FW/MP/15002C0001.bin",
             sim::BuildCollectionFile({record}, {{"TB16", sim::BuildImage(settingstest::SmallImage())}}));
  boxes_->Clear();
  Choose(1521, kStationMP);
  Type(1218, "AB000001");
  CreateIni();
  EXPECT_TRUE(boxes_->Saw("Maker:Toshiba")) << (boxes_->Count() ? boxes_->Shown()[0].text : "");
  // The drive's DRAM is not the recipe's: refused, the working file as it was.
  EXPECT_TRUE(boxes_->Saw("Device used DDR size: 256MB !!!"));
  EXPECT_EQ(ReadFile("param.ini"), settingstest::GoldenRecipe(kStationQC));
  // The refusal gives the page back: the commands and the edit controls.
  EXPECT_TRUE(Enabled(1307));
  EXPECT_TRUE(Shown(1307));
  EXPECT_FALSE(Shown(1550));
  EXPECT_TRUE(Enabled(1504));
  EXPECT_TRUE(Enabled(1505));
  EXPECT_TRUE(Enabled(1216));
}

// "Save as": a cancelled dialog changes nothing; a chosen file receives the
// recipe, is copied over the working file and the page locks. A rejected MP BIN
// says the file-name rule when it is that, and leaves the accepted file and the
// commands as they were.
TEST_F(SettingsPageTest, SaveAsAndLoadingAnMpBin) {
  OpenPage(kStationMP);
  Unlock();
  std::optional<std::string> choice;
  page().chooseFile = [&](SettingsPage::FileChoice) { return choice; };
  Type(1216, "WO-AS");
  Click(1505);
  EXPECT_TRUE(page().State().editMode);
  EXPECT_EQ(ReadFile("param.ini"), settingstest::GoldenRecipe(kStationMP));

  choice = ".\\copy.ini";
  Click(1505);
  ASSERT_FALSE(page().State().editMode) << (boxes_->Count() ? boxes_->Shown().back().text : "");
  EXPECT_NE(ReadFile("copy.ini").find("WorkingNo=WO-AS"), std::string::npos);
  EXPECT_EQ(ReadFile("param.ini"), ReadFile("copy.ini"));
  EXPECT_EQ(Text(1223), ".\\copy.ini");
  EXPECT_FALSE(Enabled(1504));

  Unlock();
  const QString accepted = Text(1220);
  WriteFile("FW/MP/broken.bin", "not an image");
  choice = ".\\FW\\MP\\broken.bin";
  Click(1272);
  EXPECT_EQ(boxes_->Count(), 1u);
  // A file name outside the name rule while the rule is on: refused, the rule said.
  WriteToolSettings("TestStation=MP\r\nCheckBinFileName=1\r\n");
  choice = ".\\FW\\QX7310_MP_SBFM1.03.bin";
  Click(1272);
  ASSERT_EQ(boxes_->Count(), 2u);
  EXPECT_EQ(boxes_->Shown().back().text,
            "File Name is not correct !!\nMP BIN File: " + plat::ToHostPath(".\\FW\\QX7310_MP_SBFM1.03.bin") +
                "\nThe file name must begin with \"15002C\".");
  for (int id : {1504, 1505, 1307}) EXPECT_TRUE(Enabled(id)) << id;
  EXPECT_EQ(Text(1220), accepted);
  EXPECT_TRUE(page().State().editMode);  // "Edit" has nothing to unlock: the page is open
  EXPECT_TRUE(Enabled(1272));
}

// The sample set's tool settings and its own firmware files, as a tool folder
// laid out from it holds them: "Load" of each is accepted without a word.
TEST_F(SettingsPageTest, TheSampleSetsOwnFirmwareFilesLoad) {
  OpenPage(kStationRDT);
  std::ifstream sample(std::string(FERRO_SOURCE_DIR) + "/data/recipes/MPToolSetting.ini", std::ios::binary);
  std::ostringstream toolSettings;
  toolSettings << sample.rdbuf();
  ASSERT_FALSE(toolSettings.str().empty());
  WriteFile("Configuration/System/MPToolSetting.ini", toolSettings.str());
  std::vector<std::string> names;
  ASSERT_TRUE(sim::WriteSampleImages(dir_.path() + "/FW", &names));
  Unlock();
  std::optional<std::string> choice;
  page().chooseFile = [&](SettingsPage::FileChoice) { return choice; };
  const struct {
    int load, edit;
    std::string file;
  } loads[] = {{1272, 1220, names.at(0)}, {1275, 1225, names.at(1)}};
  for (const auto& load : loads) {
    SCOPED_TRACE(load.file);
    choice = ".\\FW\\" + load.file;
    Click(load.load);
    EXPECT_EQ(boxes_->Count(), 0u) << boxes_->Shown().back().text;
    EXPECT_EQ(Text(load.edit).toStdString(), *choice);
  }
  for (int id : {1504, 1505, 1307}) EXPECT_TRUE(Enabled(id)) << id;
}

// Create Ini with the drive's own sizes typed: the recipe carries the flash the
// drive was found to hold; it asks nothing of a DDR size that is the default for
// the size (128 GB, 256 MB); every key the page does not show and every value it
// shows stays; the page locks as after Save, so leaving it asks nothing.
TEST_F(SettingsPageTest, CreateIniWritesTheRecipeOfTheDriveRead) {
  simtest::SimTestLine line(
      "[line]\nslots = 1\nmode = tester\n[defaults]\nstate = production\nce_count = 8\n"
      "flash_id = 98 3c 99 a3 7a 51 08\n");
  sim::CollectionRecord record;
  record.wholeRecord = EncodeFlashRecord(settingstest::ToshibaTlc());
  WriteBytes("FW/MP/15002C0001.bin",
             sim::BuildCollectionFile({record}, {{"TB16", sim::BuildImage(settingstest::SmallImage())}}));
  OpenPage(kStationMP);
  std::string recipe = settingstest::GoldenRecipe(kStationMP);
  recipe.erase(recipe.find("CHCEMap=103\r\n"), 13);  // every CE of the drive counts
  // Keys of the line's recipes that the page does not show.
  const char* const kUnshown[] = {"Skip_Check_eFuse=1", "DoResetSMART=1", "DEVSLP_Control=1", "Save_BadBlock_Log=1",
                                  "TestLoop=3",         "TestInFinity=1", "StopIfFail=1"};
  const std::string options = "Scan_MaxBadPercent=7\r\n";
  recipe.insert(recipe.find(options) + options.size(),
                "Skip_Check_eFuse=1\r\nDoResetSMART=1\r\nDEVSLP_Control=1\r\nSave_BadBlock_Log=1\r\n");
  recipe += "[RD Debug]\r\nTestLoop=3\r\nTestInFinity=1\r\nStopIfFail=1\r\n";
  WriteFile("param.ini", recipe);
  page().OnSetActive();
  Unlock();
  Type(1218, "AB000001");
  Type(1224, "256");
  Type(1219, "128GB");
  Type(1221, "120");
  CreateIni();
  EXPECT_FALSE(boxes_->Saw("Unknown")) << boxes_->Shown().back().text;
  EXPECT_FALSE(boxes_->Saw("DDR setting size Not matched"));
  const std::string written = ReadFile("param.ini");
  EXPECT_NE(written.find("Flh_ID=98 3c 99 a3 7a 51 08"), std::string::npos) << written;
  EXPECT_NE(written.find("Flh_Number=8"), std::string::npos);
  EXPECT_NE(written.find("DDRSize=256"), std::string::npos);
  EXPECT_NE(written.find("Scan_MaxBadPercent=7\r\n"), std::string::npos);  // not the flash table's 5
  for (const char* key : kUnshown) EXPECT_NE(written.find(std::string(key) + "\r\n"), std::string::npos) << key;
  EXPECT_NE(written.find("[RD Debug]"), std::string::npos);

  EXPECT_FALSE(page().State().editMode);
  EXPECT_TRUE(Enabled(1507));
  const size_t asked = boxes_->Count();
  EXPECT_TRUE(page().OnKillActive());
  EXPECT_EQ(boxes_->Count(), asked);  // no "Exit without saving?"
  Unlock();
  for (int id : {1504, 1505, 1307}) EXPECT_TRUE(Enabled(id)) << id;
}

// Create Ini reads the drive on another thread; meanwhile the busy animation
// stands in place of the button and the commands wait; it ends as the read says.
TEST_F(SettingsPageTest, CreateIniReadsTheDriveOffTheWindowThread) {
  OpenPage(kStationMP);
  Unlock();
  Type(1218, "AB000001");
  std::mutex lock;
  std::condition_variable released;
  bool go = false;
  std::atomic<bool> onWindowThread{true};
  page().detectFlash = [&](SettingsPageState&) {
    onWindowThread = QThread::currentThread() == qApp->thread();
    std::unique_lock hold(lock);
    released.wait(hold, [&] { return go; });
    return false;  // no drive
  };
  Click(1307);
  ASSERT_TRUE(page().ReadingDrive()) << (boxes_->Count() ? boxes_->Shown().back().text : "");
  EXPECT_TRUE(Shown(1550));
  EXPECT_FALSE(Shown(1307));
  for (int id : {1504, 1505, 1521}) EXPECT_FALSE(Enabled(id)) << id;
  QTest::qWait(50);  // the window goes on while the drive is read
  EXPECT_TRUE(page().ReadingDrive());
  {
    std::lock_guard hold(lock);
    go = true;
  }
  released.notify_all();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !page().ReadingDrive(); }, 120000));
  EXPECT_FALSE(onWindowThread);
  EXPECT_TRUE(boxes_->Saw("Get Card Info Failed !!!"));
  EXPECT_FALSE(Shown(1550));
  EXPECT_TRUE(Shown(1307));
  for (int id : {1504, 1505, 1307, 1521}) EXPECT_TRUE(Enabled(id)) << id;
}

}  // namespace
