// Common ground of the settings-page tests: a scratch tool folder made current
// (tester mode, tool folder "C:\Tool\" whose drive root lies inside it), recorded
// message boxes, the tool settings file, and MP BIN collections that carry flash
// records, made with the simulator's image builder.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "device/Globals.h"
#include "platform/Profile.h"
#include "sim/FirmwareImageBuilder.h"
#include "support/RecordingMessageSink.h"
#include "support/TempDir.h"
#include "ui/settings/FlashList.h"
#include "ui/settings/FlashTables.h"
#include "ui/settings/SettingsPageState.h"

namespace settingstest {

// A TLC part: 256 GB in 8 packages.
inline settings::FlashRecord ToshibaTlc() {
  settings::FlashRecord r;
  r.cellType = 0;      // TLC_16K
  r.maker = 1;         // Toshiba
  r.capacityCode = 8;  // 262144 MB
  r.packageCount = 8;
  r.mpBinType = "TB16";
  // Tests that simulate a tester line spell out the same seven bytes, "98 3c 99 a3 7a 51 08", as
  // the drive's flash ID. Change them here and there together, or the drive no longer matches this
  // record.
  r.id = {0x98, 0x3c, 0x99, 0xa3, 0x7a, 0x51, 0x08};
  r.partNo = "TH58TFT0DFKLAVF";
  r.rdtBinType = "TR16";
  r.tlcEcc = 0x28;
  r.slcEcc = 0x10;
  r.tlcTestLoop = 3;
  r.slcTestLoop = 5;
  // Has to differ from the Scan_MaxBadPercent=7 of the golden MP recipe: the Create Ini test tells
  // by it that the recipe's value was kept and not replaced by this one.
  r.maxBadPercent = 5;
  r.rdtMaxBadPercent = 4;
  return r;
}

// An MLC part with a second ID: 64 GB in 4 packages.
inline settings::FlashRecord MicronMlc() {
  settings::FlashRecord r;
  r.cellType = 3;      // MLC_8K
  r.maker = 8;         // Micron
  r.capacityCode = 3;  // 65536 MB
  r.packageCount = 4;
  r.mpBinType = "MM08";
  r.id = {0x2c, 0x84, 0x64, 0x3c, 0xa5, 0x00, 0x00};
  r.partNo = "MT29F256G08";
  r.rdtBinType = "MR08";
  // The Toshiba record sets no second ID, so the two parts together cover records with and without
  // one.
  r.id2 = {0x2c, 0x88, 0x44, 0x4b, 0xa9, 0x00, 0x00};
  return r;
}

// A small image: little code, so that files stay small.
inline sim::FirmwareImageSpec SmallImage(bool rdt = false) {
  sim::FirmwareImageSpec spec;
  // The flag is the one difference between the MP image and the burn-in image that SetUp writes.
  spec.rdt = rdt;
  spec.sections = {{{0x00000000, 0x400}}};
  spec.normalDataBytes = 0x400;
  return spec;
}

// Records and images are independent lists, so their lengths may differ. The images are named IM0,
// IM1 and so on, not after a record's mpBinType; a test that needs the image belonging to a flash
// builds its own collection with an entry named "TB16".
inline std::vector<uint8_t> CollectionFile(const std::vector<settings::FlashRecord>& records,
                                           const std::vector<std::vector<uint8_t>>& images) {
  std::vector<sim::CollectionRecord> stored;
  for (const settings::FlashRecord& r : records) {
    sim::CollectionRecord c;
    // The record goes in as the bytes of the settings code's own encoder, so a change of the
    // record layout there reaches these files too.
    c.wholeRecord = settings::EncodeFlashRecord(r);
    stored.push_back(c);
  }
  std::vector<sim::CollectionEntry> entries;
  for (size_t i = 0; i < images.size(); ++i) entries.push_back({"IM" + std::to_string(i), images[i]});
  return sim::BuildCollectionFile(stored, entries);
}

// The page's values that param.ini and the serial-number file carry back or the
// page shows from them, one per line.
inline std::string DescribePage(const settings::SettingsPageState& s) {
  // The result is meant for comparing as text: a line per value or group, with its name, shows
  // which one differs. The three disableSmart flags are joined without commas, so C4 alone set
  // reads "100".
  std::ostringstream o;
  o << "station=" << s.station << "\nworkingOrder=" << s.workingOrder << "\nmodelName=" << s.modelName
    << "\nserial=" << s.serial.start << "," << s.serial.end << "," << s.serial.mask << "," << s.serial.length << ","
    << s.serial.addDate << "," << s.serial.dateType << "," << s.serial.datePos
    << "\nuseSameSerialNum=" << s.useSameSerialNum << "\ncontrollerSelected=" << s.controllerSelected
    << "\nfwName=" << s.fwName << "\ndeviceType=" << s.deviceType << "\nsataSpeed=" << s.sataSpeed
    << "\ntotalCapacity=" << s.totalCapacity << "\nddrSize=" << s.ddrSize << "\nsetSsdSize=" << s.setSsdSize
    << "\nssdSize=" << s.ssdSize << "\ndevslp=" << s.devslp << "\nindustrialSpec=" << s.industrialSpec
    << "\nputThermalSensor=" << s.putThermalSensor << "\nonlyDoIsp=" << s.onlyDoIsp
    << "\nforceToErase=" << s.forceToErase << "\ncheckBurnInMark=" << s.checkBurnInMark
    << "\nburnInPreTest=" << s.burnInPreTest << "\ncheckSelfBurnInTable=" << s.checkSelfBurnInTable
    << "\ncheckKeepRdtResult=" << s.checkKeepRdtResult << "\ndisableSmart=" << s.disableSmartC4 << s.disableSmartC7
    << s.disableSmartC2 << "\nresetSmartAfterMp=" << s.resetSmartAfterMp << "\nskipSdr=" << s.skipSdr
    << "\nenableSsc=" << s.enableSsc << "\nboardType=" << s.boardType << "\nflashInterface=" << s.flashInterface
    << "\nmaxBadPercent=" << s.maxBadPercent << "\nrdtMaxBadPercent=" << s.rdtMaxBadPercent
    << "\nrdtFailPercents=" << s.rdtEraseFailPercent << "," << s.rdtProgramFailPercent << "," << s.rdtReadFailPercent
    << "\nfixedTemperature=" << s.fixedTemperature << "\necc=" << s.eccThreshold << "," << s.slcEccThreshold
    << "\ncapacityLimits=" << s.maxCapacity << "," << s.minCapacity << "\ncycles=" << s.testingCycle << "," << s.loop
    << "," << s.slcTestingCycle << "," << s.slcLoop << "\nceMap=" << s.ceMapEnable << "," << s.ceMap
    << "\nbins=" << s.mpBinPath << "," << s.burnInBinPath << "\nflashRow=" << s.flashRow << "\nflash=" << s.flashType
    << "," << s.flashMaker << "," << s.flashCapacity << "," << s.flashNumber << "," << s.flashId
    << "\nscan=" << s.scanBarCode << "," << s.scanWwn << "\nuseFlashClk200=" << s.useFlashClk200 << "\nmpFwVersion=";
  // A comma follows the last entry too: 12, 30, 7 gives "12,30,7,".
  for (const int entry : s.mpFwVersion) o << entry << ",";
  o << "\n";
  return o.str();
}

// Relative to the current folder, so it reaches the file SetUp writes only while cwd_ holds. The
// name begins with "15002C", which the file-name rule demands once a test sets CheckBinFileName=1.
inline constexpr const char* kMpBin = ".\\FW\\MP\\15002C0001.bin";
inline constexpr const char* kBurnInBin = ".\\FW\\RDT\\15002T0001.bin";

class SettingsFixture : public ::testing::Test {
 protected:
  SettingsFixture() : cwd_(dir_.path()) {}

  void SetUp() override {
    // Both globals outlive the test, so their values are taken before being overwritten and
    // TearDown puts them back.
    savedTool_ = g_strToolFolder.Get();
    savedU2A_ = g_bU2AMode.load();
    g_strToolFolder = "C:\\Tool\\";
    g_bU2AMode = 0;
    WriteToolSettings("TestStation=MP\r\nCheckBinFileName=0\r\n");
    WriteBytes("FW/MP/15002C0001.bin", CollectionFile({ToshibaTlc(), MicronMlc()}, {sim::BuildImage(SmallImage())}));
    WriteBytes("FW/RDT/15002T0001.bin", sim::BuildSingleImageFile(SmallImage(true)));
    // The empty file is there for its folder, which stands for the root of drive C.
    dir_.write("drive_c/.keep", "");
  }

  void TearDown() override {
    g_strToolFolder = savedTool_;
    g_bU2AMode = savedU2A_;
    // The next test uses the same file names in another folder and must not be given this test's
    // cached values.
    plat::InvalidateProfileCache();
  }

  void WriteFile(const std::string& name, const std::string& content) {
    dir_.write(name, content);
    // Without this a profile read after the write could still return the old content. A test that
    // changes an ini file by another route drops the cache itself.
    plat::InvalidateProfileCache();
  }
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    // Built from the iterator range, so zero bytes inside an image do not end the string.
    WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  std::string ReadFile(const std::string& name) const { return dir_.read(name); }
  void WriteToolSettings(const std::string& generalInfoLines) {
    // Replaces the whole file, so keys of an earlier call are gone and each caller passes every
    // line it needs, with its line ends.
    WriteFile("Configuration/System/MPToolSetting.ini", "[General Info]\r\n" + generalInfoLines);
  }

  // A page as it opens here: the flash list of the MP BIN, the station given.
  settings::SettingsPageState Page(int station = kStationMP) {
    settings::SettingsPageState page;
    page.moduleFolder = dir_.path();
    page.station = station;
    // SetUp writes no param.ini; a test that reads it creates it first.
    page.paramPath = ".\\param.ini";
    page.mpBinPath = kMpBin;
    page.burnInBinPath = kBurnInBin;
    settings::LoadFlashList(page, kMpBin, true, "");
    return page;
  }

  // The order of these members matters: cwd_ is built from the path of dir_, and destruction runs
  // backwards, so cwd_ ends before the folder object does.
  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_;
  // Boxes add up through the whole test, also across several OpenPage calls, until Clear is
  // called.
  testsupport::ScopedMessageSink boxes_;

 private:
  std::string savedTool_;
  uint8_t savedU2A_ = 1;
};

}  // namespace settingstest
