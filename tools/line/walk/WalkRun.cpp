/*
 * Replays a drawn history against one tool folder and gathers a text digest of what each step left
 * behind. For each step the scenario file is rewritten, the log files are read, the step runs in a
 * child process, and the files are read again so that only the additions are judged. A ledger
 * carries what is known of the drives from step to step, so the steps must run in order. The first
 * broken step ends the run.
 */
#include "line/walk/WalkRun.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "line/LineFolder.h"
#include "line/walk/WalkInvariants.h"
#include "line/walk/WalkRecords.h"
#include "line/walk/WalkStation.h"

namespace walk {
namespace {

namespace fs = std::filesystem;

// The records of one pass as text: the JSON's slots and every entry the pass added.
std::string DigestOf(const std::string& station, const PassRecords& pass) {
  std::ostringstream s;
  s << "== " << station << "\n";
  // The slots come from an ordered map, so equal records give equal text whatever order the slots
  // ended in.
  for (const auto& [slot, r] : pass.slots) {
    s << "slot " << slot << ": " << r.verdict << " " << r.code << " [" << r.message << "] [" << r.statusText << "]\n";
    for (const auto& fields : r.results) {
      s << "  results:";
      for (const std::string& f : fields) s << " " << f;
      s << "\n";
    }
    for (const std::string& e : r.passEntries) s << "  pass entry " << e << "\n";
    for (const std::string& e : r.errorEntries) s << "  error entry " << e << "\n";
    for (const std::string& e : r.errorLog) s << "  error log " << e << "\n";
    for (const std::string& e : r.failCopies) s << "  fail copy " << e << "\n";
    // The report's end without its time: a pass on virtual time has been seen to
    // end a second apart from one run to the next, which the results key shows.
    if (r.reportWritten) s << "  report ends " << r.reportLastLine.substr(0, r.reportLastLine.find("Time:")) << "\n";
  }
  return s.str();
}

}  // namespace

HistoryOutcome RunHistory(const History& history, const std::string& recipes, const std::string& folder) {
  HistoryOutcome outcome;
  std::error_code ec;
  // Shrinking reuses one folder for many candidates. Without this, the saved line and logs of the
  // last candidate would leak into the next.
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  const std::string scenario = (fs::path(folder) / "walk.ini").string();
  std::set<int> out;  // the sockets whose drive is taken out
  StepPlace place;
  place.recipes = recipes;
  place.scenario = scenario;
  place.folder = (fs::path(folder) / "tool").string();
  place.u2a = history.u2a;
  LineLedger ledger(history.slots);
  for (size_t n = 0; n < history.steps.size(); ++n) {
    const Step& step = history.steps[n];
    const std::string where = "step " + std::to_string(n + 1) + " (" + step.station + ")";
    // A drive taken out stays out until its socket is filled again, with a new
    // drive as the scenario builds it: the saved line keeps no drive for it.
    for (int slot : step.empty) {
      ledger.SetPresent(slot, false);
      out.insert(slot);
    }
    // Refills follow removals, so a slot named in both lists of one step ends up holding a new
    // drive.
    for (int slot : step.refill) {
      ledger.NewDrive(slot);
      out.erase(slot);
    }
    {
      // The inner block closes the stream, and so writes the file out, before the step's process
      // reads it.
      std::ofstream text(scenario);
      text << ScenarioText(history, out, n);
    }
    place.index = static_cast<int>(n);
    place.output = (fs::path(folder) / ("step-" + std::to_string(n + 1) + ".json")).string();
    const Snapshot before = TakeSnapshot(place.folder);
    const StepResult result = RunStep(step, place);
    // Status 1 is an ordinary result, since faults are meant to fail slots. Anything else means
    // that the step gave no usable records.
    if (result.status != 0 && result.status != 1) {
      std::string said = result.error.substr(0, 400);
      while (!said.empty() && said.back() == '\n') said.pop_back();
      outcome.broken.push_back(where + ": run: the step ended with status " + std::to_string(result.status) + ": " +
                               said);
      outcome.failedStep = static_cast<int>(n);
      return outcome;
    }
    if (step.station == "BurnIn") {
      outcome.digest += "== BurnIn\n" + result.json;
      std::istringstream rack(result.json);
      // A rack line such as "slot  3  finished" is read as the word, the number 3 and the rest of
      // the line. Other words are skipped.
      for (std::string word, what; rack >> word;) {
        int slot = 0;
        if (word != "slot" || !(rack >> slot) || !std::getline(rack, what)) continue;
        ledger.Rack(slot, what.find("finished") != std::string::npos);
      }
      continue;
    }
    const PassRecords pass =
        ReadPass(before, TakeSnapshot(place.folder), result.json, line::StationLogFolder(StationNumber(step.station)));
    outcome.digest += DigestOf(step.station, pass);
    for (const std::string& broken : ledger.Check(step.station, pass)) outcome.broken.push_back(where + ": " + broken);
    // Later steps build on this one's drives and files, so checking them would only report
    // consequences.
    if (!outcome.broken.empty()) {
      outcome.failedStep = static_cast<int>(n);
      return outcome;
    }
  }
  return outcome;
}

std::string FirstDifference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string station;
  for (int line = 1;; ++line) {
    // Fresh strings each round: a digest that has ended counts as an empty line, and the two flags
    // tell that from a real one.
    std::string p, q;
    const bool morePrev = static_cast<bool>(std::getline(x, p));
    const bool moreNext = static_cast<bool>(std::getline(y, q));
    if (!morePrev && !moreNext) return {};
    // The station moves on only when both headers agree, so a differing header is reported under
    // the station before it.
    if (p.rfind("== ", 0) == 0 && p == q) station = p.substr(3);
    if (p != q || morePrev != moreNext)
      return "at " + (station.empty() ? std::string("the start") : station) + ": first run \"" + p +
             "\", second run \"" + q + "\"";
  }
}

std::string InvariantOf(const std::string& broken) {
  // For "step 3 (MP): verdicts: slot 1" the text after "): " is "verdicts: slot 1", and its part
  // before the next colon is "verdicts".
  const size_t colon = broken.find("): ");
  if (colon == std::string::npos) return broken;
  const std::string rest = broken.substr(colon + 3);
  return rest.substr(0, rest.find(':'));
}

}  // namespace walk
