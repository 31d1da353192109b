// The command-line line runner as a script uses it: the program is run as a
// process, its exit status, JSON and files are read back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

struct RunnerResult {
  int status = -1;
  std::string out;
  std::string err;
};

RunnerResult RunRunner(const std::string& args, const testsupport::TempDir& dir) {
  const std::string errFile = dir.file("stderr.txt");
  const std::string command = std::string(FERRO_TEST_LINE_RUNNER) + " " + args + " 2>" + errFile;
  RunnerResult result;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.err = dir.read("stderr.txt");
  return result;
}

size_t Count(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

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
      RunRunner("--scenario healthy-8 --station MP --virtual-time --json --folder " + dir.file("tool"), dir);
  ASSERT_NE(r.status, 2) << r.err;
  EXPECT_NE(r.out.find("\"scenario\": \"healthy-8\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"station\": \"MP\""), std::string::npos);
  EXPECT_EQ(Count(r.out, "{\"slot\": "), 8u) << r.out;
  for (int slot = 1; slot <= 8; ++slot)
    EXPECT_NE(r.out.find("{\"slot\": " + std::to_string(slot) + ","), std::string::npos) << slot;
  // The scratch tool folder holds the laid-out recipe and what the run wrote.
  EXPECT_TRUE(fs::exists(dir.file("tool/param.ini")));
  EXPECT_TRUE(fs::exists(dir.file("tool/FW/QX7310_MP_SBFM1.03.bin")));
  EXPECT_NE(r.out.find("WO_WO0001_MP.txt"), std::string::npos) << r.out;
  // Progress goes to standard error with --json.
  EXPECT_NE(r.err.find("slot 01"), std::string::npos) << r.err;
}

TEST(LineRunnerTest, AWholeStationPassesEverySlotAndEndsWithStatusZero) {
  testsupport::TempDir dir;
  const RunnerResult r = RunRunner(
      "--scenario healthy-8 --station RDTResult --mode u2a --virtual-time --json --folder " + dir.file("tool"), dir);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(Count(r.out, "\"verdict\": \"pass\""), 8u) << r.out;
  // The status box's degree sign (Big5 A2 58) reads as the degree sign in JSON.
  EXPECT_NE(r.out.find("*T(\\u00b0C):"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("D_Reports"), std::string::npos) << r.out;
}

}  // namespace
