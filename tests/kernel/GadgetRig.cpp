/*
 * Runs the gadget server and the line runner as shell commands and turns what they leave in files
 * into values a test can compare. A server object starts its process in the background, then waits
 * first for the ready file and after that for a disk with each slot's serial, so the disks must be
 * awaited before a station runs over SG_IO. A station's JSON goes through a file into a map from
 * slot to outcome, the same way for kernel and simulated runs, which makes the two maps directly
 * comparable.
 */
#include "kernel/GadgetRig.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "kernel/RigGuest.h"

namespace gadgetrig {

namespace fs = std::filesystem;

namespace {
constexpr const char* kGadget = FERRO_TEST_GADGET;
constexpr const char* kRunner = FERRO_TEST_LINE_RUNNER;
constexpr const char* kTarnel = FERRO_TEST_TARNEL_SO;
constexpr const char* kModules = "/tmp/gadget-modules";
}  // namespace

// The empty check matters because all_of is true for an empty list, which would pass for this
// layout.
bool GadgetLayout() {
  const std::vector<rig::LayoutDisk> disks = rig::Layout();
  return !disks.empty() &&
         std::all_of(disks.begin(), disks.end(), [](const rig::LayoutDisk& d) { return d.bus == "ahci"; });
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string SlotSerial(int slot) {
  char text[24];
  std::snprintf(text, sizeof text, "FERROSLOT%02d", slot);
  return text;
}

std::string ScaledCopy(const std::string& file, const std::string& to, const std::string& scale, int slots) {
  std::istringstream lines(ReadFile(file));
  std::ofstream out(to);
  bool inLine = false;
  for (std::string line; std::getline(lines, line);) {
    // Each section header switches the flag, so a "slots" key outside [line] is left as it is.
    if (!line.empty() && line[0] == '[') inLine = line.rfind("[line]", 0) == 0;
    if (inLine && slots != 0 && line.rfind("slots", 0) == 0) line = "slots = " + std::to_string(slots);
    out << line << "\n";
    if (line.rfind("[line]", 0) == 0) out << "time_scale = " << scale << "\n";
  }
  return to;
}

std::string MountAt(const std::string& dir) {
  std::ifstream in("/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    if (point == dir) return line;
  }
  return "";
}

Outcomes SlotOutcomes(const std::string& json) {
  Outcomes outcomes;
  // Matches the runner's exact spacing and key order: {"slot": 3, "verdict": "pass", "code":
  // "0_00" becomes outcomes[3] = "pass 0_00". Text without a match gives an empty map.
  static const std::regex slot(R"re(\{"slot": (\d+), "verdict": "([a-z]+)", "code": "([^"]*)")re");
  for (auto it = std::sregex_iterator(json.begin(), json.end(), slot); it != std::sregex_iterator(); ++it)
    outcomes[std::stoi((*it)[1])] = (*it)[2].str() + " " + (*it)[3].str();
  return outcomes;
}

std::string Describe(const Outcomes& outcomes) {
  std::string text;
  for (const auto& [slot, outcome] : outcomes) text += "\n  slot " + std::to_string(slot) + ": " + outcome;
  return text;
}

GadgetServer::GadgetServer(const std::string& scenario, const std::string& mode, int slots, const std::string& state) {
  const std::string folder = "/tmp/gadget-" + mode;
  // A ready file left by an earlier case would end the wait too early. The folder depends on the
  // mode alone, so two servers of one mode must not overlap.
  fs::remove_all(folder);
  fs::create_directories(folder);
  ready_ = folder + "/ready";
  log_ = folder + "/server.log";
  pid_ = folder + "/pid";
  // The server runs in the background, so the status is that of the echo writing the PID; whether
  // the server came up shows only in WaitForDisks.
  started_ = rig::Shell(std::string(kGadget) + " --scenario " + scenario + " --mode " + mode + " --slots " +
                        std::to_string(slots) + " --modules " + kModules + " --mount " + folder + "/ffs --ready " +
                        ready_ + (state.empty() ? "" : " --state " + state) + " --seconds 1800 >" + log_ +
                        " 2>&1 & echo $! >" + pid_) == 0;
}

GadgetServer::~GadgetServer() { Stop(); }

void GadgetServer::Stop() {
  if (stopped_) return;
  stopped_ = true;
  // kill -0 only probes the process: 100 tries 0.1 s apart bound the wait to about 10 s.
  rig::Shell("kill $(cat " + pid_ + ") 2>/dev/null; for i in $(seq 100); do kill -0 $(cat " + pid_ +
             ") 2>/dev/null || break; sleep 0.1; done");
}

// Each of the two waits gets the full limit, so 180 s can become 360 s in total.
bool GadgetServer::WaitForDisks(int slots, std::chrono::seconds limit) {
  if (!started_ || !rig::WaitUntil([&] { return fs::exists(ready_); }, limit)) return false;
  return rig::WaitUntil(
      [&] {
        for (int slot = 1; slot <= slots; ++slot)
          if (rig::DiskNameOfSerial(SlotSerial(slot)).empty()) return false;
        return true;
      },
      limit);
}

bool PrepareSgFolder(const std::string& folder, const std::string& scenario, const std::string& station,
                     const std::string& mode) {
  if (rig::Shell(std::string(kRunner) + " --scenario " + scenario + " --station " + station + " --mode " + mode +
                 " --folder " + folder + " --prepare >/dev/null") != 0)
    return false;
  fs::create_directories(folder + "/Configuration/System");
  std::error_code ec;
  fs::copy_file(kTarnel, folder + "/Configuration/System/libTarnel.so", fs::copy_options::overwrite_existing, ec);
  return !ec;
}

std::string RunStation(const std::string& folder, const std::string& scenario, const std::string& station,
                       const std::string& mode, const std::string& extra, int limitSeconds, int* exitStatus) {
  // The output files lie beside the folder, not in it, so the shell can open them before the
  // runner has created the folder.
  const std::string json = folder + ".json";
  const int status = rig::Shell("timeout -s KILL " + std::to_string(limitSeconds) + " " + kRunner + " --scenario " +
                                scenario + " --station " + station + " --mode " + mode + " --folder " + folder +
                                " --json " + extra + " >" + json + " 2>" + folder + ".progress");
  if (exitStatus) *exitStatus = status;
  return status == 0 || status == 1 ? ReadFile(json) : std::string();
}

}  // namespace gadgetrig
