// The recipe-key catalogue (engine/RecipeKeys.h) held to the code: the keys the
// engine and run layers read by name, the recipes the settings page writes (its
// golden files, which tests/ui/settings holds to the page) and the defaults the page
// reads a missing key with.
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

std::vector<Read> FlowReads() {
  std::vector<Read> out;
  for (const char* folder : {"engine", "run"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(FERRO_SOURCE_DIR) / "src" / folder)) {
      if (entry.path().extension() != ".cpp" || Stem(entry.path()) == "EngineSettings") continue;
      for (Read& r : ReadsIn(entry.path())) out.push_back(std::move(r));
    }
  }
  return out;
}

TEST(RecipeKeyCatalogueTest, RowsAreUniqueAndWellFormed) {
  std::set<std::pair<std::string, std::string>> seen;
  for (const recipe::Key& k : recipe::Catalogue()) {
    EXPECT_TRUE(seen.insert({k.section, k.key}).second) << "[" << k.section << "] " << k.key << " has two rows";
    if (k.kind == Kind::Number) { EXPECT_TRUE(IsNumber(k.defaultValue)) << k.key << ": a number row's default"; }
    EXPECT_FALSE(Words(k.readers).empty()) << k.key << " names no reader";
    EXPECT_EQ(recipe::Find(k.section, k.key), &k);
  }
  EXPECT_EQ(recipe::Find("Options", "No such key"), nullptr);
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
  // The readers column tells the truth both ways.
  for (const recipe::Key& k : recipe::Catalogue()) {
    EXPECT_EQ(Words(k.readers), readers[&k]) << "[" << k.section << "] " << k.key << ": readers column";
  }
}

// The keys of the page's recipes, one file per station.
std::set<std::pair<std::string, std::string>> PageWrittenKeys() {
  std::set<std::pair<std::string, std::string>> keys;
  const fs::path golden = fs::path(FERRO_SOURCE_DIR) / "tests" / "ui" / "settings" / "golden";
  for (const auto& entry : fs::directory_iterator(golden)) {
    if (entry.path().filename().string().rfind("param_", 0) != 0) continue;
    std::istringstream in(ReadAll(entry.path()));
    std::string section;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty() && line.front() == '[') {
        section = line.substr(1, line.find(']') - 1);
      } else if (const size_t eq = line.find('='); eq != std::string::npos && !section.empty()) {
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        keys.insert({section, key});
      }
    }
  }
  return keys;
}

TEST(RecipeKeyCatalogueTest, ThePageWritesThePageRowsAndNoOthers) {
  const auto written = PageWrittenKeys();
  ASSERT_GT(written.size(), 50u);
  for (const recipe::Key& k : recipe::Catalogue()) {
    const bool onPage = written.count({k.section, k.key}) != 0;
    EXPECT_EQ(onPage, k.writer == Writer::Page)
        << "[" << k.section << "] " << k.key << (onPage ? " is written by the page" : " is not written by the page");
  }
}

// Where the page reads a missing key otherwise than the flows and it does no harm,
// with the reason.
struct PageDefault {
  const char* section;
  const char* key;
  const char* reason;
};
const PageDefault kPageReadsOtherwise[] = {
    // The page takes an empty or unlisted temperature as "none" and writes "ff" for
    // it, the flows' default.
    {"Options", "FixedTemperature", "empty shown as none, saved as ff"},
    // The page reads an absent key as 0 and shows "Use Same Serial Num" checked
    // (tests/ui/settings/RecipeLoadTest); the flows increase the number when the key
    // is absent. A recipe the page saved always carries the key, so the two meet
    // only on a recipe written by hand without it.
    {"Options", "AutoIncreseSerialNum", "absent: the page shows same serial, the flows increase"},
};

TEST(RecipeKeyCatalogueTest, ThePageReadsAMissingKeyAsTheFlowsDo) {
  // param.Int/Flag read a missing key as 0, param.Text as its default text ("" when
  // none is given); "options" is the page's name for section Options.
  static const std::regex call(
      R"re(param\.(Int|Flag|Text)\(\s*(?:"([^"]+)"|(options))\s*,\s*"([^"]+)"\s*(?:,\s*"([^"]*)")?)re");
  size_t compared = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(FERRO_SOURCE_DIR) / "src" / "ui" / "settings")) {
    if (entry.path().extension() != ".cpp") continue;
    const std::string text = ReadAll(entry.path());
    for (auto it = std::sregex_iterator(text.begin(), text.end(), call); it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      const std::string section = m[3].matched ? "Options" : m[2].str();
      const recipe::Key* row = recipe::Find(section, m[4].str());
      if (row == nullptr) continue;
      bool excused = false;
      for (const PageDefault& p : kPageReadsOtherwise) excused = excused || (section == p.section && m[4] == p.key);
      if (excused) continue;
      ++compared;
      const std::string where = Stem(entry.path()) + ": [" + section + "] " + m[4].str();
      const std::string pageDefault = m[1] == "Text" ? m[5].str() : "0";
      if (row->kind == Kind::Number) {
        EXPECT_EQ(AsNumber(pageDefault), AsNumber(row->defaultValue))
            << where << ": the page reads a missing key otherwise";
      } else {
        EXPECT_EQ(pageDefault, row->defaultValue) << where << ": the page reads a missing key otherwise";
      }
    }
  }
  EXPECT_GT(compared, 20u);
}

}  // namespace
