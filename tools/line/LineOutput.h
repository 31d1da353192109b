// What the line runner prints: live per-slot progress, the final table and the
// same in JSON.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "line/LineBurnIn.h"
#include "run/StationPass.h"

namespace line {

struct RunSummary {
  std::string scenario;    // scenario name
  std::string station;     // TestStation text
  std::string mode;        // "tester" or "u2a"
  std::string toolFolder;  // host path
  std::vector<CStationPass::Outcome> slots;
  std::vector<std::string> files;  // host paths of the files the run wrote
  double seconds = 0;              // the pass's wall time
  std::string unsaved;             // what the pass could not keep (CStationPass::SaveFailure)
  // The slots of the line that did not run, in words ("slot 8: no drive on its
  // port"); the pass is then no pass of the line.
  std::vector<std::string> notRun;
};

// The burn-in rack's outcome.
struct RackSummary {
  std::string scenario;
  std::string mode;
  std::string toolFolder;
  std::vector<RackSlot> slots;
  std::string unsaved;  // the line could not be saved (SaveLineAfterPass's message)
};

// Follows the pass's slots and prints a line whenever a slot's progress, state or
// status text changed since the last call.
class ProgressPrinter {
 public:
  explicit ProgressPrinter(std::FILE* out) : out_(out) {}
  void Print(const std::vector<CStationPass::LiveSlot>& live);

 private:
  std::FILE* out_;
  std::vector<std::string> last_;
};

// "slot  verdict  code  message  time" lines, the slots not run and the list of
// files.
void PrintTable(std::FILE* out, const RunSummary& summary);
void PrintJson(std::FILE* out, const RunSummary& summary);
// "slot  N  outcome" lines of the rack, and the same in JSON.
void PrintRackTable(std::FILE* out, const RackSummary& summary);
void PrintRackJson(std::FILE* out, const RackSummary& summary);
// A JSON string literal of `text` (quotes included).
std::string JsonString(const std::string& text);

}  // namespace line
