#include "sim/SimTransportFactory.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "devenum/RootDevice.h"
#include "platform/DataFolder.h"
#include "platform/Debug.h"
#include "platform/DeviceChangeWatcher.h"
#include "platform/PlatformConfig.h"
#include "platform/Profile.h"
#include "platform/SystemFacts.h"
#include "platform/TransportRegistry.h"
#include "sim/LineState.h"
#include "sim/NumberText.h"
#include "sim/SavedLineCheck.h"
#include "sim/SimLine.h"

namespace sim {
namespace {

std::mutex g_mutex;
std::shared_ptr<SimLine> g_line;
std::string g_lineError;
bool g_savedLineRefused = false;

void SetLineError(const std::string& error) {
  plat::OutputDebugString("Simulated line: " + error + "\n");
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lineError = error;
}

bool ToolWantsU2A() {
  return plat::GetPrivateProfileInt("General Info", "QX_U2A", 1, ".\\Configuration\\System\\MPToolSetting.ini") != 0;
}

}  // namespace

uint32_t ProgramCommandLogEntries() {
  const std::string text = plat::PlatformSetting("SimCommandLog", "");
  uint64_t entries = kProgramCommandLogEntries;
  if (!text.empty() && (!ParseNumberText(text, entries) || entries > 1'000'000)) {
    plat::OutputDebugString("Simulated line: SimCommandLog \"" + text + "\" is not 0 to 1000000 entries; " +
                            std::to_string(kProgramCommandLogEntries) + " kept\n");
    entries = kProgramCommandLogEntries;
  }
  return static_cast<uint32_t>(entries);
}

std::string FindScenarioFile(const std::string& setting) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (setting.empty()) return {};
  if (fs::is_regular_file(setting, ec)) return setting;
  const std::string data = plat::DataFolder();
  if (data.empty()) return {};
  const std::string file =
      setting.size() > 4 && setting.substr(setting.size() - 4) == ".ini" ? setting : setting + ".ini";
  const fs::path candidate = fs::path(data) / "scenarios" / file;
  return fs::is_regular_file(candidate, ec) ? candidate.string() : std::string();
}

std::string LineStatePath() {
  return plat::PlatformSetting("SimLineState",
                               (std::filesystem::path(plat::CurrentFolder()) / kLineStateFileName).string());
}

std::string SimLineError() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lineError;
}

bool SavedLineRefused() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_savedLineRefused;
}

std::shared_ptr<SimLine> ActiveSimLine() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_line;
}

void RegisterSimTransport() {
  plat::RegisterTransportFactory("sim", []() -> std::shared_ptr<plat::IDeviceTransport> {
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_lineError.clear();
      g_savedLineRefused = false;
      g_line.reset();
    }
    const std::string setting = plat::PlatformSetting("SimScenario", "");
    Scenario scenario;
    if (setting.empty()) {
      scenario = DefaultScenario(8, LineMode::Auto);
    } else {
      std::string path = FindScenarioFile(setting);
      std::string error;
      if (path.empty()) {
        SetLineError("no scenario \"" + setting + "\"");
        return nullptr;
      }
      if (!LoadScenarioFile(path, scenario, error)) {
        SetLineError(error);
        return nullptr;
      }
    }
    if (!scenario.commandLogEntries) scenario.commandLogEntries = ProgramCommandLogEntries();
    // The line's USB tree goes below a sysfs root of its own, so that the
    // enumeration library and the drive numbering see the simulated disks.
    const std::string sysfsRoot =
        plat::PlatformSetting("SimSysfsRoot", (std::filesystem::path(plat::CurrentFolder()) / "sim-sysfs").string());
    scenario.sysfsRoot = sysfsRoot;
    auto line = SimLine::Create(std::move(scenario), ToolWantsU2A());
    // The drives the line kept when its last pass ended, if it ran before in this
    // tool folder; a saved line that does not fit this one stops the line here
    // rather than starting it with new drives.
    const std::string statePath = LineStatePath();
    bool loaded = false;
    std::string stateError = UnsavedLineRefusal(statePath);
    if (!stateError.empty() || !LoadLineStateFile(*line, statePath, loaded, stateError)) {
      SetLineError(stateError);
      std::lock_guard<std::mutex> lock(g_mutex);
      g_savedLineRefused = true;
      return nullptr;
    }
    if (loaded) plat::OutputDebugString("Simulated line: drives loaded from " + statePath + "\n");
    std::weak_ptr<SimLine> weak = line;
    line->SetPassEndAction([weak, statePath]() -> std::string {
      auto kept = weak.lock();
      std::string saveError;
      if (kept && !SaveLineAfterPass(*kept, statePath, saveError)) SetLineError(saveError);
      return saveError;
    });
    if (!line->AttachSysfs(std::make_shared<sysfstree::SysfsTreeWriter>(sysfsRoot))) {
      plat::OutputDebugString("Simulated line: the USB tree below " + sysfsRoot + " is incomplete\n");
    }
    // A disk link must fit the port map's fields whole: a cut link names another
    // disk, or none. A sysfs root that makes them too long stops the line here.
    for (int n = 1; n <= line->SlotCount(); ++n) {
      const std::string link = line->Slot(n).Link();
      if (link.size() < kRootTextSize) continue;
      SetLineError("the disk link of slot " + std::to_string(n) + " below the simulated sysfs root " + sysfsRoot +
                   " is " + std::to_string(link.size()) + " characters long; the port map holds " +
                   std::to_string(kRootTextSize - 1) + ": use a shorter tool folder (or SimSysfsRoot)");
      return nullptr;
    }
    if (plat::PlatformSetting("SysfsRoot", "").empty()) ::setenv("FERRO_SYSFSROOT", sysfsRoot.c_str(), 1);
    // The simulated disks carry the names and numbers of disks this PC may have
    // ("sdb", 8:16), but none of its file systems: the volume lock reads an empty
    // mount table and a device folder that does not exist, so a simulated station
    // never unmounts, or opens, a disk of this PC.
    if (plat::PlatformSetting("MountTable", "").empty()) ::setenv("FERRO_MOUNTTABLE", "/dev/null", 1);
    if (plat::PlatformSetting("DevRoot", "").empty()) ::setenv("FERRO_DEVROOT", (sysfsRoot + "/no-dev").c_str(), 1);
    auto changes = std::make_shared<plat::InjectedDeviceChangeSource>();
    plat::SetDeviceChangeSource(changes);
    line->SetChangeListener([changes](const std::string& link, bool arrived) {
      changes->Raise(arrived ? plat::DeviceChange::Arrival : plat::DeviceChange::Removal, link);
    });
    {
      std::lock_guard<std::mutex> lock(g_mutex);
      g_line = line;
    }
    return line->MakeTransport();
  });
}

}  // namespace sim
