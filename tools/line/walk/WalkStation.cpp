/*
 * Runs one step in a forked child and hands its exit status, JSON and error text back to the walk.
 * The child lays out the tool folder, changes into it, sets the environment, clock and globals,
 * brings up the simulated line, and then runs either the burn-in rack or a station pass. All of
 * that is state of the whole process, so the fork is what keeps one step from disturbing the next.
 * Results return through two files, read once the child has ended.
 */
#include "line/walk/WalkStation.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

#include "device/ErrorCodeTable.h"
#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "engine/ReportLineWatch.h"
#include "line/LineBurnIn.h"
#include "line/LineFolder.h"
#include "line/LineOutput.h"
#include "platform/Clock.h"
#include "platform/TransportRegistry.h"
#include "run/RunPreparation.h"
#include "run/StationPass.h"
#include "sim/LineState.h"
#include "sim/SimLine.h"
#include "sim/SimTransportFactory.h"

namespace walk {
namespace {

namespace fs = std::filesystem;

// The message lands in the step's error file, and the status 2 makes the walk report the step as
// broken.
int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  return 2;
}

// The report line as a step's moment names it: without its indent, its
// "[ Success ] " mark and its line end.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  const size_t first = text.find_first_not_of(' ');
  text = first == std::string::npos ? std::string() : text.substr(first);
  const std::string success = "[ Success ] ";
  // The mark is cut only at the very start, so "  [ Success ] Read ID" becomes "Read ID".
  return text.rfind(success, 0) == 0 ? text.substr(success.size()) : text;
}

// The step in this process: what the line runner's main does for one station.
int StepInThisProcess(const Step& step, const StepPlace& place, std::FILE* out) {
  const bool rack = step.station == "BurnIn";
  const int station = StationNumber(step.station);
  // The rack is let through without a station number, as it takes its own branch below.
  if (station < 0 && !rack) return Fail("unknown station " + step.station);

  std::string error;
  line::FolderPlan plan;
  plan.recipeFolder = place.recipes;
  plan.toolFolder = place.folder;
  plan.stationText = step.station;
  plan.station = station;
  plan.u2a = place.u2a;
  plan.slotNumber = 8;
  line::FolderResult laid;
  std::error_code ec;
  if (rack) {
    // create_directories returns false for a folder that is already there, so the test for an
    // existing one comes first.
    if (!fs::is_directory(place.folder, ec) && !fs::create_directories(place.folder, ec))
      return Fail("cannot make " + place.folder);
  } else if (!line::PrepareToolFolder(plan, laid, error)) {
    return Fail(error);
  }
  const std::string sysfs = (fs::path(place.folder) / "sim-sysfs").string();
  if (::chdir(place.folder.c_str()) != 0) return Fail("cannot enter " + place.folder);
  ::setenv("FERRO_TRANSPORT", "sim", 1);
  ::setenv("FERRO_SIMSCENARIO", place.scenario.c_str(), 1);
  ::setenv("FERRO_SIMSYSFSROOT", sysfs.c_str(), 1);
  ::setenv("FERRO_SYSFSROOT", sysfs.c_str(), 1);
  // Each step starts on a day of its own, so the results keys of two passes of
  // one station never meet and the same history writes the same records.
  const plat::CalendarTime start{2026, 12, 1 + place.index % 28, 8, 0, 0, 0, 1};
  // The day stays within 1 to 28: index 0 gives 1, index 27 gives 28, and index 28 starts at 1
  // again.
  auto clock = std::make_shared<plat::VirtualClock>(1'000'000, start);
  plat::SetClock(clock);

  g_bU2AMode = place.u2a ? 1 : 0;
  g_strParamIniPath = kDefaultParamIniPath;
  InitErrorCodeTable();
  sim::RegisterSimTransport();
  std::vector<int> mappedPorts;
  runstart::RunStart prepared;
  std::string snFile;
  if (!plat::InstallConfiguredTransport() || !sim::ActiveSimLine())
    return Fail("the simulated line could not be started: " + sim::SimLineError());
  const std::shared_ptr<sim::SimLine> simLine = sim::ActiveSimLine();
  // The mode is part of the loop condition, so in tester mode the list stays empty.
  for (int port = 1; place.u2a && port <= simLine->SlotCount(); ++port) mappedPorts.push_back(port);
  if (!rack && !runstart::PrepareRunStart(mappedPorts, snFile, prepared, error))
    return Fail("the run cannot start: " + error);
  if (place.u2a) {
    RefillRootDevice([&](ROOT_Device& record) {
      simLine->FillRootDevice(record);
      return true;
    });
  }
  if (rack) {
    bool allFinished = true;
    // RunHistory parses these lines again, so the leading word "slot", the number and the word
    // "finished" must stay as they are.
    for (const line::RackSlot& slot : line::RunBurnInRack(*simLine, clock.get())) {
      std::fprintf(out, "slot %2d  %s\n", slot.slotNo, slot.outcome.c_str());
      allFinished = allFinished && slot.outcome == "finished";
    }
    // The rack returns before any station pass is built, so it saves the line here for the step
    // that follows.
    if (!sim::SaveLineStateFile(*simLine, sim::LineStatePath(), error)) return Fail(error);
    return allFinished ? 0 : 1;
  }
  g_ResultsFilePath = laid.resultsFile;
  std::vector<PassSlot> slots;
  for (int n = 1; n <= simLine->SlotCount(); ++n) slots.push_back({n, place.u2a ? n : simLine->Slot(n).DriveNumber()});
  CStationPass pass(slots, laid.logFolder);
  // The watcher below holds a reference to the pass. This guard is declared after the pass and so
  // is destroyed before it, which clears the watcher on each way out, an exception included.
  struct Unwatch {
    ~Unwatch() { SetReportLineWatcher({}); }
  } unwatch;
  if (step.stop) {
    // One slot after the other: the slots before the stopped one have ended,
    // the ones after it have not begun.
    pass.SetThreadCount(1);
    const StopAt stop = *step.stop;
    // The count is shared because the watcher may be copied, and copies must go on counting
    // together.
    auto seen = std::make_shared<int>(0);
    SetReportLineWatcher([&pass, stop, seen](const std::string&, const std::string& text) {
      if (plat::CurrentTimeline() != stop.slot) return;
      if (Trimmed(text).rfind(stop.line, 0) != 0) return;
      // Equality raises the stop once: with occurrence 2, the first match only counts, the second
      // stops, and a third does nothing.
      if (++*seen == stop.occurrence) pass.RequestStop();
    });
  }
  pass.Run();
  SetReportLineWatcher({});
  if (!pass.Refusal().empty()) return Fail(pass.Refusal());
  line::RunSummary summary;
  summary.scenario = simLine->Spec().name;
  summary.station = step.station;
  summary.mode = place.u2a ? "u2a" : "tester";
  summary.toolFolder = place.folder;
  summary.slots = pass.Outcomes();
  line::PrintJson(out, summary);
  for (const auto& s : summary.slots)
    if (s.verdict != "pass") return 1;
  return 0;
}

std::string ReadAll(const std::string& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int StationNumber(const std::string& station) { return StationNumberOf(station); }

StepResult RunStep(const Step& step, const StepPlace& place) {
  StepResult result;
  const std::string errFile = place.output + ".err";
  // Text still buffered at the fork would be copied into the child and written twice.
  std::fflush(nullptr);
  const pid_t child = ::fork();
  // The status keeps its initial -1 here, which RunHistory treats as a broken step.
  if (child < 0) {
    result.error = "cannot start the step";
    return result;
  }
  if (child == 0) {
    // Both files are opened before the step changes directory, so their paths still resolve from
    // the walk's own.
    std::FILE* out = std::fopen(place.output.c_str(), "w");
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err >= 0) {
      ::dup2(err, 2);
      ::close(err);
    }
    // Progress and debug text of the pass go nowhere.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::close(null);
    }
    int status = out ? StepInThisProcess(step, place, out) : 2;
    if (out) std::fclose(out);
    std::fflush(nullptr);
    // The child has to end here; returning would let it carry on the walk's loop beside its
    // parent.
    std::exit(status);
  }
  int raw = 0;
  // The wait is repeated when a signal interrupts it.
  while (::waitpid(child, &raw, 0) < 0) {}
  // An exit with 1 gives 1. A child killed by signal 11 gives 139, which no normal ending of a
  // step returns.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + (WIFSIGNALED(raw) ? WTERMSIG(raw) : 0);
  result.json = ReadAll(place.output);
  result.error = ReadAll(errFile);
  return result;
}

}  // namespace walk
