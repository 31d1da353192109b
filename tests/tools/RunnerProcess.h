// The command-line line runner run as a process, the way a script runs it: its
// exit status, standard output and standard error, and the slots of its JSON.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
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

// Runs ferrodan-line with `args` (which must take --json: its progress then goes
// to standard error) and sends it `signal` once `when` holds for the progress read
// so far; reads on to its end. `signalled` tells whether it was sent.
template <typename When>
RunnerResult RunRunnerAndSignal(const std::string& args, const testsupport::TempDir& dir, int signal, When when,
                                bool& signalled) {
  RunnerResult result;
  signalled = false;
  int err[2];
  if (::pipe(err) != 0) return result;
  const std::string outFile = dir.file("signalled-stdout.txt");
  const std::string command = "exec " + std::string(FERRO_TEST_LINE_RUNNER) + " " + args;
  const pid_t child = ::fork();
  if (child < 0) return result;
  if (child == 0) {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(err[1], 2) < 0) ::_exit(127);
    ::close(err[0]);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(err[1]);
  std::FILE* progress = ::fdopen(err[0], "r");
  char line[4096];
  while (progress && std::fgets(line, sizeof line, progress)) {
    result.err += line;
    if (!signalled && when(result.err)) {
      ::kill(child, signal);
      signalled = true;
    }
  }
  if (progress) std::fclose(progress);
  int raw = 0;
  ::waitpid(child, &raw, 0);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
  std::ifstream in(outFile, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  result.out = text.str();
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

// The file below `folder` whose name is `name` (the log root carries the PC's name).
inline std::filesystem::path FindFile(const std::filesystem::path& folder, const std::string& name) {
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.path().filename() == name) return entry.path();
  return {};
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The serial numbers of the results file's lines ("<key>=<count>,<tester>,<tester
// firmware>,<tool>,<image>,<serial>,...").
inline std::vector<std::string> ResultSerials(const std::string& results) {
  std::vector<std::string> serials;
  std::istringstream in(results);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] != '[' || line.find("]=") == std::string::npos) continue;
    std::istringstream fields(line.substr(line.find("]=") + 2));
    std::string field;
    for (int i = 0; i <= 5 && std::getline(fields, field, ','); ++i) {}
    serials.push_back(field);
  }
  return serials;
}

}  // namespace runnertest
