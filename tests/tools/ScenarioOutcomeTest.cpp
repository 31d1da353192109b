// Every shipped scenario against its table of expected outcomes: each ";=" line of
// a scenario file names a station, a mode and the verdict and code of every slot;
// the runner runs that station on the scenario (virtual time, a folder of its
// own) and every slot must end as the line says. A station may be a sequence
// joined by "+" (EraseAll+RDT+BurnIn+RDTResult+MP): the stations run one after
// the other on the same folder, so on the same drives; every station before the
// last must pass every slot (the burn-in rack: every burn-in finished), and the
// verdicts of the line are those of the last. One test per line, so ctest runs
// them side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "tools/RunnerProcess.h"

namespace {

namespace fs = std::filesystem;

struct Expected {
  std::string verdict;
  std::string code;
};

struct OutcomeRow {
  std::string scenario;  // file name without .ini
  std::string station;
  std::string mode;
  Expected others;                // every slot the row does not name
  std::map<int, Expected> named;  // by slot
  std::string text;               // the line as written, for messages
};

// gtest prints a row as its line.
void PrintTo(const OutcomeRow& row, std::ostream* out) { *out << row.text; }

std::string CodeOfVerdict(const std::string& verdict) { return verdict == "pass" ? "0_00" : ""; }

// Reads the rows of one scenario file; a line that does not parse becomes a row
// whose scenario is empty, so the test names it instead of skipping it.
void ReadRows(const fs::path& file, std::vector<OutcomeRow>& rows) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(";=", 0) != 0) continue;
    std::istringstream words(line.substr(2));
    OutcomeRow row;
    row.text = file.filename().string() + ": " + line;
    std::string verdict;
    if (!(words >> row.station >> row.mode >> verdict)) {
      rows.push_back(row);
      continue;
    }
    row.others = {verdict, CodeOfVerdict(verdict)};
    bool good = true;
    for (std::string slot; words >> slot;) {
      const size_t first = slot.find(':');
      const size_t second = first == std::string::npos ? first : slot.find(':', first + 1);
      if (second == std::string::npos) {
        good = false;
        break;
      }
      row.named[std::atoi(slot.substr(0, first).c_str())] = {slot.substr(first + 1, second - first - 1),
                                                             slot.substr(second + 1)};
    }
    if (good) row.scenario = file.stem().string();
    rows.push_back(row);
  }
}

std::vector<OutcomeRow> ShippedRows() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(fs::path(FERRO_SOURCE_DIR) / "data" / "scenarios"))
    if (entry.path().extension() == ".ini") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<OutcomeRow> rows;
  for (const fs::path& file : files) ReadRows(file, rows);
  return rows;
}

std::string RowName(const testing::TestParamInfo<OutcomeRow>& info) {
  std::string name =
      info.param.scenario + "_" + info.param.station + "_" + info.param.mode + "_" + std::to_string(info.index);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

class ScenarioOutcomeTest : public testing::TestWithParam<OutcomeRow> {};

TEST_P(ScenarioOutcomeTest, EverySlotEndsAsTheScenarioSays) {
  const OutcomeRow& row = GetParam();
  ASSERT_FALSE(row.scenario.empty()) << "cannot read the row " << row.text;
  testsupport::TempDir dir;
  std::vector<std::string> stations;
  std::istringstream sequence(row.station);
  for (std::string station; std::getline(sequence, station, '+');) stations.push_back(station);
  ASSERT_FALSE(stations.empty()) << row.text;
  auto run = [&](const std::string& station) {
    return runnertest::RunRunner("--scenario " + row.scenario + " --station " + station + " --mode " + row.mode +
                                     " --virtual-time --json --folder " + dir.file("tool"),
                                 dir);
  };
  for (size_t n = 0; n + 1 < stations.size(); ++n) {
    SCOPED_TRACE(stations[n]);
    const runnertest::RunnerResult before = run(stations[n]);
    ASSERT_EQ(before.status, 0) << "every slot passes the stations before the last\n" << before.out << before.err;
  }
  const runnertest::RunnerResult r = run(stations.back());
  ASSERT_NE(r.status, 2) << r.err;
  const std::vector<runnertest::SlotLine> slots = runnertest::JsonSlots(r.out);
  ASSERT_FALSE(slots.empty()) << r.out << r.err;
  bool allPassed = true;
  for (const runnertest::SlotLine& slot : slots) {
    SCOPED_TRACE("slot " + std::to_string(slot.slot) + " (" + slot.statusText + ")");
    const auto named = row.named.find(slot.slot);
    const Expected& want = named == row.named.end() ? row.others : named->second;
    EXPECT_EQ(slot.verdict, want.verdict);
    EXPECT_EQ(slot.code, want.code);
    allPassed = allPassed && slot.verdict == "pass";
  }
  for (const auto& entry : row.named) {
    const int slot = entry.first;  // a lambda may not capture a structured binding under clang 14
    EXPECT_TRUE(std::any_of(slots.begin(), slots.end(), [&](const auto& s) { return s.slot == slot; }))
        << "the row names slot " << slot << ", the line has no such slot";
  }
  EXPECT_EQ(r.status, allPassed ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Shipped, ScenarioOutcomeTest, testing::ValuesIn(ShippedRows()), RowName);

// Each shipped scenario says what it is for: it carries at least one row.
TEST(ScenarioOutcomeTableTest, EveryShippedScenarioHasRows) {
  const std::vector<OutcomeRow> rows = ShippedRows();
  for (const auto& entry : fs::directory_iterator(fs::path(FERRO_SOURCE_DIR) / "data" / "scenarios")) {
    if (entry.path().extension() != ".ini") continue;
    const std::string name = entry.path().stem().string();
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const OutcomeRow& r) { return r.scenario == name; })) << name;
  }
}

}  // namespace
