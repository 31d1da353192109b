// The command-line line runner as a script uses it: the program is run as a
// process, its exit status, JSON and files are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "tools/RunnerProcess.h"

namespace {

namespace fs = std::filesystem;
using runnertest::RunnerResult;
using runnertest::RunRunner;

using runnertest::FindFile;
using runnertest::ReadText;
using runnertest::ResultSerials;

TEST(LineRunnerTest, BadInputEndsWithStatusTwoAndSaysWhat) {
  testsupport::TempDir dir;
  dir.write("broken.ini", "[line]\nslots = 99\n");
  dir.write("recipes/param.ini", "[Device Info]\nControllerType=QX7310\n");
  const std::string folder = " --folder " + dir.file("tool");
  const struct {
    std::string args;
    std::string says;
  } cases[] = {
      {"--scenario no-such-line", "no scenario \"no-such-line\""},
      {"--scenario " + dir.file("broken.ini"), "broken.ini"},
      {"--station Burn", "unknown station \"Burn\""},
      {"--mode bridge", "--mode is tester or u2a"},
      {"--scenario", "--scenario needs a value"},
      {"--frobnicate", "unknown option"},
      {"--recipes " + dir.file("nothing-here"), "no recipe set in"},
      {"--recipes " + dir.file("recipes") + folder, "has no MPToolSetting.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const RunnerResult r = RunRunner(c.args, dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("\"slots\""), std::string::npos);
  }
}

TEST(LineRunnerTest, RunsEverySlotOfTheScenarioAndReportsThemAsJson) {
  testsupport::TempDir dir;
  const RunnerResult r =
      RunRunner("--scenario healthy-8 --station RDTResult --virtual-time --json --folder " + dir.file("tool"), dir);
  ASSERT_NE(r.status, 2) << r.err;
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("\"scenario\": \"healthy-8\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"station\": \"RDTResult\""), std::string::npos);
  const std::vector<runnertest::SlotLine> slots = runnertest::JsonSlots(r.out);
  ASSERT_EQ(slots.size(), 8u) << r.out;
  for (size_t i = 0; i < slots.size(); ++i) {
    SCOPED_TRACE(slots[i].statusText);
    EXPECT_EQ(slots[i].slot, static_cast<int>(i) + 1);
    EXPECT_EQ(slots[i].verdict, "pass");
    EXPECT_EQ(slots[i].code, "0_00");
  }
  // The scratch tool folder holds the laid-out recipe and what the run wrote.
  EXPECT_TRUE(fs::exists(dir.file("tool/param.ini")));
  EXPECT_TRUE(fs::exists(dir.file("tool/FW/QX7310_MP_SBFM1.03.bin")));
  EXPECT_NE(r.out.find("WO_WO0001_Init.txt"), std::string::npos) << r.out;
  // Progress goes to standard error with --json.
  EXPECT_NE(r.err.find("slot 01"), std::string::npos) << r.err;
}

TEST(LineRunnerTest, AWholeStationPassesEverySlotAndEndsWithStatusZero) {
  testsupport::TempDir dir;
  const RunnerResult r = RunRunner(
      "--scenario healthy-8 --station RDTResult --mode u2a --virtual-time --json --folder " + dir.file("tool"), dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<runnertest::SlotLine> slots = runnertest::JsonSlots(r.out);
  ASSERT_EQ(slots.size(), 8u) << r.out;
  for (const runnertest::SlotLine& slot : slots) {
    EXPECT_EQ(slot.verdict, "pass") << slot.slot;
    EXPECT_EQ(slot.code, "0_00") << slot.slot;
  }
  // The status box's degree sign (Big5 A2 58) reads as the degree sign in JSON.
  EXPECT_NE(r.out.find("*T(\\u00b0C):"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("D_Reports"), std::string::npos) << r.out;
}

// A folder used again goes on with what the first run left: the serial counter,
// the serial records and the results file continue, so no serial number is
// issued twice from one folder. The second run makes the drives MP finished
// again (ReMP, which keeps MP's files; MP itself refuses them before it draws).
TEST(LineRunnerTest, ASecondRunOnTheSameFolderGoesOnWithItsSerialsAndResults) {
  testsupport::TempDir dir;
  const std::string folder = " --virtual-time --json --folder " + dir.file("tool");
  const std::string args = "--scenario healthy-8 --station MP" + folder;
  const RunnerResult first = RunRunner(args, dir, "first.txt");
  ASSERT_NE(first.status, 2) << first.err;
  const fs::path results = FindFile(dir.file("tool"), "WO_WO0001_MP.txt");
  ASSERT_FALSE(results.empty());
  const std::vector<std::string> firstSerials = ResultSerials(ReadText(results));
  ASSERT_EQ(firstSerials.size(), 8u) << ReadText(results);
  const std::string records = ReadText(FindFile(dir.file("tool"), "SATA_RecordSN.ini"));
  ASSERT_FALSE(records.empty());

  const RunnerResult second = RunRunner("--scenario healthy-8 --station ReMP" + folder, dir, "second.txt");
  ASSERT_NE(second.status, 2) << second.err;
  EXPECT_EQ(runnertest::JsonSlots(second.out).size(), 8u) << second.out;
  const std::string text = ReadText(results);
  const std::vector<std::string> serials = ResultSerials(text);
  ASSERT_EQ(serials.size(), 16u) << text;
  // The first run's lines are still there, and sixteen drives got sixteen serials.
  for (const std::string& serial : firstSerials)
    EXPECT_NE(std::find(serials.begin(), serials.end(), serial), serials.end()) << serial;
  EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), 16u) << text;
  // The counter stands behind the sixteenth serial.
  EXPECT_NE(ReadText(FindFile(dir.file("tool"), "SATA_Setting.ini")).find("SerialNum=QXSIM000000000000017"),
            std::string::npos);
  // The serial records keep the first run's entries and add the second run's.
  const std::string laterRecords = ReadText(FindFile(dir.file("tool"), "SATA_RecordSN.ini"));
  EXPECT_GT(laterRecords.size(), records.size());
  for (const std::string& serial : firstSerials) EXPECT_NE(laterRecords.find(serial), std::string::npos) << serial;
}

// Runs in one folder work on the same drives: fresh drives on their boot code go
// through the erase, the burn-in pre-test and the burn-in rack, and the burn-in
// result then reads the burn-in those drives just ran (its detailed pass text,
// which only a drive on its burn-in firmware gives); in both modes. A folder that
// holds another line's drives is refused and kept as it is.
TEST(LineRunnerTest, RunsInOneFolderGoOnWithTheSameDrives) {
  for (const char* mode : {"tester", "u2a"}) {
    SCOPED_TRACE(mode);
    testsupport::TempDir dir;
    dir.write("fresh.ini",
              "[line]\nname = fresh\nslots = 4\nmode = auto\nseed = 3\n[defaults]\nstate = boot\n"
              "serial = QXF{slot}0001\nce_count = 4\nplanes = 2\nblocks_per_die = 4096\npages_per_block = 256\n"
              "page_kb = 16\ncell = tlc\ndram_mb = 256\nflash_id = 98 3C 98 B3 76 72 08\nbad_blocks = seed:2\n"
              "burnin = run\n");
    const std::string common = std::string("--scenario ") + dir.file("fresh.ini") + " --mode " + mode +
                               " --virtual-time --json --folder " + dir.file("tool");
    const struct {
      const char* station;
      const char* passText;  // the start of every slot's status text
    } stations[] = {{"EraseAll", "Pass"}, {"RDT", "Pass"}, {"BurnIn", nullptr}, {"RDTResult", "Pass*CE:OB/RB*CH0 00:"}};
    for (const auto& s : stations) {
      SCOPED_TRACE(s.station);
      const RunnerResult r = RunRunner(common + " --station " + s.station, dir);
      EXPECT_EQ(r.status, 0) << r.out << r.err;
      if (s.passText == nullptr) {
        // The rack honours --json like every station.
        for (int slot = 1; slot <= 4; ++slot)
          EXPECT_NE(r.out.find("{\"slot\": " + std::to_string(slot) + ", \"outcome\": \"finished\"}"),
                    std::string::npos)
              << r.out;
        EXPECT_NE(r.out.find("\"station\": \"BurnIn\""), std::string::npos) << r.out;
        continue;
      }
      const auto slots = runnertest::JsonSlots(r.out);
      ASSERT_EQ(slots.size(), 4u) << r.out;
      for (const runnertest::SlotLine& slot : slots) {
        EXPECT_EQ(slot.verdict, "pass") << slot.slot;
        EXPECT_EQ(slot.code, "0_00") << slot.slot;
        EXPECT_EQ(slot.statusText.rfind(s.passText, 0), 0u) << slot.slot << " " << slot.statusText;
      }
      EXPECT_TRUE(fs::exists(dir.file("tool/sim-line.state")));
    }

    const std::string saved = dir.read("tool/sim-line.state");
    const RunnerResult other = RunRunner("--scenario healthy-8 --station RDTResult --mode " + std::string(mode) +
                                             " --virtual-time --json --folder " + dir.file("tool"),
                                         dir);
    EXPECT_EQ(other.status, 2) << other.out << other.err;
    EXPECT_NE(other.err.find("does not fit"), std::string::npos) << other.err;
    EXPECT_EQ(dir.read("tool/sim-line.state"), saved);
  }
}

// The "files" of the runner's JSON.
std::vector<std::string> JsonFiles(const std::string& json) {
  std::vector<std::string> files;
  const size_t start = json.find("\"files\": [");
  if (start == std::string::npos) return files;
  std::istringstream in(json.substr(start));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line) && line.find(']') == std::string::npos) {
    const size_t open = line.find('"'), close = line.rfind('"');
    if (open != close) files.push_back(line.substr(open + 1, close - open - 1));
  }
  return files;
}

// Stations one after another on a folder: each names only the files it wrote, not
// the ones the runs before it left; the burn-in rack on drives that plan no burn-in
// says why it ran none.
TEST(LineRunnerTest, EachRunNamesTheFilesItWroteAndTheRackSaysWhyItRanNone) {
  testsupport::TempDir dir;
  const std::string common = "--scenario healthy-8 --virtual-time --json --folder " + dir.file("tool");
  const RunnerResult mp = RunRunner(common + " --station MP", dir, "mp.txt");
  ASSERT_EQ(mp.status, 0) << mp.out << mp.err;
  const std::vector<std::string> mpFiles = JsonFiles(mp.out);
  const auto under = [](const std::vector<std::string>& files, const std::string& part) {
    return std::count_if(files.begin(), files.end(),
                         [&](const std::string& f) { return f.find(part) != std::string::npos; });
  };
  EXPECT_GE(under(mpFiles, "/MP/"), 8) << mp.out;

  const RunnerResult rack = RunRunner(common + " --station BurnIn", dir, "rack.txt");
  EXPECT_EQ(rack.status, 1) << rack.out << rack.err;
  for (int slot = 1; slot <= 8; ++slot)
    EXPECT_NE(rack.out.find("{\"slot\": " + std::to_string(slot) +
                            ", \"outcome\": \"not run\", \"reason\": \"its scenario plans no burn-in"),
              std::string::npos)
        << rack.out;

  const RunnerResult qc = RunRunner(common + " --station QC", dir, "qc.txt");
  ASSERT_NE(qc.status, 2) << qc.err;
  const std::vector<std::string> qcFiles = JsonFiles(qc.out);
  EXPECT_GE(under(qcFiles, "/QC/"), 8) << qc.out;
  EXPECT_EQ(under(qcFiles, "/MP/"), 0) << qc.out;
  for (const std::string& file : qcFiles) EXPECT_TRUE(fs::exists(dir.file("tool/" + file))) << file;
}

// Whoever looks for a scenario finds every one shipped: the runner's help, its
// answer to a name it does not know, and the README's table of scenarios.
// The simulated line's sysfs tree lies below the tool folder: a folder so long
// that the disk links would not fit the port map whole is refused when the line
// is built, with the limit named, rather than run on cut links (which failed
// every drive); a folder whose links fit runs.
TEST(LineRunnerTest, AToolFolderWhoseDiskLinksDoNotFitThePortMapIsRefused) {
  testsupport::TempDir dir;
  for (const size_t length : {size_t{100}, size_t{150}}) {
    SCOPED_TRACE(length);
    const std::string base = dir.file("");
    ASSERT_LT(base.size() + 2, length);
    const std::string folder = base + std::to_string(length) + std::string(length - base.size() - 3, 'f');
    ASSERT_EQ(folder.size(), length);
    const RunnerResult r =
        RunRunner("--scenario healthy-8 --station RDTResult --mode u2a --virtual-time --folder " + folder, dir);
    if (length == 100) {
      EXPECT_EQ(r.status, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("the port map holds 259"), std::string::npos) << r.err;
    EXPECT_EQ(r.out.find("pass"), std::string::npos) << r.out;
  }
}

// The runner finds the tester boards as the window's Scan does: two boards that
// report one slot number are refused, both named, and no slot runs (the runner
// tested all 8 slots while the window refused).
TEST(LineRunnerTest, TwoBoardsReportingOneSlotAreRefusedAsTheScanRefusesThem) {
  testsupport::TempDir dir;
  dir.write("twin.ini", ReadText(fs::path(FERRO_SOURCE_DIR) / "data" / "scenarios" / "healthy-8.ini") +
                            "\n[slot 5]\nboard_slot = 3\n");
  const RunnerResult r = RunRunner("--scenario " + dir.file("twin.ini") +
                                       " --station RDTResult --mode tester --virtual-time --folder " + dir.file("tool"),
                                   dir);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("slot 3"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("pass"), std::string::npos) << r.out;
}

TEST(LineRunnerTest, EveryShippedScenarioIsNamedWhereAScenarioIsLookedFor) {
  testsupport::TempDir dir;
  const RunnerResult help = RunRunner("--help", dir);
  EXPECT_EQ(help.status, 0) << help.err;
  const RunnerResult unknown = RunRunner("--scenario no-such-line --folder " + dir.file("tool"), dir);
  EXPECT_EQ(unknown.status, 2);
  const std::string readme = ReadText(fs::path(FERRO_SOURCE_DIR) / "README.md");
  int shipped = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(FERRO_SOURCE_DIR) / "data" / "scenarios")) {
    if (entry.path().extension() != ".ini") continue;
    const std::string name = entry.path().stem().string();
    SCOPED_TRACE(name);
    ++shipped;
    const std::regex word("(^|[^-a-z0-9])" + name + "([^-a-z0-9]|$)");
    EXPECT_TRUE(std::regex_search(help.out, word)) << help.out;
    EXPECT_TRUE(std::regex_search(unknown.err, word)) << unknown.err;
    EXPECT_NE(readme.find("| `" + name + "` |"), std::string::npos) << "no row in the README's scenario table";
  }
  EXPECT_GE(shipped, 10);
}

}  // namespace
