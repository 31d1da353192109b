// What Start asks of the parameter file (run/RecipeNeeds.h), over the recipe-key
// catalogue: the sample recipe set satisfies every station; a recipe without any
// one key a station needs, cut short, or holding a value its key does not take is
// refused for the stations that read it, naming file, section and key.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "engine/RecipeKeys.h"
#include "platform/IniDocument.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "run/LineFlowFixture.h"
#include "run/RecipeNeeds.h"

namespace {

using plat::ini::IniDocument;
using runstart::RecipeKeyRefusal;

constexpr const char* kNeedsParamFile = ".\\param.ini";

class RecipeNeedsTest : public linetest::LineFlowFixture {
 protected:
  void SetUp() override {
    LineFlowFixture::SetUp();
    Prepare("MP", kStationMP, false);
    // The sample MP section as it ships (the fixture turns its burn-in check off).
    SetParam("04_MP", "Check_RDT_Table", "1");
    SetParam("04_MP", "EraseType", "1");
    whole_ = dir_.read("param.ini");
  }
  void WriteParam(const std::string& text) {
    dir_.write("param.ini", text);
    plat::InvalidateProfileCache();
  }
  static std::string Lacks(const std::string& section, const std::string& key, int station) {
    return "Recipe file " + plat::ToHostPath(kNeedsParamFile) + " lacks [" + section + "] " + key + ", which station " +
           GetStationName(station) + " needs";
  }

  std::string whole_;
};

// Every (station, key) the catalogue marks as needed: the whole sample recipe is
// taken; without that one key the station refuses, naming it; a station that does
// not need the key still takes the file.
TEST_F(RecipeNeedsTest, EachStationRefusesARecipeWithoutAKeyItNeeds) {
  for (int station = kStationEraseAll; station <= kStationReRDT; ++station) {
    EXPECT_EQ(RecipeKeyRefusal(station, kNeedsParamFile), "") << GetStationName(station);
  }
  size_t refused = 0;
  for (const recipe::Key& row : recipe::Catalogue()) {
    for (int station = kStationEraseAll; station <= kStationReRDT; ++station) {
      if ((row.neededBy & recipe::StationBit(station)) == 0) continue;
      const std::string section = recipe::FlowSection(row, station);
      SCOPED_TRACE("[" + section + "] " + row.key);
      IniDocument doc = IniDocument::Parse(whole_);
      ASSERT_TRUE(doc.DeleteKey(section, row.key))
          << "the sample recipe lacks a key station " << GetStationName(station) << " needs";
      WriteParam(doc.Serialize());
      for (int other = kStationEraseAll; other <= kStationReRDT; ++other) {
        const bool needs =
            (row.neededBy & recipe::StationBit(other)) != 0 && recipe::FlowSection(row, other) == section;
        EXPECT_EQ(RecipeKeyRefusal(other, kNeedsParamFile), needs ? Lacks(section, row.key, other) : "")
            << GetStationName(other);
      }
      ++refused;
    }
  }
  EXPECT_GT(refused, 100u);
}

// Which keys of its own section a station cannot run without: those that choose an
// MP station's erase and what it does with the burn-in, and a burn-in station's
// Do_RDT. The others fall back to the cautious side (scan, check the table) or to
// the engine's own choice.
TEST(RecipeStationNeedsTest, TheOwnSectionKeysEachStationNeeds) {
  const struct {
    int station;
    std::vector<std::string> keys;
  } cases[] = {
      {kStationEraseAll, {}},
      {kStationRDT, {"Do_RDT"}},
      {kStationRDTResult, {}},
      {kStationMP, {"Check_RDT_Table", "Do_BurnIn_PreTest", "EraseType", "ForceToErase"}},
      {kStationReMP, {"Check_RDT_Table", "Do_BurnIn_PreTest", "EraseType", "ForceToErase"}},
      {kStationEraseMP, {"Check_RDT_Table", "Do_BurnIn_PreTest", "EraseType", "ForceToErase"}},
      {kStationQC, {}},
      {kStationUpdateFW, {}},
      {kStationReRDT, {"Do_RDT"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> keys;
    for (const recipe::Key& row : recipe::Catalogue()) {
      if (row.stationSections != 0 && (row.neededBy & recipe::StationBit(c.station)) != 0) keys.push_back(row.key);
    }
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, c.keys) << GetStationName(c.station);
  }
}

// A file cut short: the stations whose keys lie after the cut refuse it, naming
// the first key they lack; the others take it.
TEST_F(RecipeNeedsTest, ACutRecipeIsRefusedByTheStationsThatLostAKey) {
  const struct {
    const char* cutBefore;
    std::vector<std::pair<int, std::string>> refused;  // station, section and key named
  } cases[] = {
      // Without the MP stations' sections (and ReRDT's after them).
      {"[04_MP]",
       {{kStationMP, "[04_MP] EraseType"},
        {kStationReMP, "[05_ReMP] EraseType"},
        {kStationEraseMP, "[06_EraseMP] EraseType"},
        {kStationReRDT, "[09_ReRDT] Do_RDT"}}},
      // Cut after the MP section's first key: named by the first it lost, in the
      // catalogue's order.
      {"Do_BurnIn_PreTest=0",
       {{kStationMP, "[04_MP] EraseType"},
        {kStationReMP, "[05_ReMP] EraseType"},
        {kStationEraseMP, "[06_EraseMP] EraseType"},
        {kStationReRDT, "[09_ReRDT] Do_RDT"}}},
      // After the keys every station needs: the stations that scan, or compare
      // the running firmware's version, lost theirs.
      {"Scan_MaxBadPercent=",
       {{kStationRDT, "[Options] Scan_MaxBadPercent"},
        {kStationMP, "[Options] Scan_MaxBadPercent"},
        {kStationReMP, "[Options] Scan_MaxBadPercent"},
        {kStationEraseMP, "[Options] Scan_MaxBadPercent"},
        {kStationQC, "[Options] Set Firmware Name"},
        {kStationReRDT, "[Options] Scan_MaxBadPercent"}}},
      // In a shared section every station refuses, by the first key lost there.
      {"DDRSize=",
       {{kStationEraseAll, "[Options] DDRSize"},
        {kStationRDT, "[Options] DDRSize"},
        {kStationRDTResult, "[Options] DDRSize"},
        {kStationMP, "[Options] DDRSize"},
        {kStationReMP, "[Options] DDRSize"},
        {kStationEraseMP, "[Options] DDRSize"},
        {kStationQC, "[Options] DDRSize"},
        {kStationUpdateFW, "[Options] DDRSize"},
        {kStationReRDT, "[Options] DDRSize"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("cut before ") + c.cutBefore);
    const size_t cut = whole_.find(c.cutBefore);
    ASSERT_NE(cut, std::string::npos);
    WriteParam(whole_.substr(0, cut));
    for (int station = kStationEraseAll; station <= kStationReRDT; ++station) {
      std::string expected;
      for (const auto& [refusedStation, place] : c.refused) {
        if (refusedStation == station) {
          expected = "Recipe file " + plat::ToHostPath(kNeedsParamFile) + " lacks " + place + ", which station " +
                     GetStationName(station) + " needs";
        }
      }
      EXPECT_EQ(RecipeKeyRefusal(station, kNeedsParamFile), expected) << GetStationName(station);
    }
  }
}

// A value its key does not take is refused with the values it takes; the values it
// takes, blanks around them trimmed, are not.
TEST_F(RecipeNeedsTest, AValueItsKeyDoesNotTakeIsRefused) {
  constexpr const char* kHex = "an empty value or hexadecimal digits";
  const struct {
    const char* section;
    const char* key;
    const char* value;
    int station;
    bool refused;
    const char* takes = "0 or 1";
  } cases[] = {
      {"Options", "AutoCapacity_Enable", "2", kStationMP, true},
      {"Options", "AutoCapacity_Enable", "2", kStationRDT, true},
      {"Options", "AutoCapacity_Enable", "on", kStationMP, true},
      {"Options", "AutoCapacity_Enable", "1", kStationMP, false},
      {"Options", "AutoCapacity_Enable", " 0 ", kStationMP, false},
      {"04_MP", "Check_RDT_Table", "2", kStationMP, true},
      {"04_MP", "Check_RDT_Table", "", kStationMP, true},
      {"04_MP", "ForceToErase", "yes", kStationMP, true},
      {"06_EraseMP", "Do_BurnIn_PreTest", "-1", kStationEraseMP, true},
      {"02_RDT", "Do_RDT", "3", kStationRDT, true},
      {"02_RDT", "SkipScanBad", "2", kStationRDT, true},
      {"05_ReMP", "CheckBBT", "2", kStationReMP, true},
      {"05_ReMP", "CheckBBT", "0", kStationReMP, false},
      // The erase type is read as a hexadecimal byte from its first two characters.
      {"04_MP", "EraseType", "1g", kStationMP, true, kHex},
      {"01_EraseAll", "EraseType", "x", kStationEraseAll, true, kHex},
      {"09_ReRDT", "EraseType", "Z1", kStationReRDT, true, kHex},
      {"04_MP", "EraseType", "11", kStationMP, false, kHex},
      {"04_MP", "EraseType", "", kStationMP, false, kHex},
      {"06_EraseMP", "EraseType", "0B", kStationEraseMP, false, kHex},
      // A section the station does not read.
      {"04_MP", "Check_RDT_Table", "2", kStationQC, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("[") + c.section + "] " + c.key + "=" + c.value + " at " + GetStationName(c.station));
    IniDocument doc = IniDocument::Parse(whole_);
    doc.Set(c.section, c.key, c.value);
    WriteParam(doc.Serialize());
    const std::string expected = c.refused
                                     ? "Recipe file " + plat::ToHostPath(kNeedsParamFile) + " holds [" + c.section +
                                           "] " + c.key + "=" + c.value + ", which station " +
                                           GetStationName(c.station) + " cannot run with: the key takes " + c.takes
                                     : "";
    EXPECT_EQ(RecipeKeyRefusal(c.station, kNeedsParamFile), expected);
  }
}

}  // namespace
