// Reading the drive in a tester from the settings page, on simulated lines: the
// flash detection of Create Ini (two testers, the first failing; a flash not in the
// list), and Detect / Detect ID in tester and U2A mode with and without the port
// mapping file. The slots' command logs show which drive each read reached.
#include <gtest/gtest.h>

#include <string>

#include "device/Globals.h"
#include "engine/FormatText.h"
#include "sim/CommandInfo.h"
#include "sim/SimTestLine.h"
#include "ui/settings/DriveDetection.h"
#include "ui/settings/PageChoices.h"
#include "ui/settings/SettingsFixture.h"

using namespace settings;
using settingstest::SettingsFixture;

namespace {

constexpr const char* kToshibaId = "98 3c 99 a3 7a 51 08";

std::string Line(int slots, const char* mode, const std::string& extra) {
  return FormatText(
             "[line]\nslots = %d\nmode = %s\n[defaults]\nstate = production\nce_count = 8\n"
             "flash_id = 98 3c 99 a3 7a 51 08\n",
             slots, mode) +
         extra;
}

// The slot's drive was asked for its flash ID (vendor sub-operation 14h): the
// detection read that drive (every board also answers the tester discovery).
bool Reached(simtest::SimTestLine& line, int slot) {
  for (const sim::LoggedCommand& c : line.slot(slot).Log().Entries()) {
    const sim::CommandInfo info = sim::ClassifyCdb(c.cdb.data());
    if (info.ataCommand == 0x21 && info.subOp == 0x14) return true;
  }
  return false;
}

class DriveDetectionTest : public SettingsFixture {
 protected:
  // A page of a station whose bring-up leaves the running firmware alone.
  SettingsPageState QcPage() {
    SettingsPageState page = Page(kStationQC);
    SelectQx7310(page);
    return page;
  }
  void WriteMappingFile(const std::string& rows) { WriteFile("drive_c/MP_SSD_NODE/AutoMapping.ini", rows); }
};

TEST_F(DriveDetectionTest, FlashDetectionSkipsAFailingFirstTester) {
  simtest::SimTestLine line(Line(2, "tester", "[slot 1]\nkey_refused = yes\n"));
  SettingsPageState page = QcPage();
  ASSERT_TRUE(DetectFlash(page));
  const std::string failed = FormatText("Device-%d Get Info Failed!!!", line.slot(1).DriveNumber());
  EXPECT_NE(std::find(page.messages.begin(), page.messages.end(), failed), page.messages.end());
  EXPECT_EQ(page.flashId, kToshibaId);
  EXPECT_EQ(page.flashNumber, 8u);
  EXPECT_EQ(page.flashType.empty(), false);
  EXPECT_EQ(page.flashMaker, "Toshiba");
  EXPECT_EQ(page.flashRow, 1);
  EXPECT_TRUE(boxes_->Saw("flash index: 1"));
  EXPECT_FALSE(boxes_->Saw("Not in flash list"));
  EXPECT_FALSE(Reached(line, 1));  // it refused the key before its flash was read
  EXPECT_TRUE(Reached(line, 2));
}

TEST_F(DriveDetectionTest, FlashNotInTheList) {
  simtest::SimTestLine line(Line(1, "tester", "[slot 1]\nflash_id = 2c 44 44 4b a9 00 00\n"));
  SettingsPageState page = QcPage();
  ASSERT_TRUE(DetectFlash(page));
  EXPECT_EQ(page.flashRow, 0);
  EXPECT_TRUE(boxes_->Saw("flash index: 0, Not in flash list"));
}

TEST_F(DriveDetectionTest, NoTesterOnTheLine) {
  simtest::SimTestLine line(Line(1, "tester", "[slot 1]\nusb_ids = 1234:5678\n"));
  SettingsPageState page = QcPage();
  EXPECT_FALSE(DetectFlash(page));
  EXPECT_TRUE(boxes_->Saw("Detect SATA Tester failed !!!"));
}

// Tester mode: Detect reads the drive of the first tester slot, through the boards'
// own slot table; the port map is not consulted.
TEST_F(DriveDetectionTest, DetectInTesterModeReadsTheFirstTesterSlot) {
  simtest::SimTestLine line(Line(3, "tester", ""));
  SettingsPageState page = QcPage();
  bool enumerated = false;
  ASSERT_TRUE(DetectButton(page, [&] { enumerated = true; }));
  EXPECT_FALSE(enumerated);
  EXPECT_EQ(page.flashId, kToshibaId);
  EXPECT_TRUE(Reached(line, 1));
  EXPECT_FALSE(Reached(line, 2));
  EXPECT_FALSE(Reached(line, 3));
  EXPECT_TRUE(boxes_->Saw("Found 1 kind Flash, please Select Your Flash"));
  EXPECT_EQ(page.flashRow, 1);

  // "Detect ID" refuses tester mode with its message alone.
  boxes_->Clear();
  DetectIdButton(page, [&] { enumerated = true; });
  EXPECT_FALSE(enumerated);
  ASSERT_EQ(boxes_->Count(), 1u);
  EXPECT_EQ(boxes_->Shown()[0].text, "Not support tester!!");
}

TEST_F(DriveDetectionTest, DetectInU2AModeByMappingType) {
  struct Case {
    int mappingType;
    int slot;  // the line slot read
  } cases[] = {
      {0, 2},  // packed: the first disk found
      {1, 2},  // by hub: the first disk's own place
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mappingType);
    WriteToolSettings(FormatText("TestStation=QC\r\nCheckBinFileName=0\r\nMappingType=%d\r\n", c.mappingType));
    simtest::SimTestLine line(Line(3, "u2a", "[slot 1]\nconnected = no\n"), true);
    g_bU2AMode = 1;
    SettingsPageState page = QcPage();
    ASSERT_TRUE(DetectButton(page, [&] { line.RefillMapping(); }));
    EXPECT_EQ(g_nMappingType, c.mappingType);
    EXPECT_EQ(page.flashId, kToshibaId);
    for (int s = 1; s <= 3; ++s) EXPECT_EQ(Reached(line, s), s == c.slot) << s;
  }
}

// With the mapping file, Detect matches a row by its port location code and Detect
// ID by its disk link; a row with an empty link is never mapped.
TEST_F(DriveDetectionTest, DetectAndDetectIdWithTheMappingFile) {
  simtest::SimTestLine line(Line(3, "u2a", ""), true);
  g_bU2AMode = 1;
  const auto refill = [&] { line.RefillMapping(); };
  // Port0: slot 1's location with an empty link; Port1: slot 3's location under a
  // link it had before; Port2: slot 2's link under another location.
  WriteMappingFile("[Port0]\r\nPortNode=" + line.slot(1).PortName() + "\r\nSymbolicLink=\r\n" +
                   "[Port1]\r\nPortNode=" + line.slot(3).PortName() + "\r\nSymbolicLink=old-link\r\n" +
                   "[Port2]\r\nPortNode=gone\r\nSymbolicLink=" + line.slot(2).Link() + "\r\n");
  EXPECT_EQ(DetectDeviceIndex(false, refill), 3);  // Port1 by location: mapping entry 3
  EXPECT_EQ(DetectDeviceIndex(true, refill), 2);   // Port2 by link: mapping entry 2

  SettingsPageState page = QcPage();
  ASSERT_TRUE(DetectButton(page, refill));
  EXPECT_TRUE(Reached(line, 3));
  EXPECT_FALSE(Reached(line, 1));
  EXPECT_FALSE(Reached(line, 2));
}

TEST_F(DriveDetectionTest, DetectIdSummaryInU2AMode) {
  simtest::SimTestLine line(Line(2, "u2a", ""), true);
  g_bU2AMode = 1;
  WriteFile("param.ini", "[Device Info]\r\nControllerType=QX7310\r\n");
  SettingsPageState page = QcPage();
  DetectIdButton(page, [&] { line.RefillMapping(); });
  EXPECT_TRUE(boxes_->Saw("m_ROMMode"));
  EXPECT_TRUE(boxes_->Saw(" FW ver: "));
  EXPECT_TRUE(boxes_->Saw("ID:98 3c 99 a3 7a 51 08\r\nPartNo:TH58TFT0DFKLAVF\r\n"));
  EXPECT_TRUE(boxes_->Saw("CE_00: 98_3c_99_a3_7a_51_08_"));
  EXPECT_FALSE(boxes_->Saw("Don't Get SATA Tester!!!"));
  EXPECT_TRUE(Reached(line, 1));
  EXPECT_FALSE(Reached(line, 2));

  // No drive mapped: the message, and nothing more.
  boxes_->Clear();
  for (int s = 1; s <= 2; ++s) line.line().Disconnect(s);
  DetectIdButton(page, [&] { line.RefillMapping(); });
  ASSERT_EQ(boxes_->Count(), 1u);
  EXPECT_EQ(boxes_->Shown()[0].text, "Don't Get SATA Tester!!!");
}

}  // namespace
