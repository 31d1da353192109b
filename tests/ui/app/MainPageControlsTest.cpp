// The main page's settings controls as the operator meets them when the page opens:
// the lock, the saved Flash ID Mask, the capacity list, the flash map keys and the
// parameter summary.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "AppTestSupport.h"
#include "MainPageOpen.h"
#include "device/StationHelpers.h"
#include "ui/controls/CColorEdit.h"
#include "ui/mainpage/CPropertyPage_QXMP.h"

namespace {

using mainpage::CPropertyPage_QXMP;

// The values the tests trace: seven flash ID bytes with a mask of fourteen hex digits, sizes out
// of order with mixed separators, and no Current_DeviceSize key, so a test that finds that key
// knows the page wrote it.
const char* kParam =
    "[General Info]\r\nWorkingNo=WO77\r\nModelName=SSD-A\r\n"
    "[Device Info]\r\nControllerType=QX7310\r\nISP_MPBINCode=.\\FW\\MP_A.bin\r\n"
    "[Flash Info]\r\nFlh_Type=TLC\r\nFlh_ID=98 3C 98 B3 76 72 08\r\nFlh_Number=4\r\nFlh_Capacity=524288\r\n"
    "Flh_MakeCode=98\r\n"
    "[Options]\r\nFlhIDMask=FFFF0000FFFF00\r\nAutoCapacity_SizeArray=512, 128 256\r\nDDRSize=256\r\n";

class MainPageControlsTest : public apptest::WindowFixture {
 protected:
  // LockIniFile=1 opens the page with its lists disabled, so a test that works a list has to
  // enable it first. Capacity, FlashTypeFile and FlashCEType are saved choices the page must
  // select again.
  MainPageControlsTest()
      : WindowFixture(
            "TestStation=MP\r\nLockIniFile=1\r\nCapacity=256\r\nFlashTypeFile=A.ini\r\n"
            "FlashCEType=4CE\r\n") {
    folder_.dir().write("param.ini", kParam);
    folder_.dir().write("Configuration/Flash Map Cfg/A.ini", "[Info]\r\nCfg Type=2CE; 4CE, 8CE\r\n");
    plat::InvalidateProfileCache();
  }
  void Open(CPropertyPage_QXMP& page) { apptest::OpenMainPage(page, 1366); }
  std::string ParamKey(const char* section, const char* key) const {
    plat::InvalidateProfileCache();
    return plat::GetProfileString(section, key, "<none>", ".\\param.ini");
  }
};

TEST_F(MainPageControlsTest, LockHoldsTheChoicesUntilCleared) {
  CPropertyPage_QXMP page;
  Open(page);
  EXPECT_TRUE(page.LockCheck()->isChecked());
  for (QComboBox* combo : {page.ParamFileCombo(), page.StationCombo(), page.CapacityCombo()})
    EXPECT_FALSE(combo->isEnabled());
  QTest::mouseClick(page.LockCheck(), Qt::LeftButton);
  for (QComboBox* combo : {page.ParamFileCombo(), page.StationCombo(), page.CapacityCombo()})
    EXPECT_TRUE(combo->isEnabled());
  EXPECT_EQ(ToolSetting("LockIniFile"), "0");
}

TEST_F(MainPageControlsTest, TheSavedMaskSurvivesTheStartAndAnEditIsSaved) {
  CPropertyPage_QXMP page;
  Open(page);
  EXPECT_EQ(page.FlashIdMaskEdit()->text().toStdString(), "FFFF0000FFFF00");
  // Checked before any typing: opening the page must leave the stored mask as it was.
  EXPECT_EQ(ParamKey("Options", "FlhIDMask"), "FFFF0000FFFF00");
  page.FlashIdMaskEdit()->clear();
  // No Enter is sent and the focus is not moved, so the typing alone must save the mask, and a
  // short one is stored without padding.
  QTest::keyClicks(page.FlashIdMaskEdit(), "FF0F");
  EXPECT_EQ(ParamKey("Options", "FlhIDMask"), "FF0F");
}

TEST_F(MainPageControlsTest, CapacityListFlashMapAndClear) {
  CPropertyPage_QXMP page;
  Open(page);
  std::vector<std::string> sizes;
  for (int i = 0; i < page.CapacityCombo()->count(); ++i)
    sizes.push_back(page.CapacityCombo()->itemText(i).toStdString());
  // "512, 128 256" splits at comma and space, is put in rising order and gets "default" in front.
  EXPECT_EQ(sizes, (std::vector<std::string>{"default", "128", "256", "512"}));
  EXPECT_EQ(page.CapacityCombo()->currentText().toStdString(), "256");
  EXPECT_EQ(page.FlashTypeFileCombo()->currentText().toStdString(), "A.ini");
  // "2CE; 4CE, 8CE" splits at both the semicolon and the comma, and the blanks after them add no
  // entries.
  EXPECT_EQ(page.FlashCETypeCombo()->count(), 3);
  EXPECT_EQ(page.FlashCETypeCombo()->currentText().toStdString(), "4CE");
  page.OnBnClickedClear();
  // An empty result holds whether the key was emptied or removed.
  EXPECT_EQ(ToolSetting("FlashTypeFile"), "");
  EXPECT_EQ(ToolSetting("FlashCEType"), "");
}

TEST_F(MainPageControlsTest, SummaryOfTheParameterFileForTheStation) {
  CPropertyPage_QXMP page;
  Open(page);
  // Asserted, as item() returns null past the end and the lines below would dereference it.
  ASSERT_EQ(page.InfoList()->count(), 11);
  EXPECT_EQ(page.InfoList()->item(0)->text().toStdString(), "Info Source : param.INI ");
  // 524288 / 1024 = 512; the saved Capacity of 256 does not change this line.
  EXPECT_EQ(page.InfoList()->item(5)->text().toStdString(), "(5) SSD Total Capacity : 512 GB");
  EXPECT_EQ(page.SummaryLabel(1760)->text().toStdString(), "Firmware : MP_A.bin");
  EXPECT_EQ(page.SummaryLabel(1763)->text().toStdString(), "Device Size :512 GB");
  EXPECT_EQ(ParamKey("Flash Info", "Current_DeviceSize"), "524288");
  // Station EraseAll shows the short form.
  page.StationCombo()->setEnabled(true);
  page.StationCombo()->setCurrentIndex(0);
  // Called by hand, since setCurrentIndex does not emit activated, the signal of a user's choice.
  page.OnSelchangeStation();
  EXPECT_EQ(ToolSetting("TestStation"), "EraseAll");
  ASSERT_EQ(page.InfoList()->count(), 4);
  EXPECT_EQ(page.InfoList()->item(3)->text().toStdString(), "(3) ISP_FW Code : MP_A.bin");
}

// The settings page writes its own station into the tool settings: when the main
// page is shown again, its list and its mode box both name that station.
TEST_F(MainPageControlsTest, TheStationListAndTheModeBoxNameOneStation) {
  CPropertyPage_QXMP page;
  Open(page);
  ASSERT_EQ(page.StationCombo()->currentIndex(), 3);  // MP
  plat::WritePrivateProfileString("General Info", "TestStation", "RDT", ".\\Configuration\\System\\MPToolSetting.ini");
  plat::InvalidateProfileCache();
  // Stands for the page being shown again; it must follow the write, as the open page has already
  // selected MP.
  page.OnSetActive();
  EXPECT_EQ(page.StationCombo()->currentIndex(), 1);
  EXPECT_EQ(page.ModeBox()->GetWindowText(), "RDT Mode");
}

// Before any run the SN box shows the rule's next serial as the drives get it:
// the mask's fixed characters in front, as SN Setting shows it.
TEST_F(MainPageControlsTest, TheSerialBoxShowsTheRulesNextSerialUnderItsMask) {
  const std::string rule = GetSataSettingPath();
  plat::WritePrivateProfileString("General Info", "SerialNum", "00000000000000000001", rule.c_str());
  plat::WritePrivateProfileString("General Info", "SerialNumMask", "QXSIM###############", rule.c_str());
  plat::InvalidateProfileCache();
  CPropertyPage_QXMP page;
  Open(page);
  // The mask's five letters replace the first five digits and each # keeps the digit at its place.
  // The stored serial itself is shown, not the one after it.
  EXPECT_EQ(page.SerialBox()->text().toStdString(), "QXSIM000000000000001");
}

TEST_F(MainPageControlsTest, TheParameterFileListRefillsWhenItDropsDown) {
  CPropertyPage_QXMP page;
  Open(page);
  // Shows the name is absent at first, so finding it later proves the refill.
  EXPECT_EQ(page.ParamFileCombo()->findText("Line_B.ini"), -1);
  folder_.dir().write("Line_B.ini", "[General Info]\r\n");
  page.ParamFileCombo()->setEnabled(true);
  // The popup itself triggers the refill; the page is not opened again.
  page.ParamFileCombo()->showPopup();
  EXPECT_NE(page.ParamFileCombo()->findText("Line_B.ini"), -1);
  // param.ini lies in the same folder, yet the list leaves it out.
  EXPECT_EQ(page.ParamFileCombo()->findText("param.ini"), -1);
  page.ParamFileCombo()->hidePopup();
}

}  // namespace
