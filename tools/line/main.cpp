// ferrodan-line: runs one test station on every slot of a simulated line without
// the window, through the real worker pool and run workers.
//
//   ferrodan-line [--scenario NAME|FILE] [--station NAME] [--mode tester|u2a]
//                 [--folder DIR] [--recipes DIR] [--virtual-time] [--json] [--prepare]
//                 [--transport sim|sg]
//
// It lays a scratch tool folder out from the sample recipe set (data/recipes) and
// the sample firmware images (a folder laid out before goes on with its serial
// counter, records and results files), starts the simulated line of the scenario (data/
// scenarios, or a file), runs the station on every slot while it shows each slot's
// progress, and ends with a table of the slots (verdict, code, message, time) and
// the files the run wrote; --json prints the same as JSON (progress then goes to
// standard error). The line's drives are saved in the folder when the pass ends
// (sim-line.state) and the next run in that folder goes on with them; a pass
// whose drives could not be saved ends with status 1 and the message, and the
// folder refuses the next run until that is settled (sim/SavedLineCheck.h). One
// run at a time works on a folder (platform/FolderRunLock.h); a run that is refused
// has changed nothing in the folder: every check comes before the first write.
// A folder that goes on keeps its recipe and settings: only the run's keys of its
// tool settings are set (line/LineFolder.h), each value they replace said on
// standard error.
// Exit status: 0 every slot of the line ran and passed, 1 a slot failed or had no
// drive, a slot of the line was not run (on real disks: a slot number of the
// scenario no board or port gave a drive, a drive beyond the scenario's slots)
// or the drives could not be saved, 2 bad input or a refusal (scenario, station, recipe set,
// options, a folder in use, a folder whose saved line is another or was not saved,
// a folder that goes on without one of its files, a start the run preparation
// refuses, the burn-in rack on a folder without a saved line); 130 or 143 the run
// was stopped by SIGINT or SIGTERM (line/LineStop.h: the slots end as the window's
// close ends them and the drives are saved).
// --prepare only lays the folder out and prints its path (scripts/run.sh starts
// the window in it); on a folder that goes on it keeps the folder's TestStation
// unless --station is given.
//
// --transport sg runs the station on the PC's own disks over SG_IO instead (the
// kernel rig runs it on the gadget server's USB devices): the platform's "sg"
// transport, with its disk guard, on the real /sys (or FERRO_SYSFSROOT); in
// tester mode the slots are the boards tester discovery finds, in U2A mode the
// ports of the mapping table the device-enumeration library lists (the folder
// must then hold Configuration/System/libTarnel.so), found before anything is
// laid. The scenario then only names the line's size; no simulated line is built,
// and the drives stay where they are.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "device/ErrorCodeTable.h"
#include "device/Globals.h"
#include "device/SataTester.h"
#include "device/StationHelpers.h"
#include "line/LineBurnIn.h"
#include "line/LineFolder.h"
#include "line/LineOutput.h"
#include "line/LineRunFolder.h"
#include "line/LineScenarios.h"
#include "line/LineStop.h"
#include "line/LineWrittenFiles.h"
#include "platform/Clock.h"
#include "platform/FolderRunLock.h"
#include "platform/TransportRegistry.h"
#include "run/LostRecordNotice.h"
#include "run/RunPreparation.h"
#include "run/RunState.h"
#include "run/SlotDiscovery.h"
#include "run/StationPass.h"
#include "sim/LineState.h"
#include "sim/SavedLineCheck.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"
#include "sim/SimTransportFactory.h"

namespace fs = std::filesystem;

namespace {

constexpr int kExitBadInput = 2;
constexpr int kExitMarksLeft = 3;

struct Options {
  std::string scenario = "healthy-8";
  std::string station = "MP";
  std::string mode;  // empty: the scenario's, tester for a scenario in mode auto
  std::string folder;
  std::string recipes;
  bool virtualTime = false;
  bool json = false;
  bool prepareOnly = false;
  bool realDisks = false;     // --transport sg
  bool stationGiven = false;  // --station was given
};

int Usage(std::FILE* out, int status) {
  std::fprintf(out,
               "usage: ferrodan-line [--scenario NAME|FILE] [--station NAME] [--mode tester|u2a]\n"
               "                     [--folder DIR] [--recipes DIR] [--virtual-time] [--json]\n"
               "                     [--prepare] [--transport sim|sg]\n"
               "\n"
               "  --scenario   a scenario of data/scenarios (by name) or a scenario file;\n"
               "               default healthy-8. The scenarios of data/scenarios:\n"
               "               %s\n"
               "  --station    EraseAll, RDT, RDTResult, MP, ReMP, EraseMP, QC, FQC, UpdateFW,\n"
               "               ReRDT (also CSB, 0MB); default MP. BurnIn is the burn-in rack\n"
               "               between RDT and RDTResult: the drives of the --folder run their\n"
               "               burn-in firmware to its end\n"
               "  --mode       tester boards or USB-to-ATA bridges, for a scenario in mode auto\n"
               "               (default tester)\n"
               "  --folder     the scratch tool folder (default a new folder in the temporary\n"
               "               folder); it is kept after the run, and a folder laid out\n"
               "               before goes on: its recipe and settings stay, serial numbers,\n"
               "               records and results continue; only the run's keys of the tool\n"
               "               settings are set (TestStation, QX_U2A, SlotNumber), each value\n"
               "               they replace said. A refused run leaves no folder it made\n"
               "               behind, and a folder that was there as it was\n"
               "  --recipes    the sample recipe set (default data/recipes of the project),\n"
               "               laid into a new folder only\n"
               "  --virtual-time  runs every wait on virtual time: the run ends as soon as the\n"
               "               computing is done\n"
               "  --json       prints the result as JSON; progress goes to standard error\n"
               "  --prepare    only lays the tool folder out (for the program's window) and\n"
               "               prints its path; a folder that goes on keeps its TestStation\n"
               "               unless --station is given\n"
               "  --transport  sim (default): the scenario's simulated line; sg: the PC's own\n"
               "               USB disks over SG_IO (tester boards, or the ports of the\n"
               "               mapping table in u2a mode), through the disk guard\n"
               "\n"
               "exit status: 0 every slot of the line ran and passed, 1 a slot failed, had no\n"
               "drive or was not run, or the drives could not be saved, 2 bad input or a\n"
               "refused folder (in use, another line, ...), 3 a drive keeps the marks of a\n"
               "station that failed on it (its message says \"marks NOT taken back\"; before\n"
               "1 and a stop's status), 130/143 stopped by SIGINT/SIGTERM (the stopped slots\n"
               "end H_S01, the drives are saved)\n",
               line::ShippedScenarioNames(15).c_str());
  return status;
}

int BadInput(const std::string& message) {
  std::fprintf(stderr, "ferrodan-line: %s\n", message.c_str());
  return kExitBadInput;
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error, bool& help) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&](std::string& target) {
      if (i + 1 >= argc) {
        error = arg + " needs a value";
        return false;
      }
      target = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      help = true;
    } else if (arg == "--scenario") {
      if (!value(options.scenario)) return false;
    } else if (arg == "--station") {
      if (!value(options.station)) return false;
      options.stationGiven = true;
    } else if (arg == "--mode") {
      if (!value(options.mode)) return false;
      if (options.mode != "tester" && options.mode != "u2a") {
        error = "--mode is tester or u2a, not \"" + options.mode + "\"";
        return false;
      }
    } else if (arg == "--folder") {
      if (!value(options.folder)) return false;
    } else if (arg == "--recipes") {
      if (!value(options.recipes)) return false;
    } else if (arg == "--virtual-time") {
      options.virtualTime = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--prepare") {
      options.prepareOnly = true;
    } else if (arg == "--transport") {
      std::string transport;
      if (!value(transport)) return false;
      if (transport != "sim" && transport != "sg") {
        error = "--transport is sim or sg, not \"" + transport + "\"";
        return false;
      }
      options.realDisks = transport == "sg";
    } else {
      error = "unknown option \"" + arg + "\"";
      return false;
    }
  }
  return true;
}

std::string MakeScratchFolder(const char* name = "ferrodan-line") {
  std::string pattern = (fs::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return {};
  return pattern;
}

// The start's checks that can refuse the run (recipe files, recipe keys,
// controller, bar-code serials of `mappedPorts`), made on the settings the layout
// of `plan` would lay, staged in a folder of their own: a run they refuse has
// written nothing in the tool folder. The current folder is the tool folder again
// afterwards; a refusal names the tool folder's files, not the staged ones.
bool CheckStartBeforeLayout(const line::FolderPlan& plan, const std::vector<int>& mappedPorts, std::string& error) {
  const std::string staging = MakeScratchFolder("ferrodan-line-check");
  if (staging.empty()) {
    error = "cannot make a folder to check the run's settings in";
    return false;
  }
  bool ok = line::StageRunSettings(plan, staging, error);
  if (ok && ::chdir(staging.c_str()) != 0) {
    error = "cannot enter " + staging;
    ok = false;
  } else if (ok) {
    runstart::RunStart start;
    std::string snFile, refusal;
    if (!runstart::CheckRunStart(mappedPorts, snFile, start, refusal)) {
      for (size_t at = refusal.find(staging); at != std::string::npos; at = refusal.find(staging, at))
        refusal.replace(at, staging.size(), plan.toolFolder);
      error = "the run cannot start: " + refusal;
      ok = false;
    }
    if (::chdir(plan.toolFolder.c_str()) != 0 && ok) {
      error = "cannot enter " + plan.toolFolder;
      ok = false;
    }
  }
  std::error_code ec;
  fs::remove_all(staging, ec);
  return ok;
}

// The end of a --prepare a stop signal came to: the window is not to be started.
// A folder the run made is removed (line/LineRunFolder.h), a folder that was there
// keeps what was laid.
int PreparationStopped(int signal, const std::string& folder) {
  std::fprintf(stderr, "ferrodan-line: stopped by %s while the tool folder %s was prepared\n",
               signal == SIGINT ? "SIGINT" : "SIGTERM", folder.c_str());
  return 128 + signal;
}

// Runs the station on `slots`, shows its progress and prints the slots' outcomes.
// A stop signal stops the pass as the window's close does (line/LineStop.h).
int RunPass(const Options& options, const std::string& scenarioName, bool u2a, const std::string& folder,
            const std::vector<PassSlot>& slots, const std::string& logFolder, line::StopSignals& stop,
            const std::vector<std::string>& notRun = {}) {
  const line::FolderSnapshot folderBefore(folder);
  CStationPass pass(slots, logFolder);
  stop.OnStop([&pass] { StopRun(&pass); });

  std::FILE* progressOut = options.json ? stderr : stdout;
  std::fprintf(progressOut, "%s on %s (%s mode, %zu slots%s) in %s\n", options.station.c_str(), scenarioName.c_str(),
               u2a ? "u2a" : "tester", slots.size(), options.realDisks ? ", SG_IO" : "", folder.c_str());
  const auto start = std::chrono::steady_clock::now();
  std::atomic<bool> finished{false};
  std::thread runner([&] {
    pass.Run();
    finished = true;
  });
  line::ProgressPrinter progress(progressOut);
  while (!finished) {
    progress.Print(pass.Live());
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  runner.join();
  stop.OnStop({});
  if (!pass.Refusal().empty()) return BadInput(pass.Refusal());
  progress.Print(pass.Live());

  line::RunSummary summary;
  summary.scenario = scenarioName;
  summary.station = options.station;
  summary.mode = u2a ? "u2a" : "tester";
  summary.toolFolder = folder;
  summary.slots = pass.Outcomes();
  summary.files = folderBefore.WrittenSince();
  summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  summary.unsaved = pass.SaveFailure();
  summary.notRun = notRun;
  if (options.json) line::PrintJson(stdout, summary);
  else line::PrintTable(stdout, summary);
  // A drive that keeps the marks of a station that failed on it ends the run with
  // a status of its own, a stop's included: the operator must set it apart.
  const bool marksLeft = std::any_of(summary.slots.begin(), summary.slots.end(),
                                     [](const CStationPass::Outcome& s) { return s.marksLeft; });
  for (const CStationPass::Outcome& s : summary.slots) {
    if (s.marksLeft)
      std::fprintf(stderr, "ferrodan-line: slot %d: the drive keeps the marks of its failed test (%s)\n", s.slotNo,
                   s.message.c_str());
  }
  if (stop.Signal() != 0) {
    const int stopped = line::StoppedExit(stop.Signal(), summary.unsaved);
    return marksLeft ? kExitMarksLeft : stopped;
  }
  if (marksLeft) return kExitMarksLeft;

  // A pass whose drives could not be kept is no pass, whatever its slots say: the
  // next station would test drives that never went through this one.
  if (!summary.unsaved.empty()) {
    std::fprintf(stderr, "ferrodan-line: %s; the next run on this folder is refused until it is settled\n",
                 summary.unsaved.c_str());
    return 1;
  }
  const bool allPassed = std::all_of(summary.slots.begin(), summary.slots.end(),
                                     [](const CStationPass::Outcome& s) { return s.verdict == "pass"; });
  // A slot of the line that did not run passed nothing.
  return allPassed && summary.notRun.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::string error;
  bool help = false;
  if (!ParseOptions(argc, argv, options, error, help)) {
    BadInput(error);
    return Usage(stderr, kExitBadInput);
  }
  if (help) return Usage(stdout, 0);
  // Before the first thread: every thread holds the stop signals, one watches them.
  line::StopSignals stop;

  const int station = StationNumberOf(options.station);
  const bool rack = options.station == "BurnIn";
  if (station < 0 && !rack) return BadInput("unknown station \"" + options.station + "\" (see --help)");
  if (options.realDisks && (rack || options.virtualTime))
    return BadInput("--transport sg runs a station on real disks, on the real clock (no BurnIn, no --virtual-time)");

  const std::string scenarioFile = sim::FindScenarioFile(options.scenario);
  if (scenarioFile.empty())
    return BadInput("no scenario \"" + options.scenario + "\" (the scenarios: " + line::ShippedScenarioNames() + ")");
  sim::Scenario scenario;
  if (!sim::LoadScenarioFile(scenarioFile, scenario, error)) return BadInput("scenario " + scenarioFile + ": " + error);

  bool u2a = options.mode == "u2a";
  if (scenario.mode != sim::LineMode::Auto) {
    const bool scenarioU2A = scenario.mode == sim::LineMode::U2A;
    if (!options.mode.empty() && u2a != scenarioU2A)
      return BadInput("scenario " + scenario.name + " is a " + (scenarioU2A ? "u2a" : "tester") + " line");
    u2a = scenarioU2A;
  }

  const std::string recipes = line::FindRecipeFolder(options.recipes);
  if (recipes.empty())
    return BadInput(options.recipes.empty() ? "no recipe set (data/recipes) found; name one with --recipes"
                                            : "no recipe set in " + options.recipes);

  // A run refused from here on (or stopped before it begins) leaves no folder it
  // made behind, and a folder that was there as it was (line/LineRunFolder.h).
  line::RunFolder runFolder;
  if (!runFolder.Open(options.folder, "ferrodan-line", error)) return BadInput(error);
  const std::string folder = runFolder.Path();
  std::error_code ec;
  // One run at a time on a folder, for as long as this process works on it; a run
  // that is refused (here or by a check below) has changed nothing in it.
  if (!runFolder.Lock("ferrodan-line", error)) return BadInput(error);
  if (!line::CheckToolFolder(folder, error)) return BadInput(error);
  const std::string scenarioPath = fs::absolute(scenarioFile, ec).string();
  if (::chdir(folder.c_str()) != 0) return BadInput("cannot enter " + folder);
  // The rack burns in the drives a burn-in pre-test left in the folder; a folder
  // without a saved line has none (a line built here would be new drives, in a
  // mode no station chose).
  if (rack && !fs::exists(fs::path(folder) / sim::kLineStateFileName, ec))
    return BadInput("the burn-in rack runs the drives a burn-in pre-test (RDT) left in the folder; " + folder +
                    " holds no saved line (" + sim::kLineStateFileName + "): run RDT there first");
  if (!options.realDisks && !sim::SavedLineFits(scenario, u2a, sim::LineStatePath(), error)) return BadInput(error);

  line::FolderPlan plan;
  plan.recipeFolder = recipes;
  plan.toolFolder = folder;
  plan.stationText = options.station;
  plan.station = station;
  plan.u2a = u2a;
  plan.slotNumber = scenario.slotCount <= 8 ? 8 : scenario.slotCount <= 16 ? 16 : 32;
  // The window started on a folder that goes on keeps the station it last chose,
  // unless --station names another; a station run runs the station it names.
  plan.keepStation = options.prepareOnly && !options.stationGiven;
  g_bU2AMode = u2a ? 1 : 0;
  g_strParamIniPath = kDefaultParamIniPath;
  // On bridges every slot of the simulated line is a mapped port; tester boards
  // map none.
  std::vector<int> mappedPorts;
  for (int port = 1; u2a && !options.realDisks && port <= scenario.slotCount; ++port) mappedPorts.push_back(port);
  // The real line's slots are found as the window's Scan finds them, before
  // anything is laid: the start's bar-code check needs the ports they are on, and
  // a run that finds no slot or that the check refuses has changed nothing.
  std::vector<PassSlot> slots;
  std::vector<std::string> notRun;
  if (options.realDisks && !options.prepareOnly) {
    ::setenv("FERRO_TRANSPORT", "sg", 1);
    plat::InstallConfiguredTransport();
    LineSlotsFound found;
    CSataTester tester;
    const bool foundSlots = FindLineSlots(u2a, scenario.slotCount, tester, EnumerateRealPorts, found, error);
    for (const std::string& left : found.leftAlone) std::fprintf(stderr, "left alone: %s\n", left.c_str());
    if (!foundSlots) {
      std::fprintf(stderr, "ferrodan-line: %s\n", error.c_str());
      return 1;
    }
    mappedPorts = found.mappedPorts;
    slots = found.slots;
    notRun = found.notRun;
  }
  line::FolderResult laid;
  // The rack runs no station: it only needs the folder its drives are kept in.
  // --prepare starts no run: the window makes the start's checks at its Start
  // (where the operator may still scan the serial numbers).
  if (!rack && !options.prepareOnly && !CheckStartBeforeLayout(plan, mappedPorts, error)) return BadInput(error);
  // The window is started on the folder only when its layout ran to its end: a
  // stop signal while it is laid (held until then) ends the preparation instead.
  if (options.prepareOnly && stop.Arrived() != 0) return PreparationStopped(stop.Arrived(), folder);
  if (!rack && !line::PrepareToolFolder(plan, laid, error)) return BadInput(error);
  for (const std::string& replaced : laid.replaced) std::fprintf(stderr, "ferrodan-line: %s\n", replaced.c_str());
  if (laid.continued && !options.recipes.empty())
    std::fprintf(stderr, "ferrodan-line: %s goes on with its own recipe; the recipe set %s was not laid into it\n",
                 folder.c_str(), recipes.c_str());
  if (options.prepareOnly) {
    if (stop.Arrived() != 0) return PreparationStopped(stop.Arrived(), folder);
    runFolder.Keep();
    std::printf("%s\n", folder.c_str());
    return 0;
  }

  // The program's environment: the scratch folder is the current folder, and so
  // the program's own folder; the line is the platform's "sim" transport with its
  // own sysfs tree, so no path of the run can reach a disk of this PC.
  const std::string sysfs = (fs::path(folder) / "sim-sysfs").string();
  if (options.realDisks) {
    ::setenv("FERRO_TRANSPORT", "sg", 1);
  } else {
    ::setenv("FERRO_TRANSPORT", "sim", 1);
    ::setenv("FERRO_SIMSCENARIO", scenarioPath.c_str(), 1);
    ::setenv("FERRO_SIMSYSFSROOT", sysfs.c_str(), 1);
    ::setenv("FERRO_SYSFSROOT", sysfs.c_str(), 1);
  }
  std::shared_ptr<plat::VirtualClock> virtualClock;
  if (options.virtualTime) {
    // Virtual time starts on a fixed day, so a new folder's files read the same
    // on every run. A folder that goes on starts at this PC's time instead: its
    // results lines are keyed by their start and end times, and a second run on
    // the fixed day would write over the first run's lines.
    const plat::CalendarTime start =
        laid.continued ? plat::MakeRealClock()->LocalTime() : plat::CalendarTime{2026, 12, 12, 10, 0, 0, 0, 6};
    virtualClock = std::make_shared<plat::VirtualClock>(1'000'000, start);
    plat::SetClock(virtualClock);
  }

  // Every lost record is said, also one of a drive that had already failed (its
  // slot keeps its own code).
  SetLostRecordNotice([](int slotNo, const std::string& message) {
    std::fprintf(stderr, "ferrodan-line: slot %d: %s\n", slotNo, message.c_str());
  });
  InitErrorCodeTable();
  // What the window's Start prepares, the same way: its checks, the serial
  // settings, the temporary folder and the Flash ID mask of the flash checks.
  // On bridges every slot is a mapped port; tester boards map none.
  runstart::RunStart prepared;
  std::string snFile;
  if (!rack && !runstart::PrepareRunStart(mappedPorts, snFile, prepared, error))
    return BadInput("the run cannot start: " + error);
  // The station named is the one the run reads from the tool settings, or none runs.
  if (!rack && prepared.station != station)
    return BadInput("the tool settings of " + folder + " name station " + GetStationName(prepared.station) + ", not " +
                    options.station + "; the run cannot start");
  if (options.realDisks) {
    runFolder.Keep();
    g_ResultsFilePath = laid.resultsFile;
    return RunPass(options, scenario.name, u2a, folder, slots, laid.logFolder, stop, notRun);
  }
  sim::RegisterSimTransport();
  if (!plat::InstallConfiguredTransport() || !sim::ActiveSimLine()) {
    // A folder whose saved drives belong to another line is bad input: the run
    // never goes on with new drives in their place.
    if (sim::SavedLineRefused()) return BadInput(sim::SimLineError());
    std::fprintf(stderr, "ferrodan-line: the simulated line could not be started: %s\n", sim::SimLineError().c_str());
    return 1;
  }
  const std::shared_ptr<sim::SimLine> simLine = sim::ActiveSimLine();
  // The line runs in the folder: what it writes there is kept, stopped or not.
  runFolder.Keep();
  const EnumeratePorts enumerateSimPorts = [&] {
    return RefillRootDevice([&](ROOT_Device& record) {
      simLine->FillRootDevice(record);
      return true;
    });
  };
  if (u2a) enumerateSimPorts();
  if (rack) {
    line::RackSummary summary;
    summary.scenario = scenario.name;
    summary.mode = simLine->U2AMode() ? "u2a" : "tester";
    summary.toolFolder = folder;
    std::fprintf(options.json ? stderr : stdout, "burn-in rack on %s (%s mode, %d slots) in %s\n",
                 scenario.name.c_str(), summary.mode.c_str(), simLine->SlotCount(), folder.c_str());
    summary.slots = line::RunBurnInRack(*simLine, virtualClock.get(), [&stop] { return stop.Signal() != 0; });
    if (!sim::SaveLineAfterPass(*simLine, sim::LineStatePath(), error)) summary.unsaved = error;
    if (options.json) line::PrintRackJson(stdout, summary);
    else line::PrintRackTable(stdout, summary);
    if (stop.Signal() != 0) return line::StoppedExit(stop.Signal(), summary.unsaved);
    if (!summary.unsaved.empty()) {
      std::fprintf(stderr, "ferrodan-line: %s; the next run on this folder is refused until it is settled\n",
                   summary.unsaved.c_str());
      return 1;
    }
    const bool allFinished = std::all_of(summary.slots.begin(), summary.slots.end(),
                                         [](const line::RackSlot& s) { return s.outcome == "finished"; });
    return allFinished ? 0 : 1;
  }
  g_ResultsFilePath = laid.resultsFile;
  // The line is found as the window's Scan finds it: tester discovery (what it
  // refuses, two boards reporting one slot number, the runner refuses too), or
  // the ports of the mapping table. On tester boards every slot of the line then
  // runs on its board's drive number, also a board the discovery did not reach
  // (a line longer than its reach) or that did not answer its page, which its
  // slot fails.
  LineSlotsFound found;
  CSataTester tester;
  if (!FindLineSlots(u2a, simLine->SlotCount(), tester, enumerateSimPorts, found, error) &&
      (u2a || !tester.Error().empty())) {
    std::fprintf(stderr, "ferrodan-line: %s\n", error.c_str());
    return 1;
  }
  if (!u2a) {
    found.slots.clear();
    found.notRun.clear();
    for (int n = 1; n <= simLine->SlotCount(); ++n) found.slots.push_back({n, simLine->Slot(n).DriveNumber()});
  }
  return RunPass(options, scenario.name, u2a, folder, found.slots, laid.logFolder, stop, found.notRun);
}
