// What Start asks of the parameter file (run/RecipeNeeds.h), over the recipe-key
// catalogue: the sample recipe set satisfies every station; a recipe without any
// one key a station needs, cut short, or holding a value its key does not take is
// refused for the stations that read it, naming file, section and key.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

// A key a station reads only while another key holds a value: an MP station loads
// the burn-in image while it pre-tests the burn-in. Without the key the station
// refuses the recipe while its own section holds that value, naming the condition;
// with another value, or where another station's section holds it, it takes it.
TEST_F(RecipeNeedsTest, AKeyNeededWhileAnotherHoldsAValueIsRefusedOnlyThen) {
  using Set = std::vector<std::array<const char*, 3>>;  // section, key, value
  const Set kPreTestMp = {{"04_MP", "Do_BurnIn_PreTest", "1"}};
  const Set kPercent = {{"Write_Read BurnIn", "Enable", "1"}, {"Write_Read BurnIn", "SetPercent", "1"}};
  const Set kCapacity = {{"Write_Read BurnIn", "Enable", "1"}, {"Write_Read BurnIn", "SetCapacity", "1"}};
  const std::string kPercentWith = " with [Write_Read BurnIn] Enable=1 and [Write_Read BurnIn] SetPercent=1";
  const struct {
    Set set;
    const char* section;
    const char* key;  // deleted
    int station;
    std::optional<std::string> with;  // the conditions named, or nullopt: taken
  } cases[] = {
      {kPreTestMp, "Device Info", "ISP_RDTBINCode", kStationMP, " with [04_MP] Do_BurnIn_PreTest=1"},
      {kPreTestMp, "Flash Info", "Flh_RDTBinType", kStationMP, " with [04_MP] Do_BurnIn_PreTest=1"},
      {{{"04_MP", "Do_BurnIn_PreTest", " 1 "}},
       "Device Info",
       "ISP_RDTBINCode",
       kStationMP,
       " with [04_MP] Do_BurnIn_PreTest=1"},
      {{{"05_ReMP", "Do_BurnIn_PreTest", "1"}},
       "Device Info",
       "ISP_RDTBINCode",
       kStationReMP,
       " with [05_ReMP] Do_BurnIn_PreTest=1"},
      {{{"06_EraseMP", "Do_BurnIn_PreTest", "1"}},
       "Flash Info",
       "Flh_RDTBinType",
       kStationEraseMP,
       " with [06_EraseMP] Do_BurnIn_PreTest=1"},
      // Without the pre-test no MP station reads the burn-in image.
      {{{"04_MP", "Do_BurnIn_PreTest", "0"}}, "Device Info", "ISP_RDTBINCode", kStationMP, std::nullopt},
      {{{"04_MP", "Do_BurnIn_PreTest", "0"}}, "Flash Info", "Flh_RDTBinType", kStationMP, std::nullopt},
      // Another station's pre-test is not this station's.
      {{{"05_ReMP", "Do_BurnIn_PreTest", "1"}}, "Device Info", "ISP_RDTBINCode", kStationMP, std::nullopt},
      {kPreTestMp, "Device Info", "ISP_RDTBINCode", kStationQC, std::nullopt},
      {kPreTestMp, "Device Info", "ISP_RDTBINCode", kStationEraseAll, std::nullopt},
      // The burn-in stations need it whatever an MP section holds.
      {{{"04_MP", "Do_BurnIn_PreTest", "0"}}, "Device Info", "ISP_RDTBINCode", kStationRDT, ""},
      {kPreTestMp, "Flash Info", "Flh_RDTBinType", kStationReRDT, ""},
      // The write-read burn-in's share, where the data path is run: only the form
      // chosen, and only while the burn-in is on.
      {kPercent, "Write_Read BurnIn", "Percent", kStationMP, kPercentWith},
      {kPercent, "Write_Read BurnIn", "Percent", kStationQC, kPercentWith},
      {kPercent, "Write_Read BurnIn", "Percent", kStationEraseMP, kPercentWith},
      {kCapacity, "Write_Read BurnIn", "Capacity", kStationMP,
       " with [Write_Read BurnIn] Enable=1 and [Write_Read BurnIn] SetCapacity=1"},
      {kPercent, "Write_Read BurnIn", "Capacity", kStationMP, std::nullopt},
      {kCapacity, "Write_Read BurnIn", "Percent", kStationQC, std::nullopt},
      {kPercent, "Write_Read BurnIn", "Percent", kStationRDT, std::nullopt},
      {{{"Write_Read BurnIn", "Enable", "0"}, {"Write_Read BurnIn", "SetPercent", "1"}},
       "Write_Read BurnIn",
       "Percent",
       kStationMP,
       std::nullopt},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const auto& [section, key, value] : c.set)
      trace += std::string("[") + section + "] " + key + "=" + value + " ";
    SCOPED_TRACE(trace + "without " + c.key + " at " + GetStationName(c.station));
    IniDocument doc = IniDocument::Parse(whole_);
    for (const auto& [section, key, value] : c.set) doc.Set(section, key, value);
    // The burn-in's shares are set, so that the case's own key is the one deleted.
    if (!doc.Get("Write_Read BurnIn", "Percent")) doc.Set("Write_Read BurnIn", "Percent", "50");
    if (!doc.Get("Write_Read BurnIn", "Capacity")) doc.Set("Write_Read BurnIn", "Capacity", "8");
    ASSERT_TRUE(doc.DeleteKey(c.section, c.key));
    WriteParam(doc.Serialize());
    EXPECT_EQ(RecipeKeyRefusal(c.station, kNeedsParamFile), c.with ? Lacks(c.section, c.key, c.station) + *c.with : "");
  }
}

// The copy-compare pattern an MP station reads by the name [RD Debug] WR Pattern
// File holds: a name without the file (or with an empty one) is refused where the
// data path reads it, naming key and file; a file that is there, no name, another
// station, or the write-read burn-in in its place are taken.
TEST_F(RecipeNeedsTest, APatternFileTheDataPathWouldReadMustBeThere) {
  const std::string missing =
      "Recipe file " + plat::ToHostPath(kNeedsParamFile) + " names [RD Debug] WR Pattern File=pat.bin, which station ";
  const struct {
    const char* name;
    const char* content;  // nullptr: no file
    const char* burnIn;   // [Write_Read BurnIn] Enable
    int station;
    bool refused;
  } cases[] = {
      {"pat.bin", nullptr, "0", kStationMP, true},        {"pat.bin", nullptr, "0", kStationReMP, true},
      {" pat.bin ", nullptr, "0", kStationEraseMP, true}, {"pat.bin", "", "0", kStationMP, true},
      {"pat.bin", "ABCD", "0", kStationMP, false},        {"", nullptr, "0", kStationMP, false},
      {"pat.bin", nullptr, "1", kStationMP, false},       {"pat.bin", nullptr, "0", kStationQC, false},
      {"pat.bin", nullptr, "0", kStationRDT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("WR Pattern File=") + c.name + " at " + GetStationName(c.station));
    std::remove(dir_.file("pat.bin").c_str());
    if (c.content != nullptr) dir_.write("pat.bin", c.content);
    IniDocument doc = IniDocument::Parse(whole_);
    doc.Set("RD Debug", "WR Pattern File", c.name);
    doc.Set("Write_Read BurnIn", "Enable", c.burnIn);
    WriteParam(doc.Serialize());
    EXPECT_EQ(RecipeKeyRefusal(c.station, kNeedsParamFile),
              c.refused ? missing + GetStationName(c.station) + " reads: " + plat::ToHostPath(".\\pat.bin") +
                              " is missing or empty"
                        : "");
  }
}

// Every conditional need hangs on keys of the catalogue that each station it names
// reads, and on values those keys take; with its conditions met, a station takes
// the sample where it holds the key and refuses it, naming the conditions, where
// it does not.
TEST_F(RecipeNeedsTest, EachConditionalNeedHangsOnAKeyItsStationsRead) {
  size_t conditional = 0;
  for (const recipe::Key& row : recipe::Catalogue()) {
    SCOPED_TRACE(row.key);
    size_t conditions = 0;
    for (const recipe::Condition& condition : row.when) {
      if (condition.key[0] == '\0') continue;
      ++conditions;
      const recipe::Key* when = recipe::WhenRow(row, condition);
      ASSERT_NE(when, nullptr) << condition.key << " has no row";
      EXPECT_TRUE(recipe::TakesValue(*when, condition.value)) << condition.key;
      EXPECT_TRUE(recipe::WhenHolds(row, condition, condition.value)) << condition.key;
    }
    EXPECT_EQ(conditions != 0, row.neededWhenBy != 0) << "a condition without stations, or stations without one";
    for (int station = kStationEraseAll; station <= kStationReRDT; ++station) {
      if ((row.neededWhenBy & recipe::StationBit(station)) == 0) continue;
      ++conditional;
      ASSERT_FALSE(recipe::FlowSection(row, station).empty());
      IniDocument doc = IniDocument::Parse(whole_);
      for (const recipe::Condition& condition : row.when) {
        if (condition.key[0] == '\0') continue;
        const std::string whenSection = recipe::FlowSection(*recipe::WhenRow(row, condition), station);
        ASSERT_FALSE(whenSection.empty());
        doc.Set(whenSection, condition.key, condition.value);
      }
      // The sample holds the key, or the station's condition holds and it is refused.
      WriteParam(doc.Serialize());
      const std::string section = recipe::FlowSection(row, station);
      const std::string refusal = RecipeKeyRefusal(station, kNeedsParamFile);
      if (doc.Get(section, row.key)) {
        EXPECT_EQ(refusal, "") << GetStationName(station);
      } else {
        EXPECT_EQ(refusal.rfind(Lacks(section, row.key, station) + " with [", 0), 0u) << refusal;
      }
    }
  }
  EXPECT_GE(conditional, 12u);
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
      // After the keys every station needs: the stations that scan or judge the
      // burn-in's bad blocks, or compare the running firmware's version, lost theirs.
      {"Scan_MaxBadPercent=",
       {{kStationRDT, "[Options] Scan_MaxBadPercent"},
        {kStationRDTResult, "[Options] Scan_MaxBadPercent"},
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
  constexpr const char* kErase = "an empty value, 0 or the erase type 01, 04, 05, 09, 0B, 0D, 11 or 21 (hexadecimal)";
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
      // The erase type is one the flows name, as hexadecimal digits: a type of
      // no flow (FF would build a new table over the burn-in's) is refused.
      {"04_MP", "EraseType", "1g", kStationMP, true, kErase},
      {"01_EraseAll", "EraseType", "x", kStationEraseAll, true, kErase},
      {"09_ReRDT", "EraseType", "Z1", kStationReRDT, true, kErase},
      {"04_MP", "EraseType", "FF", kStationMP, true, kErase},
      {"04_MP", "EraseType", "110", kStationMP, true, kErase},
      {"05_ReMP", "EraseType", "1F", kStationReMP, true, kErase},
      {"04_MP", "EraseType", "11", kStationMP, false, kErase},
      {"04_MP", "EraseType", "", kStationMP, false, kErase},
      {"04_MP", "EraseType", "0", kStationMP, false, kErase},
      {"06_EraseMP", "EraseType", "0B", kStationEraseMP, false, kErase},
      {"06_EraseMP", "EraseType", "0b", kStationEraseMP, false, kErase},
      {"04_MP", "EraseType", "9", kStationMP, false, kErase},
      // A number that is no number, or out of the range the flows take.
      {"Options", "DDRSize", "abc", kStationMP, true, "none or a whole number from 0 to 2560"},
      {"Options", "DDRSize", "-256", kStationQC, true, "none or a whole number from 0 to 2560"},
      {"Options", "DDRSize", "4096", kStationRDT, true, "none or a whole number from 0 to 2560"},
      {"Options", "DDRSize", "None", kStationRDT, false, ""},
      {"Flash Info", "Flh_Capacity", "-5", kStationMP, true, "a whole number of 1 or more"},
      {"Flash Info", "Flh_Capacity", "64GB", kStationEraseAll, true, "a whole number of 1 or more"},
      {"Flash Info", "Flh_Capacity", "0", kStationQC, true, "a whole number of 1 or more"},
      {"Device Info", "SATASpeed", "4", kStationMP, true, "a whole number from 1 to 3"},
      {"Device Info", "MP_BoardType", "16", kStationMP, true, "a whole number from 0 to 15"},
      {"Options", "Scan_MaxBadPercent", "100", kStationRDTResult, true, "a whole number from 0 to 99"},
      {"Options", "AutoIncreseSerialNum", "2", kStationMP, true},
      // A number row that names no values: a whole number of 0 or more.
      {"RD Debug", "TestLoop", "x3", kStationMP, true, "a whole number of 0 or more"},
      {"RD Debug", "TestLoop", "-1", kStationMP, true, "a whole number of 0 or more"},
      {"RD Debug", "TestLoop", " 3 ", kStationMP, false, ""},
      {"Options", "MaxCapacity", "", kStationMP, false, ""},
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

// The stations whose flows read each key the sample recipe holds with a value
// other than its row's default (by key; station keys by their own section).
// Deleting such a key changes what those stations read.
constexpr uint16_t kAll = recipe::StationBit(kStationReRDT + 1) - 1;
constexpr uint16_t kBurnIn = recipe::StationBit(kStationRDT) | recipe::StationBit(kStationReRDT);
constexpr uint16_t kMp =
    recipe::StationBit(kStationMP) | recipe::StationBit(kStationReMP) | recipe::StationBit(kStationEraseMP);
const struct {
  const char* key;
  uint16_t readBy;
} kSampleReads[] = {
    {"WorkingNo", kAll},
    {"ModelName", kAll},
    {"MaxCurrent", kAll},
    {"Flh_Type", kAll},
    {"Flh_MakeCode", kAll},
    {"Flh_Capacity", kAll},
    {"Flh_Number", kAll},
    {"Flh_SingleCE_Capacity", kAll},
    {"Flh_ID", kAll},
    {"Flh_MPBinType", kAll},
    {"ControllerType", kAll},
    {"ISP_MPBINCode", kAll},
    {"SSD Size", kAll},
    {"DDRSize", kAll},
    // The burn-in image (an MP station's burn-in pre-test reads it too; the sample
    // has none).
    {"Flh_RDTBinType", kBurnIn},
    {"ISP_RDTBINCode", kBurnIn},
    // The flash check's link speed, the board type of the info block and of the
    // burn-in's parameter block, which QC compares.
    {"SATASpeed", kBurnIn | kMp | recipe::StationBit(kStationQC)},
    {"MP_BoardType", kBurnIn | kMp | recipe::StationBit(kStationQC)},
    // The scan's limit, and the burn-in result's judgement of the bad blocks.
    {"Scan_MaxBadPercent", kBurnIn | kMp | recipe::StationBit(kStationRDTResult)},
    {"Set Firmware Name", kMp | recipe::StationBit(kStationQC)},
    // [RDT] Do_RDT names the burn-in image on the burn-in stations' info line;
    // [02_RDT] and [09_ReRDT] Do_RDT choose the burn-in itself.
    {"Do_RDT", kBurnIn},
    {"Check_RDT_Table", kMp},
    {"EraseType", kMp},
    {"ForceToErase", kMp},
};

uint16_t SampleReaders(const char* key) {
  for (const auto& entry : kSampleReads)
    if (std::string(entry.key) == key) return entry.readBy;
  return 0;
}

// Every key the sample recipe holds where a station's flows read it: without it,
// a station that reads it refuses the recipe at Start, naming the key, unless the
// row's default is the sample's value (then it reads the same, and no verdict can
// change). Every key the sample holds otherwise than its default is in the table
// of readers above, so that a new one is decided.
TEST_F(RecipeNeedsTest, EachKeyTheSampleHoldsIsNeededOrItsDefaultIsTheSamplesValue) {
  const IniDocument sample = IniDocument::Parse(whole_);
  size_t deleted = 0;
  for (int station = kStationEraseAll; station <= kStationReRDT; ++station) {
    for (const recipe::Key& row : recipe::Catalogue()) {
      const std::string section = recipe::FlowSection(row, station);
      const std::optional<std::string> held = section.empty() ? std::nullopt : sample.Get(section, row.key);
      if (!held) continue;
      SCOPED_TRACE(GetStationName(station) + " [" + section + "] " + row.key + "=" + *held);
      // As the flows read it: a number row as a number (empty is 0).
      const bool same = row.kind == recipe::Kind::Number ? std::atoi(held->c_str()) == std::atoi(row.defaultValue)
                                                         : *held == row.defaultValue;
      if (same) continue;
      const uint16_t readers = SampleReaders(row.key);
      EXPECT_NE(readers, 0) << "a key the sample holds otherwise than its default, with no readers in the table";
      IniDocument doc = sample;
      doc.DeleteKey(section, row.key);
      WriteParam(doc.Serialize());
      const std::string refusal = RecipeKeyRefusal(station, kNeedsParamFile);
      if ((readers & recipe::StationBit(station)) != 0) {
        EXPECT_EQ(refusal, Lacks(section, row.key, station)) << "its default is not the sample's value";
      }
      ++deleted;
    }
  }
  EXPECT_GT(deleted, 150u);
}

// Every value outside the values a row takes is refused where a station reads
// the key, naming file, section, key and the values it takes: a word outside a
// set, a number beyond a range, text where a number is read, a negative count.
TEST_F(RecipeNeedsTest, EachValueOutsideItsRowsValuesIsRefused) {
  size_t refused = 0;
  for (const recipe::Key& row : recipe::Catalogue()) {
    const std::string values = row.values;
    std::vector<std::string> outside;
    if (values == recipe::kEraseTypes) outside = {"FF", "12", "x"};
    else if (values == recipe::kHexValues) outside = {"zz"};
    else if (values == "0 1") outside = {"2", "-1", "on"};
    else if (row.kind == recipe::Kind::Number) outside = {"abc", "-1", "12x"};
    const size_t range = values.find("..");
    if (range != std::string::npos && range + 2 < values.size() && values[range + 2] != ' ')
      outside.push_back(std::to_string(std::atoll(values.c_str() + range + 2) + 1));
    for (int station = kStationEraseAll; station <= kStationReRDT; ++station) {
      const std::string section = recipe::FlowSection(row, station);
      if (section.empty()) continue;
      for (const std::string& value : outside) {
        SCOPED_TRACE(GetStationName(station) + " [" + section + "] " + row.key + "=" + value);
        ASSERT_FALSE(recipe::TakesValue(row, value));
        IniDocument doc = IniDocument::Parse(whole_);
        doc.Set(section, row.key, value);
        WriteParam(doc.Serialize());
        EXPECT_EQ(RecipeKeyRefusal(station, kNeedsParamFile),
                  "Recipe file " + plat::ToHostPath(kNeedsParamFile) + " holds [" + section + "] " + row.key + "=" +
                      value + ", which station " + GetStationName(station) + " cannot run with: the key takes " +
                      recipe::ValuesText(row));
        ++refused;
      }
    }
  }
  EXPECT_GT(refused, 1000u);
}

}  // namespace
