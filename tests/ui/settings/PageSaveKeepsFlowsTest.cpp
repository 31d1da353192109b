// A save of the settings page that the engineer did not change changes nothing the
// flows read: every page row of the recipe-key catalogue, taken out of the laid
// sample recipe in turn, is opened on the page of each station and saved back, and
// every key every station's flows read (as they read it: a number row as a number,
// with the row's default when absent) reads as before. A station that Start
// refuses before the save (a key it needs is gone) is not compared: it never ran.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/RecipeKeys.h"
#include "platform/IniDocument.h"
#include "platform/Profile.h"
#include "run/LineFlowFixture.h"
#include "run/RecipeNeeds.h"
#include "ui/settings/RecipeReader.h"
#include "ui/settings/RecipeSave.h"
#include "ui/settings/SettingsPageState.h"

namespace {

using linetest::LineFlowFixture;
using plat::ini::IniDocument;

constexpr const char* kParam = ".\\param.ini";

// The value the flows of `station` read for `row`, as they read it; nullopt where
// the station has no place for the key.
std::optional<std::string> FlowValue(const recipe::Key& row, int station) {
  const std::string section = recipe::FlowSection(row, station);
  if (section.empty()) return std::nullopt;
  if (row.kind == recipe::Kind::Number)
    return std::to_string(plat::GetPrivateProfileInt(section.c_str(), row.key, std::atoi(row.defaultValue), kParam));
  return TrimText(plat::GetProfileString(section, row.key, row.defaultValue, kParam));
}

// What every station that Start takes the file for reads, by station and key.
std::map<std::string, std::string> FlowReads() {
  plat::InvalidateProfileCache();
  std::map<std::string, std::string> reads;
  for (int station = kStationEraseAll; station <= kStationReRDT; ++station) {
    if (!runstart::RecipeKeyRefusal(station, kParam).empty()) continue;
    for (const recipe::Key& row : recipe::Catalogue()) {
      if (const auto value = FlowValue(row, station))
        reads[GetStationName(station) + " [" + recipe::FlowSection(row, station) + "] " + row.key] = *value;
    }
  }
  return reads;
}

class PageSaveKeepsFlowsTest : public LineFlowFixture {
 protected:
  // The sample recipe as the line lays it, for the page of `station`.
  std::string LaidSample(int station) {
    Prepare(GetStationName(station), station, false);
    SetTool("UseFlashDBFile", "1");
    // The sample MP section as it ships (the fixture changes it for fresh drives).
    SetParam("04_MP", "Check_RDT_Table", "1");
    SetParam("04_MP", "EraseType", "1");
    return dir_.read("param.ini");
  }

  // Opens the page on `text` and saves it unchanged (a save the page refuses, for
  // a recipe whose flash it cannot tell, writes nothing); "" when the file is as
  // such a save leaves it.
  std::string SaveUnchanged(const std::string& text) {
    dir_.write("param.ini", text);
    plat::InvalidateProfileCache();
    settings::SettingsPageState page;
    settings::InitialiseSettingsPage(page);
    settings::ActivateSettingsPage(page);
    page.editMode = true;
    if (!settings::Save(page) && dir_.read("param.ini") != text) return "a refused save changed the file";
    return "";
  }

  // Every difference between what the flows read before and after an unchanged
  // save of the page of `station`, but in the station's own section: the page is
  // that station's, and its rules set the section (an MP page checks the burn-in
  // table and keeps it).
  std::string ChangesOfASave(const std::string& text, int station) {
    const std::string ownSection = "[" + GetStationFolderName(station) + "]";
    dir_.write("param.ini", text);
    const std::map<std::string, std::string> before = FlowReads();
    if (std::string refused = SaveUnchanged(text); !refused.empty()) return refused;
    const std::map<std::string, std::string> after = FlowReads();
    std::string changes;
    for (const auto& [place, value] : before) {
      const auto it = after.find(place);
      const std::string now = it == after.end() ? "(refused at Start)" : it->second;
      if (now != value && place.find(ownSection) == std::string::npos)
        changes += "\n  " + place + ": " + value + " -> " + now;
    }
    return changes;
  }
};

constexpr int kPageStations[] = {kStationEraseAll, kStationRDT,     kStationRDTResult, kStationMP,
                                 kStationReMP,     kStationEraseMP, kStationQC,        kStationReRDT};

// The whole sample, and the sample without each page row in turn (in every section
// a station's flows read it from): a save changes nothing any flow reads.
TEST_F(PageSaveKeepsFlowsTest, AnUnchangedSaveKeepsWhatEveryFlowReads) {
  size_t saves = 0;
  for (const int station : kPageStations) {
    SCOPED_TRACE("page of " + GetStationName(station));
    const std::string sample = LaidSample(station);
    EXPECT_EQ(ChangesOfASave(sample, station), "") << "the whole sample";
    std::set<std::string> done;
    for (const recipe::Key& row : recipe::Catalogue()) {
      if (row.writer != recipe::Writer::Page && !row.pageReads) continue;
      if (!done.insert(row.key).second) continue;
      IniDocument doc = IniDocument::Parse(sample);
      bool held = false;
      for (int s = kStationEraseAll; s <= kStationReRDT; ++s) {
        const std::string section = recipe::FlowSection(row, s);
        if (!section.empty()) held = doc.DeleteKey(section, row.key) || held;
      }
      held = doc.DeleteKey(row.section, row.key) || held;
      if (!held) continue;
      EXPECT_EQ(ChangesOfASave(doc.Serialize(), station), "") << "the sample without " << row.key;
      ++saves;
    }
  }
  EXPECT_GT(saves, 100u);
}

// A value other than its default that the row takes, for a page row whose values
// name one ("0 1" flags, ranges); "" for the others.
std::string OtherValue(const recipe::Key& row) {
  const std::string values = row.values;
  if (values == "0 1") return std::string(row.defaultValue) == "1" ? "0" : "1";
  const size_t dots = values.find("..");
  if (dots == std::string::npos || row.kind != recipe::Kind::Number) return "";
  const long long low = std::atoll(values.substr(values.rfind(' ', dots) + 1).c_str());
  const long long other = low + 1 == std::atoll(row.defaultValue) ? low + 2 : low + 1;
  return std::to_string(other);
}

// Each page row set to a value other than its default (where the station's flows
// read it): a save of any station's page keeps it as the flows read it, also where
// the station's page hides the row's box.
TEST_F(PageSaveKeepsFlowsTest, AnUnchangedSaveKeepsAValueOtherThanTheDefault) {
  size_t saves = 0;
  for (const int station : kPageStations) {
    SCOPED_TRACE("page of " + GetStationName(station));
    const std::string sample = LaidSample(station);
    std::set<std::string> done;
    for (const recipe::Key& row : recipe::Catalogue()) {
      if (row.writer != recipe::Writer::Page || !done.insert(row.key).second) continue;
      const std::string value = OtherValue(row);
      if (value.empty()) continue;
      IniDocument doc = IniDocument::Parse(sample);
      for (int s = kStationEraseAll; s <= kStationReRDT; ++s) {
        const std::string section = recipe::FlowSection(row, s);
        if (!section.empty()) doc.Set(section, row.key, value);
      }
      EXPECT_EQ(ChangesOfASave(doc.Serialize(), station), "") << "the sample with " << row.key << "=" << value;
      ++saves;
    }
  }
  EXPECT_GT(saves, 100u);
}

}  // namespace
