// A line history of the line walk: a small simulated line (its slots' faults as
// scenario keys) and the steps the walk takes it through, one station (or the
// burn-in rack) a step, each with the slots emptied or refilled before it and an
// optional stop at a named moment of one slot's work. Histories are drawn from a
// seed, print as text and shrink to smaller histories.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace walk {

// A stop of a pass: raised right after slot `slot` wrote the `occurrence`-th
// report line that begins with `line` (the step that wrote it is over).
struct StopAt {
  int slot = 1;
  std::string line;
  int occurrence = 1;
};

struct Step {
  std::string station;      // a TestStation text ("MP", "FQC", ...) or "BurnIn" for the rack
  std::vector<int> empty;   // slots whose drive is taken out before the step
  std::vector<int> refill;  // slots whose drive is put back before the step
  std::optional<StopAt> stop;
};

// One slot's fault: a family of the fault table and the scenario keys it sets,
// from the step `fromStep` (0-based) on: 0, the drive has it from the start; a
// late fault comes at one step of one station (the drive went wrong there) and
// stays.
struct Fault {
  int slot = 1;
  std::string family;
  std::vector<std::pair<std::string, std::string>> keys;
  size_t fromStep = 0;
};

struct History {
  uint64_t seed = 0;
  bool u2a = false;
  int slots = 2;
  bool fresh = true;  // drives fresh from assembly (boot code); else back from the burn-in
  std::vector<Fault> faults;
  std::vector<Step> steps;
};

// What the generator may use; the lead leaves families and moves out by name.
struct GenerateOptions {
  int maxSlots = 3;
  std::optional<bool> u2a;        // a fixed mode; none: drawn
  std::set<std::string> without;  // fault families and moves left out
};

// The moves a history may make besides running stations in the line's order.
// "late": faults that start at a later step.
inline constexpr const char* kMoves[] = {"stop", "empty", "refill", "rework", "out-of-order", "late"};

// The fault families: name and the scenario keys each sets (values drawn).
std::vector<std::string> FaultFamilies();
// Every scenario key a family may write (checked against the scenario key table).
std::vector<std::string> FaultKeys();

History Generate(uint64_t seed, const GenerateOptions& options);

// The scenario text of the history's line at step `step` (0-based; its faults
// that have come by then; by default every fault); the sockets in `out` hold no
// drive (the scenario empties them, and a socket it fills again takes a new drive).
std::string ScenarioText(const History& history, const std::set<int>& out = {}, size_t step = SIZE_MAX);
// The serial number the drive of `slot` comes with from assembly (the scenario's
// "serial = QXW{slot}000001"), which it reports while no info block of its own
// says otherwise (its boot code, a drive fresh from assembly).
std::string AssemblySerial(int slot);

// The history as text, one line per fault and step.
std::string Describe(const History& history);

// Smaller histories, each one cut of `history` (a step, a fault, a move, a slot
// fewer), the biggest cuts first.
std::vector<History> Shrinks(const History& history);

}  // namespace walk
