// The command-line line runner run as a process, the way a script runs it: its
// exit status, standard output and standard error, and the slots of its JSON.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace runnertest {

struct RunnerResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs ferrodan-line with `args`; standard error goes through a file of `dir`.
inline RunnerResult RunRunner(const std::string& args, const testsupport::TempDir& dir,
                              const std::string& errName = "stderr.txt") {
  const std::string errFile = dir.file(errName);
  const std::string command = std::string(FERRO_TEST_LINE_RUNNER) + " " + args + " 2>" + errFile;
  RunnerResult result;
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return result;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.err = dir.read(errName);
  return result;
}

struct SlotLine {
  int slot = 0;
  std::string verdict;
  std::string code;
  std::string statusText;
};

// The slots of the runner's JSON, in the order printed.
inline std::vector<SlotLine> JsonSlots(const std::string& json) {
  static const std::regex kSlot(
      R"re(\{"slot": (\d+), "verdict": "([a-z]+)", "code": "([^"]*)", "message": "(?:[^"\\]|\\.)*", "statusText": "((?:[^"\\]|\\.)*)")re");
  std::vector<SlotLine> slots;
  std::istringstream in(json);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    if (std::regex_search(line, m, kSlot)) slots.push_back({std::stoi(m[1]), m[2], m[3], m[4]});
  }
  return slots;
}

}  // namespace runnertest
