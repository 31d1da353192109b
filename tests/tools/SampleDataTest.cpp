// The sample data the line runner and the window start from: the caption file
// carries a caption for every control the pages and dialogs caption from it, the
// tool settings name every station, and every shipped scenario's drives are the
// flash part the sample recipe describes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadSource(const std::string& relative) {
  std::ifstream in(fs::path(FERRO_SOURCE_DIR) / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Trim(std::string text) {
  const size_t cut = text.find(';');
  if (cut != std::string::npos) text.erase(cut);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  size_t start = 0;
  while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
  return text.substr(start);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// section -> key -> value of an INI text (comments after ';' dropped).
std::map<std::string, std::map<std::string, std::string>> ReadIni(const std::string& text) {
  std::map<std::string, std::map<std::string, std::string>> ini;
  std::istringstream in(text);
  std::string section;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      ini[section];
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos || line[0] == ';') continue;
    ini[section][Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
  }
  return ini;
}

TEST(SampleDataTest, TheCaptionFileCaptionsEveryControlThePagesCaptionFromIt) {
  // Each source reads its captions from one section; the keys are the control
  // names it hands to the caption read.
  const struct {
    const char* source;
    const char* section;
  } readers[] = {
      {"src/ui/mainpage/PageTexts.cpp", "Main Function"},
      {"src/ui/settings/PageCaptions.cpp", "Set Param"},
      {"src/ui/mainpage/CTestMessageDlg.cpp", "Result Dialog"},
      {"src/ui/mainpage/CSnSettingDlg.cpp", "SN Setting"},
      {"src/ui/mainpage/CSnBarCodeSettingDlg.cpp", "SN BarCode"},
      {"src/ui/results/CPropertyPage_RDTResult.cpp", "RDT Result"},
      {"src/ui/results/CPropertyPage_LBResult.cpp", "LaterBad Result"},
  };
  const auto captions = ReadIni(ReadSource("data/recipes/ENG.ini"));
  const std::regex controlName("\"((?:IDC_|ID_|STR_|IDCANCEL)[A-Za-z0-9_]*)\"");
  for (const auto& reader : readers) {
    SCOPED_TRACE(reader.source);
    const std::string source = ReadSource(reader.source);
    ASSERT_FALSE(source.empty());
    std::set<std::string> keys;
    for (auto it = std::sregex_iterator(source.begin(), source.end(), controlName); it != std::sregex_iterator(); ++it)
      keys.insert((*it)[1]);
    ASSERT_FALSE(keys.empty());
    const auto section = captions.find(reader.section);
    ASSERT_NE(section, captions.end()) << "no section " << reader.section;
    for (const std::string& key : keys) {
      const auto caption = section->second.find(key);
      EXPECT_TRUE(caption != section->second.end() && !caption->second.empty()) << reader.section << " " << key;
    }
  }
}

TEST(SampleDataTest, TheToolSettingsNameEveryStationInStationOrder) {
  const auto settings = ReadIni(ReadSource("data/recipes/MPToolSetting.ini"));
  const auto& general = settings.at("General Info");
  const char* stations[] = {"EraseAll", "RDT", "RDTResult", "MP", "ReMP", "EraseMP", "QC", "UpdateFW", "ReRDT"};
  for (int n = 1; n <= 9; ++n) {
    char key[32];
    std::snprintf(key, sizeof key, "StationName%02d", n);
    const auto name = general.find(key);
    ASSERT_NE(name, general.end()) << key;
    EXPECT_EQ(name->second, stations[n - 1]) << key;
  }
}

// A scenario whose drives carry another flash part than the recipe fails every
// flash station for that reason alone, and shows nothing of what it is for.
TEST(SampleDataTest, EveryShippedScenarioCarriesTheRecipesFlashPart) {
  const auto recipe = ReadIni(ReadSource("data/recipes/param.ini"));
  const auto& flash = recipe.at("Flash Info");
  const std::string recipeId = Lower(flash.at("Flh_ID"));
  const std::string recipeCes = flash.at("Flh_Number");
  const std::string recipeCell = Lower(flash.at("Flh_Type").substr(0, flash.at("Flh_Type").find('_')));
  const std::string recipeDram = recipe.at("Options").at("DDRSize");
  for (const auto& entry : fs::directory_iterator(fs::path(FERRO_SOURCE_DIR) / "data" / "scenarios")) {
    if (entry.path().extension() != ".ini") continue;
    SCOPED_TRACE(entry.path().filename().string());
    const auto scenario = ReadIni(ReadSource("data/scenarios/" + entry.path().filename().string()));
    const auto& drives = scenario.at("defaults");
    EXPECT_EQ(Lower(drives.at("flash_id")), recipeId);
    EXPECT_EQ(drives.at("ce_count"), recipeCes);
    if (drives.count("cell")) { EXPECT_EQ(Lower(drives.at("cell")), recipeCell); }
    if (drives.count("dram_mb")) { EXPECT_EQ(drives.at("dram_mb"), recipeDram); }
  }
}

}  // namespace
