// The recipe-key catalogue (engine/RecipeKeys.h) held to the flows: the keys the
// engine and run layers read by name. tests/ui/settings/RecipePageKeysTest.cpp
// holds it to the settings page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "engine/RecipeKeys.h"

namespace {

namespace fs = std::filesystem;
using recipe::Kind;
using recipe::Writer;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool IsNumber(const std::string& text) { return std::regex_match(text, std::regex(R"(-?\d+)")); }

// A default text as a number read takes it: empty is 0.
int AsNumber(const std::string& text) { return std::atoi(text.c_str()); }

std::string Stem(const fs::path& path) { return path.stem().string(); }

std::set<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::set<std::string> out;
  for (std::string w; in >> w;) out.insert(w);
  return out;
}

// One read of a key by name with literal section and key: ParamInt/ParamString, or
// the catalogue's accessors recipe::Number/Text (which take the row's default).
struct Read {
  std::string file;
  int line;
  bool number;  // ParamInt
  std::string section, key;
  bool literalDefault;  // false: a named constant stands there (a reader asking whether the key is set)
  std::string defaultValue;
};

std::vector<Read> ReadsIn(const fs::path& file) {
  static const std::regex call(
      R"re((?:Param|recipe::)(Int|String|Number|Text)\(\s*"([^"]+)",\s*"([^"]+)"\s*(?:,\s*("(?:[^"\\]|\\.)*"|-?\d+|\w+))?)re");
  const std::string text = ReadAll(file);
  std::vector<Read> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
    const std::smatch& m = *it;
    Read r;
    r.file = Stem(file);
    r.line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + m.position(0), '\n'));
    r.number = m[1] == "Int" || m[1] == "Number";
    const bool accessor = m[1] == "Number" || m[1] == "Text";
    r.section = m[2];
    r.key = m[3];
    const std::string d = m[4].matched ? m[4].str() : std::string("\"\"");
    r.literalDefault = !accessor && (d.front() == '"' || IsNumber(d));
    r.defaultValue = d.front() == '"' ? d.substr(1, d.size() - 2) : d;
    out.push_back(r);
  }
  return out;
}

// The flow files: the .cpp files of the engine and run layers, but the settings
// reads and the catalogue themselves.
std::vector<fs::path> FlowFiles() {
  std::vector<fs::path> out;
  for (const char* folder : {"engine", "run"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(FERRO_SOURCE_DIR) / "src" / folder)) {
      const std::string stem = Stem(entry.path());
      if (entry.path().extension() != ".cpp" || stem == "EngineSettings" || stem == "RecipeKeys") continue;
      out.push_back(entry.path());
    }
  }
  return out;
}

std::vector<Read> FlowReads() {
  std::vector<Read> out;
  for (const fs::path& file : FlowFiles())
    for (Read& r : ReadsIn(file)) out.push_back(std::move(r));
  return out;
}

// One read of a key from the running station's own section: recipe::station::Number
// or Text with a literal key.
struct StationRead {
  std::string file;
  int line;
  bool number;
  std::string key;
};

std::vector<StationRead> StationReads() {
  static const std::regex call(R"re(recipe::station::(Number|Text)\(\s*[^,]+,\s*"([^"]+)")re");
  std::vector<StationRead> out;
  for (const fs::path& file : FlowFiles()) {
    const std::string text = ReadAll(file);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      out.push_back({Stem(file), 1 + static_cast<int>(std::count(text.begin(), text.begin() + m.position(0), '\n')),
                     m[1] == "Number", m[2]});
    }
  }
  return out;
}

// The main page's reads of the parameter file through the catalogue's accessors.
std::vector<Read> MainPageReads() {
  std::vector<Read> out;
  for (const auto& entry : fs::directory_iterator(fs::path(FERRO_SOURCE_DIR) / "src" / "ui" / "mainpage")) {
    if (entry.path().extension() != ".cpp") continue;
    for (Read& r : ReadsIn(entry.path())) out.push_back(std::move(r));
  }
  return out;
}

// Every key the main page reads through the catalogue has its row (a key without
// one would read as "" or 0, whatever the flows take), read as the row's kind.
TEST(RecipeKeyCatalogueTest, EveryKeyTheMainPageReadsHasItsRow) {
  const std::vector<Read> reads = MainPageReads();
  EXPECT_GE(reads.size(), 8u);
  for (const Read& r : reads) {
    const recipe::Key* row = recipe::Find(r.section, r.key);
    const std::string where = r.file + ".cpp:" + std::to_string(r.line) + " [" + r.section + "] " + r.key;
    if (row == nullptr) {
      ADD_FAILURE() << where << " is read but has no row in engine/RecipeKeys.cpp";
      continue;
    }
    if (r.number) { EXPECT_EQ(row->kind, Kind::Number) << where << ": a text row read as a number"; }
  }
}

TEST(RecipeKeyCatalogueTest, RowsAreUniqueAndWellFormed) {
  std::set<std::pair<std::string, std::string>> mainPage;
  for (const Read& r : MainPageReads()) mainPage.insert({r.section, r.key});
  std::set<std::pair<std::string, std::string>> seen;
  for (const recipe::Key& k : recipe::Catalogue()) {
    EXPECT_TRUE(seen.insert({k.section, k.key}).second) << "[" << k.section << "] " << k.key << " has two rows";
    if (k.kind == Kind::Number) { EXPECT_TRUE(IsNumber(k.defaultValue)) << k.key << ": a number row's default"; }
    const bool onPage = k.writer == Writer::Page || k.pageReads || mainPage.count({k.section, k.key}) != 0;
    EXPECT_TRUE(onPage || !Words(k.readers).empty()) << k.key << " names no reader and is not on a page";
    EXPECT_TRUE(k.section[0] != '\0' || k.stationSections != 0) << k.key << " has no section";
    EXPECT_EQ(recipe::Find(k.section, k.key), &k);
  }
  EXPECT_EQ(recipe::Find("Options", "No such key"), nullptr);
}

// The tool settings the engine and run layers read by name: ToolSettingInt/String
// with a literal key, or the catalogue's recipe::tool::Number/Text.
TEST(RecipeKeyCatalogueTest, EveryToolSettingTheFlowsReadHasItsRowWithTheSameDefault) {
  static const std::regex call(
      R"re((ToolSetting|recipe::tool::)(Int|String|Number|Text)\(\s*"([^"]+)"\s*(?:,\s*("(?:[^"\\]|\\.)*"|-?\d+))?)re");
  std::map<const recipe::Key*, std::set<std::string>> readers;
  size_t reads = 0;
  for (const char* folder : {"engine", "run"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(FERRO_SOURCE_DIR) / "src" / folder)) {
      const std::string stem = Stem(entry.path());
      if (entry.path().extension() != ".cpp" || stem == "EngineSettings" || stem == "RecipeKeys") continue;
      const std::string text = ReadAll(entry.path());
      for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        ++reads;
        const std::string where = stem + ".cpp: " + m[3].str();
        const recipe::Key* row = recipe::tool::Find(m[3].str());
        if (row == nullptr) {
          ADD_FAILURE() << where << " is read but has no tool-settings row";
          continue;
        }
        readers[row].insert(stem);
        if (m[2] == "Int" || m[2] == "Number") {
          EXPECT_EQ(row->kind, Kind::Number) << where << ": a text row read as a number";
        }
        // The catalogue's accessors take the row's default; their second argument is a size.
        if (m[1] != "ToolSetting" || !m[4].matched) continue;
        const std::string d = m[4].str();
        if (d.front() == '"') {
          EXPECT_EQ(d.substr(1, d.size() - 2), row->defaultValue) << where << ": default differs from the row's";
        } else {
          EXPECT_EQ(AsNumber(d), AsNumber(row->defaultValue)) << where << ": default differs from the row's";
        }
      }
    }
  }
  EXPECT_GT(reads, 25u);
  for (const recipe::Key& k : recipe::tool::Catalogue()) {
    EXPECT_EQ(std::string(k.section), "General Info");
    if (k.kind == Kind::Number) { EXPECT_TRUE(IsNumber(k.defaultValue)) << k.key; }
    EXPECT_EQ(recipe::tool::Find(k.key), &k);
    EXPECT_EQ(Words(k.readers), readers[&k]) << k.key << ": readers column";
  }
}

TEST(RecipeKeyCatalogueTest, AStationFlagLivesInTheSectionsItsRowNames) {
  const recipe::Key flag{"Options",
                         "Flag",
                         Kind::Number,
                         "0",
                         Writer::Page,
                         "",
                         recipe::StationBit(kStationRDT) | recipe::StationBit(kStationMP)};
  const recipe::Key onlyOwn{"", "Own", Kind::Number, "0", Writer::Page, "", recipe::StationBit(kStationReMP)};
  const struct {
    const recipe::Key& row;
    int station;
    const char* section;
  } cases[] = {
      {flag, kStationRDT, "02_RDT"},
      {flag, kStationMP, "04_MP"},
      {flag, kStationQC, "Options"},
      {flag, kStationReRDT, "Options"},
      {onlyOwn, kStationReMP, "05_ReMP"},
      {onlyOwn, kStationMP, ""},
      {flag, -1, "Options"},
      {flag, 40, "Options"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recipe::SectionOf(c.row, c.station), c.section) << c.row.key << " at station " << c.station;
  }
}

TEST(RecipeKeyCatalogueTest, EveryKeyTheFlowsReadHasItsRowWithTheSameDefault) {
  const std::vector<Read> reads = FlowReads();
  ASSERT_GT(reads.size(), 200u);
  std::map<const recipe::Key*, std::set<std::string>> readers;
  for (const Read& r : reads) {
    const std::string where = r.file + ".cpp:" + std::to_string(r.line) + " [" + r.section + "] " + r.key;
    const recipe::Key* row = recipe::Find(r.section, r.key);
    if (row == nullptr) {
      ADD_FAILURE() << where << " is read but has no row in engine/RecipeKeys.cpp";
      continue;
    }
    readers[row].insert(r.file);
    if (r.number) { EXPECT_EQ(row->kind, Kind::Number) << where << ": a text row read as a number"; }
    if (!r.literalDefault) continue;
    if (row->kind == Kind::Number) {
      EXPECT_EQ(AsNumber(r.defaultValue), AsNumber(row->defaultValue)) << where << ": default differs from the row's";
    } else {
      EXPECT_EQ(r.defaultValue, row->defaultValue) << where << ": default differs from the row's";
    }
  }
  // The reads from the station's own section go through the key's station row.
  const std::vector<StationRead> stationReads = StationReads();
  EXPECT_GE(stationReads.size(), 16u);
  for (const StationRead& r : stationReads) {
    const std::string where = r.file + ".cpp:" + std::to_string(r.line) + " station section " + r.key;
    const recipe::Key* row = recipe::station::Find(r.key);
    if (row == nullptr) {
      ADD_FAILURE() << where << " is read but has no station row in engine/RecipeKeys.cpp";
      continue;
    }
    readers[row].insert(r.file);
    if (r.number) { EXPECT_EQ(row->kind, Kind::Number) << where << ": a text row read as a number"; }
  }
  // The readers column tells the truth both ways.
  for (const recipe::Key& k : recipe::Catalogue()) {
    EXPECT_EQ(Words(k.readers), readers[&k]) << "[" << k.section << "] " << k.key << ": readers column";
  }
}

// No flow reads a parameter-file key with a section it computes (the station's
// own, a name built from a number) past the catalogue: such a read takes a default
// of its own, and Start cannot know the key. Station keys go through
// recipe::station, whose rows Start checks.
TEST(RecipeKeyCatalogueTest, NoFlowReadsAKeyWithAComputedSectionPastTheCatalogue) {
  static const std::regex computed(R"re(\bParam(Int|String)\(\s*([^"\s)][^,]*),)re");
  size_t files = 0;
  for (const fs::path& file : FlowFiles()) {
    ++files;
    const std::string text = ReadAll(file);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), computed); it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      const int line = 1 + static_cast<int>(std::count(text.begin(), text.begin() + m.position(0), '\n'));
      ADD_FAILURE() << Stem(file) << ".cpp:" << line << " reads a key from the computed section " << m[2]
                    << " (read it through recipe::station and its catalogue row)";
    }
  }
  EXPECT_GT(files, 50u);
}

// What Start asks of a row: a needed key has a place at every station that needs
// it, and a row's values are values of its kind (a number row's: numbers, ranges
// of them, or a word the flows read apart) that include its default where no
// station needs the key (a missing key is read as the default, which must then be
// a value the key takes; a needed key is missing only where no flow relies on it).
TEST(RecipeKeyCatalogueTest, NeededKeysAndValuesAreWellFormed) {
  size_t needed = 0;
  for (const recipe::Key& k : recipe::Catalogue()) {
    for (int station = kStationEraseAll; station <= kStationReRDT; ++station) {
      if ((k.neededBy & recipe::StationBit(station)) == 0) continue;
      ++needed;
      EXPECT_FALSE(recipe::FlowSection(k, station).empty()) << k.key << " is needed at " << station;
    }
    EXPECT_EQ(k.neededBy & ~(recipe::StationBit(kStationReRDT + 1) - 1), 0) << k.key << ": no such station";
    if (k.neededBy == 0) {
      EXPECT_TRUE(recipe::TakesValue(k, k.defaultValue)) << k.key << ": its default is no value it takes";
    }
    const std::string values = k.values;
    if (values == recipe::kHexValues || values == recipe::kEraseTypes) continue;
    for (const std::string& v : Words(values)) {
      if (k.kind != Kind::Number || v == "none") continue;
      EXPECT_TRUE(std::regex_match(v, std::regex(R"(-?\d+(\.\.(-?\d+)?)?)"))) << k.key << ": value " << v;
    }
  }
  EXPECT_GT(needed, 100u);
}

}  // namespace
