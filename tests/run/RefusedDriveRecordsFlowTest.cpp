// The records of drives a station refuses before it writes anything to them (so
// before any serial is drawn): each names the serial the drive carries, as its
// IDENTIFY reported it, and a second refusal of the same drive in the same slot
// keeps the first one's records beside its own. Slot by slot: the results lines,
// the error-log entries, the serial record's error entries and the Fail_Log
// copies, each copy the report of its own refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/SystemFacts.h"
#include "run/LineFlowFixture.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

std::string ReadHostFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
  return fields;
}

std::string TwoDigits(int slot) { return (slot < 10 ? "0" : "") + std::to_string(slot); }

class RefusedDriveRecordsFlowTest : public LineFlowFixture {
 protected:
  std::filesystem::path LogRoot() const {
    return std::filesystem::path(dir_.path()) / ("WO0001_" + plat::ComputerName());
  }
  // The names of the Fail_Log copies of `slot` below the log root, sorted.
  std::vector<std::string> FailCopies(int slot) const {
    std::vector<std::string> names;
    const std::string ending = "(fail)_" + std::to_string(slot);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(LogRoot())) {
      const std::string name = entry.path().filename().string();
      if (entry.path().parent_path().filename() == "Fail_Log" && name.find(ending) != std::string::npos &&
          (name.find(ending + ".txt") != std::string::npos || name.find(ending + "(") != std::string::npos))
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string FailCopy(const std::string& name) const {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(LogRoot()))
      if (entry.path().filename() == name) return ReadHostFile(entry.path());
    return {};
  }
  // The values of the keys of `section` in every file called `fileName` below
  // the log root whose key holds `keyPart` (every key when empty).
  std::vector<std::string> Entries(const std::string& fileName, const std::string& section,
                                   const std::string& keyPart) const {
    std::vector<std::string> values;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(LogRoot())) {
      if (entry.path().filename() != fileName) continue;
      const std::string file = entry.path().string();
      plat::InvalidateProfileCache();
      for (const std::string& key : plat::GetProfileKeys(section, file))
        if (key.find(keyPart) != std::string::npos)
          values.push_back(key + "=" + plat::GetProfileString(section, key, "", file, 1024));
    }
    return values;
  }
  // The results lines of `slot`.
  std::vector<std::string> ResultsLines(int slot) const {
    std::vector<std::string> lines;
    std::ifstream results(plat::ToHostPath(laid_.resultsFile));
    std::string line;
    while (std::getline(results, line)) {
      const size_t close = line.find("]=");
      if (close != std::string::npos && close >= 3 && line.substr(close - 2, 2) == TwoDigits(slot))
        lines.push_back(line.substr(close + 2));
    }
    return lines;
  }
};

TEST_F(RefusedDriveRecordsFlowTest, EachRefusalNamesTheDrivesSerialAndKeepsTheEarlierOnes) {
  const struct {
    const char* name;
    const char* state;
    const char* extra;
    const char* station;
    int number;
    bool makeFirst;  // MP makes the drives first: they carry the serial it drew
    const char* code;
    const char* message;
  } cases[] = {
      {"MP on drives MP made", "boot", "", "MP", kStationMP, true, "M_T23", "Can't get RDT Table"},
      {"ReMP on a burn-in over its bad blocks", "burnin", "burnin = finished\nburnin_result = 18\n", "ReMP",
       kStationReMP, false, "I_T53", "e_RDT_RESULT_FLH_TEST_BB_OVER"},
  };
  for (const bool u2a : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(u2a ? "bridges, " : "tester boards, ") + c.name);
      std::filesystem::remove_all(LogRoot());
      simtest::SimTestLine line(LineText(4, u2a, c.state, c.extra), u2a);
      std::map<int, std::string> carried;
      for (int slot = 1; slot <= 4; ++slot) carried[slot] = "QXE2E" + TwoDigits(slot) + "0001";
      if (c.makeFirst) {
        Prepare("MP", kStationMP, u2a);
        for (const auto& slot : RunPass(line)) {
          ASSERT_EQ(slot.verdict, "pass") << Describe(slot);
          carried[slot.slotNo] = slot.serial;
        }
      }
      for (int pass = 0; pass < 2; ++pass) {
        Prepare(c.station, c.number, u2a);
        SetParam("04_MP", "Check_RDT_Table", "1");
        for (const auto& slot : RunPass(line)) {
          EXPECT_EQ(slot.code, c.code) << Describe(slot);
          EXPECT_EQ(slot.serial, carried[slot.slotNo]) << Describe(slot);
        }
      }
      for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const std::string& serial = carried[slot];
        const std::string two = TwoDigits(slot);
        // Two refusals, two of everything, each under the drive's serial.
        const std::vector<std::string> lines = ResultsLines(slot);
        ASSERT_EQ(lines.size(), c.makeFirst ? 3u : 2u);
        for (size_t i = c.makeFirst ? 1 : 0; i < lines.size(); ++i) {
          const std::vector<std::string> fields = Fields(lines[i]);
          ASSERT_GE(fields.size(), 11u) << lines[i];
          EXPECT_EQ(fields[5], serial) << lines[i];
          EXPECT_EQ(fields[9] + "," + fields[10], std::string("Fail,") + c.code) << lines[i];
        }
        const std::vector<std::string> errors =
            Entries("Error_Init.log", "Error List", "SlotNo:" + two + "   SN:" + serial);
        EXPECT_EQ(errors.size(), 2u) << ::testing::PrintToString(errors);
        for (const std::string& e : errors) EXPECT_NE(e.find(c.message), std::string::npos) << e;
        const std::vector<std::string> recorded =
            Entries("SATA_RecordSN.ini", "Port-" + std::to_string(slot) + " Error", "");
        ASSERT_EQ(recorded.size(), 2u) << ::testing::PrintToString(recorded);
        for (const std::string& r : recorded) EXPECT_EQ(r.substr(r.find('=') + 1), serial) << r;
        const std::vector<std::string> copies = FailCopies(slot);
        const std::string base = serial + "(fail)_" + std::to_string(slot);
        EXPECT_EQ(copies, (std::vector<std::string>{base + "(2).txt", base + ".txt"}));
        for (const std::string& name : copies) {
          const std::string report = FailCopy(name);
          EXPECT_NE(report.find("SlotNo:" + std::to_string(slot)), std::string::npos) << name;
          EXPECT_NE(report.find("[ Fail ]  Error Message : "), std::string::npos) << name;
          EXPECT_NE(report.find(c.message), std::string::npos) << name;
        }
      }
    }
  }
}

}  // namespace
