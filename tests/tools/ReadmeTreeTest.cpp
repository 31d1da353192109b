// The README says what the tree holds: each count it gives (window scenarios,
// kernel rigs, line-walk histories, the drives of each scenario) is the tree's,
// and each file, test and label it names is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tools/RunnerProcess.h"

namespace {

namespace fs = std::filesystem;
using runnertest::ReadText;

const fs::path kSource = FERRO_SOURCE_DIR;

// The README with its lines joined (a phrase may break across lines).
std::string Readme() {
  std::string text = ReadText(kSource / "README.md");
  for (char& c : text)
    if (c == '\n') c = ' ';
  return std::regex_replace(text, std::regex(" +"), " ");
}

// The number a README word stands for ("eight", "18"); -1 for none.
int NumberOf(const std::string& word) {
  static const std::map<std::string, int> kWords = {
      {"one", 1},      {"two", 2},        {"three", 3},     {"four", 4},      {"five", 5},
      {"six", 6},      {"seven", 7},      {"eight", 8},     {"nine", 9},      {"ten", 10},
      {"eleven", 11},  {"twelve", 12},    {"thirteen", 13}, {"fourteen", 14}, {"fifteen", 15},
      {"sixteen", 16}, {"seventeen", 17}, {"eighteen", 18}, {"nineteen", 19}, {"twenty", 20}};
  const auto it = kWords.find(word);
  if (it != kWords.end()) return it->second;
  return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos ? std::stoi(word) : -1;
}

// Every count the README gives before `noun` ("the eighteen window scenarios").
std::vector<int> CountsBefore(const std::string& readme, const std::string& noun) {
  std::vector<int> counts;
  const std::regex count("([A-Za-z0-9]+) " + noun);
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), count); it != std::sregex_iterator(); ++it) {
    const int n = NumberOf((*it)[1]);
    if (n >= 0) counts.push_back(n);
  }
  return counts;
}

std::set<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::set<std::string> found;
  const std::regex re(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator(); ++it)
    found.insert((*it)[1]);
  return found;
}

TEST(ReadmeTreeTest, EachCountIsTheTrees) {
  const std::string readme = Readme();
  const std::string tests = ReadText(kSource / "tests" / "CMakeLists.txt");

  std::smatch scenarios;
  const std::string acceptance = ReadText(kSource / "tests" / "acceptance" / "window-acceptance.sh");
  ASSERT_TRUE(std::regex_search(acceptance, scenarios, std::regex("\nall_scenarios=\"([^\"]*)\"")));
  std::istringstream names(scenarios[1].str());
  int windowScenarios = 0;
  for (std::string name; names >> name;) ++windowScenarios;
  const std::set<std::string> rigs =
      Matches(tests, R"(set_tests_properties\((kernel_rig\w*) PROPERTIES LABELS kernel )");
  std::smatch histories;
  ASSERT_TRUE(std::regex_search(tests, histories, std::regex(R"(NAME line_walk COMMAND [^\n]*--histories (\d+))")));

  const struct {
    const char* noun;
    int tree;
  } counts[] = {
      {"window scenarios", windowScenarios},
      {"kernel rigs", static_cast<int>(rigs.size())},
      {"histories \\(`ctest -L line-walk`\\)", std::stoi(histories[1])},
  };
  for (const auto& c : counts) {
    SCOPED_TRACE(c.noun);
    const std::vector<int> said = CountsBefore(readme, c.noun);
    EXPECT_FALSE(said.empty()) << "the README gives no count";
    for (int n : said) EXPECT_EQ(n, c.tree);
  }

  // The scenario table: a row for each shipped scenario and none other, each with
  // the scenario's count of drives.
  const std::regex row(R"(\| `([a-z0-9-]+)` \| (\d+) )");
  int rows = 0;
  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), row); it != std::sregex_iterator(); ++it) {
    const std::string name = (*it)[1];
    SCOPED_TRACE(name);
    ++rows;
    const fs::path file = kSource / "data" / "scenarios" / (name + ".ini");
    ASSERT_TRUE(fs::exists(file)) << "a row for a scenario not shipped";
    std::smatch slots;
    const std::string text = ReadText(file);
    ASSERT_TRUE(std::regex_search(text, slots, std::regex(R"(\nslots = (\d+))")));
    EXPECT_EQ((*it)[2].str(), slots[1].str()) << "drives in the row against the scenario's slots";
  }
  int shipped = 0;
  for (const auto& entry : fs::directory_iterator(kSource / "data" / "scenarios"))
    shipped += entry.path().extension() == ".ini";
  EXPECT_EQ(rows, shipped);
}

TEST(ReadmeTreeTest, EachFileTestAndLabelItNamesIsThere) {
  const std::string readme = Readme();
  // Files and folders of the tree (not those of a build folder).
  for (std::string path : Matches(
           readme, R"((?:^|[^-/A-Za-z0-9_.])((?:scripts|tests|tools|src|data|docs|bench|cmake)/[A-Za-z0-9_./-]*))")) {
    while (!path.empty() && (path.back() == '.' || path.back() == '/')) path.pop_back();
    EXPECT_TRUE(fs::exists(kSource / path)) << path;
  }
  EXPECT_TRUE(fs::exists(kSource / ".ci" / "run"));
  // The ctest tests and labels it names.
  const std::string tests = ReadText(kSource / "tests" / "CMakeLists.txt");
  const std::set<std::string> named = Matches(readme, R"(`(kernel_rig\w*)`)");
  EXPECT_FALSE(named.empty());
  for (const std::string& test : named) EXPECT_NE(tests.find("add_test(NAME " + test + " "), std::string::npos) << test;
  for (const std::string& label : Matches(readme, R"(ctest -L '?\^?([a-z-]+))"))
    EXPECT_TRUE(std::regex_search(tests, std::regex("LABELS " + label + "[ )\n]"))) << label;
  for (const std::string& label : Matches(readme, R"(label \"([a-z-]+)\")"))
    EXPECT_TRUE(std::regex_search(tests, std::regex("LABELS " + label + "[ )\n]"))) << label;
}

}  // namespace
