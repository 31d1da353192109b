// The settings page held to the recipe-key catalogue (engine/RecipeKeys.h): the
// keys a save writes are the catalogue's page rows, each in the section its row
// gives for the station, and a key missing from the file reads as its row's
// default. The key sets come from the catalogue and from what the page does, not
// from the page's source.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device/StationHelpers.h"
#include "engine/RecipeKeys.h"
#include "platform/IniDocument.h"
#include "platform/Profile.h"
#include "run/RecipeNeeds.h"
#include "ui/settings/PageChoices.h"
#include "ui/settings/RecipeReader.h"
#include "ui/settings/RecipeSave.h"
#include "ui/settings/SettingsFixture.h"
#include "ui/settings/StationRules.h"

using namespace settings;
using plat::ini::IniDocument;
using settingstest::SettingsFixture;

namespace {

using SectionKey = std::pair<std::string, std::string>;

std::string LowerText(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

SectionKey KeyPlace(const std::string& section, const std::string& key) { return {LowerText(section), LowerText(key)}; }

std::string PlaceName(const SectionKey& k) { return "[" + k.first + "] " + k.second; }

class RecipePageKeysTest : public SettingsFixture {
 protected:
  void SetStation(int station) {
    WriteToolSettings("TestStation=" + GetStationName(station) + "\r\nCheckBinFileName=0\r\n");
  }

  // A page for `station` that takes every branch of a save that writes a key: the
  // 2.5" Lite device type, both ECC thresholds, no forced erase, every box checked.
  SettingsPageState FullPage(int station) {
    SettingsPageState page = Page(station);
    ControllerChosen(page);
    page.flashRow = 1;
    ShowFlashInfo(page);
    page.deviceType = kDeviceType25Lite;
    page.totalCapacity = "256GB";
    page.forceToErase = false;
    page.devslp = page.industrialSpec = page.putThermalSensor = page.onlyDoIsp = true;
    page.checkBurnInMark = page.checkSelfBurnInTable = page.checkKeepRdtResult = true;
    page.disableSmartC4 = page.disableSmartC7 = page.disableSmartC2 = page.resetSmartAfterMp = true;
    page.skipSdr = page.enableSsc = page.testingCycle = page.slcTestingCycle = true;
    page.eccThreshold = 0x30;
    page.slcEccThreshold = 0x18;
    page.ceMapEnable = true;
    page.ceMap = 0x0103;
    ApplyStationValues(page);
    return page;
  }

  // The param.ini a save of the full page writes into an empty file.
  std::string SavedFullPage(int station) {
    std::remove((dir_.path() + "/param.ini").c_str());
    plat::InvalidateProfileCache();
    SetStation(station);
    SettingsPageState page = FullPage(station);
    EXPECT_TRUE(SaveParameterFile(page, true));
    return ReadFile("param.ini");
  }

  // The page loaded from `text` as the working file.
  std::string LoadedPage(int station, const std::string& text) {
    WriteFile("param.ini", text);
    SettingsPageState page = Page(station);
    LoadParameterFile(page);
    return settingstest::DescribePage(page);
  }
};

// Every key a save writes is a page row of the catalogue, in the section the row
// gives for the station; no row written by hand is written; and every page row is
// written by the save of some station.
TEST_F(RecipePageKeysTest, ASaveWritesThePageRowsInTheirSectionsAndNoOtherKey) {
  std::set<const recipe::Key*> written;
  for (int station = kStationEraseAll; station <= kStationReRDT; ++station) {
    SCOPED_TRACE(GetStationName(station));
    std::map<SectionKey, const recipe::Key*> rows;
    for (const recipe::Key& row : recipe::Catalogue()) {
      const std::string section = recipe::SectionOf(row, station);
      if (!section.empty()) rows.emplace(KeyPlace(section, row.key), &row);
    }
    const IniDocument doc = IniDocument::Parse(SavedFullPage(station));
    size_t keys = 0;
    for (const std::string& section : doc.SectionNames()) {
      for (const std::string& key : doc.Keys(section)) {
        ++keys;
        const auto row = rows.find(KeyPlace(section, key));
        if (row == rows.end()) {
          ADD_FAILURE() << PlaceName(KeyPlace(section, key)) << " is written but is no catalogue row for this station";
          continue;
        }
        EXPECT_EQ(row->second->writer, recipe::Writer::Page) << PlaceName(row->first) << " is a row written by hand";
        written.insert(row->second);
      }
    }
    EXPECT_GT(keys, 80u);
  }
  for (const recipe::Key& row : recipe::Catalogue()) {
    if (row.writer == recipe::Writer::Page) {
      EXPECT_EQ(written.count(&row), 1u) << "[" << row.section << "] " << row.key << " is a page row no save writes";
    }
  }
}

// A recipe the page saves for a station is one Start takes for it: every key the
// station needs is written where the station reads it, each flag as 0 or 1.
TEST_F(RecipePageKeysTest, ARecipeThePageSavesIsOneStartTakesForItsStation) {
  for (int station = kStationEraseAll; station <= kStationReRDT; ++station) {
    SCOPED_TRACE(GetStationName(station));
    SavedFullPage(station);
    plat::InvalidateProfileCache();
    EXPECT_EQ(runstart::RecipeKeyRefusal(station, ".\\param.ini"), "");
  }
}

// Every entry of the page's lists is a value Start takes: the first and the last
// of each list, saved for the MP station (which reads them all), pass its check.
TEST_F(RecipePageKeysTest, EveryEntryThePageOffersIsAValueStartTakes) {
  const int station = kStationMP;
  const struct {
    const char* list;
    std::function<void(SettingsPageState&, bool)> choose;  // true: the last entry
  } lists[] = {
      {"SATA Speed", [](SettingsPageState& p, bool last) { p.sataSpeed = last ? kSataSpeedCount - 1 : 0; }},
      {"Board Type", [](SettingsPageState& p, bool last) { p.boardType = last ? 15 : 0; }},
      {"Flash Interface",
       [](SettingsPageState& p, bool last) { p.flashInterface = last ? kFlashInterfaceCount - 1 : 0; }},
      {"Max Bad Block Percent",
       [](SettingsPageState& p, bool last) { p.maxBadPercent = last ? kMaxBadPercentTop : 0; }},
      {"RDT Max Bad Block Percent",
       [](SettingsPageState& p, bool last) { p.rdtMaxBadPercent = last ? kRdtMaxBadPercentTop : 0; }},
      {"RDT fail percents",
       [](SettingsPageState& p, bool last) {
         p.rdtEraseFailPercent = p.rdtProgramFailPercent = p.rdtReadFailPercent = last ? kRdtFailPercentTop : 0;
       }},
      {"Fixed Temperature",
       [](SettingsPageState& p, bool last) { p.fixedTemperature = last ? kFixedTemperatureTop : -1; }},
      {"Use Same Serial Num", [](SettingsPageState& p, bool last) { p.useSameSerialNum = last; }},
  };
  for (const auto& list : lists) {
    for (const bool last : {false, true}) {
      SCOPED_TRACE(std::string(list.list) + (last ? ": the last entry" : ": the first entry"));
      std::remove((dir_.path() + "/param.ini").c_str());
      plat::InvalidateProfileCache();
      SetStation(station);
      SettingsPageState page = FullPage(station);
      page.sataSpeed = 2;
      list.choose(page, last);
      ASSERT_TRUE(SaveParameterFile(page, true));
      plat::InvalidateProfileCache();
      EXPECT_EQ(runstart::RecipeKeyRefusal(station, ".\\param.ini"), "");
    }
  }
}

// Where the page reads a missing key otherwise than its row says, with the reason
// (none now: the page reads every key as the flows do). A key not listed here
// reads the same when it is missing as when it holds its row's default.
const std::vector<std::array<const char*, 2>> kPageReadsOtherwise = {};

bool ReadOtherwise(const recipe::Key& row) {
  for (const auto& entry : kPageReadsOtherwise) {
    if (std::string(entry[0]) == row.key) return true;
  }
  return false;
}

TEST_F(RecipePageKeysTest, AMissingKeyReadsAsItsRowsDefault) {
  size_t compared = 0;
  for (const int station : {kStationEraseAll, kStationRDT, kStationMP, kStationReMP, kStationQC}) {
    SCOPED_TRACE(GetStationName(station));
    const std::string saved = SavedFullPage(station);
    for (const recipe::Key& row : recipe::Catalogue()) {
      if (!row.pageReads || ReadOtherwise(row)) continue;
      const std::string section = recipe::SectionOf(row, station);
      if (section.empty()) continue;
      IniDocument missing = IniDocument::Parse(saved);
      missing.DeleteKey(section, row.key);
      IniDocument atDefault = missing;
      atDefault.Set(section, row.key, row.defaultValue);
      EXPECT_EQ(LoadedPage(station, missing.Serialize()), LoadedPage(station, atDefault.Serialize()))
          << "[" << section << "] " << row.key << ": a missing key reads otherwise than the row's default";
      ++compared;
    }
  }
  EXPECT_GT(compared, 200u);
  EXPECT_EQ(boxes_->Count(), 0u);
}

// The rows the page reads otherwise are page rows, and do read otherwise: each
// entry of the list above is needed.
TEST_F(RecipePageKeysTest, EachKeyReadOtherwiseDoesSo) {
  const int station = kStationReMP;
  const std::string saved = SavedFullPage(station);
  for (const auto& entry : kPageReadsOtherwise) {
    const recipe::Key* row = nullptr;
    for (const recipe::Key& k : recipe::Catalogue()) {
      if (k.pageReads && std::string(k.key) == entry[0]) row = &k;
    }
    ASSERT_NE(row, nullptr) << entry[0] << " is no row the page reads";
    const std::string section = recipe::SectionOf(*row, station);
    IniDocument missing = IniDocument::Parse(saved);
    missing.DeleteKey(section, row->key);
    IniDocument atDefault = missing;
    atDefault.Set(section, row->key, row->defaultValue);
    EXPECT_NE(LoadedPage(station, missing.Serialize()), LoadedPage(station, atDefault.Serialize())) << entry[0];
  }
}

}  // namespace
