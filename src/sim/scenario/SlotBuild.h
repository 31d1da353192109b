// What the key tables of a scenario set: the line, and a slot being built. Each
// section of keys has its table in a file of its own (LineKeys, BoardKeys,
// DriveKeys, FaultKeys, ImageKeys); Scenario.cpp reads the sections and settles a
// slot once all its keys are read.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "sim/Scenario.h"
#include "sim/scenario/KeyRow.h"
#include "sim/scenario/Values.h"

namespace sim::scenario {

// What a slot section asked for that is settled after all keys are read.
struct SlotBuild {
  SlotSpec spec;
  bool digitsGiven = false;
  bool infoBlock = true;
  KeyText badBlocks;  // factory, later and burn-in marks (BadBlockPlan.h)
  KeyText laterBadBlocks;
  KeyText rdtBadBlocks;
  KeyText eraseFailBlocks;    // blocks that fail their first erase (BadBlockPlan.h form)
  int eraseFailDiesLine = 0;  // checked against the finished geometry
  int corruptLbaLine = 0;     // lines of the keys checked against the finished drive
  int dramFlipLine = 0;
  std::string burnIn = "none";  // none, finished, running, run
  KeyText flashImage;           // none, builtin or a file
};

// What a slot key's setter works on: the slot being built (and its parts), the
// entry (key and value in lower case too), the error text, and scratch values.
struct SlotKeyArgs {
  SlotBuild& build;
  SlotSpec& s;
  BoardConfig& b;
  DriveState& d;
  FlashGeometry& g;
  DriveFeatures& f;
  const Entry& e;
  const std::string key;  // lower case
  const std::string& v;   // the value as written
  const std::string t;    // the value in lower case
  std::string& error;
  uint64_t n = 0;
  bool flag = false;
  std::vector<uint8_t> bytes;
  std::vector<std::string> items;

  bool wrong(const std::string& wants) {
    error = At(e.line) + e.key + " wants " + wants;
    return false;
  }
  // The value as a Number row reads it (lo..hi), into n.
  bool number(uint64_t lo, uint64_t hi) {
    Value value;
    if (!ReadValue(RowForm{Form::Number, lo, hi}, e, value, error)) return false;
    n = value.number;
    return true;
  }
  // A card state written in hexadecimal.
  bool cardState(uint8_t& field, const std::string& wants) {
    if (!ToHex(v, n) || n > 0xFF) return wrong(wants);
    field = static_cast<uint8_t>(n);
    return true;
  }
};

struct LineKeyArgs {
  Scenario& sc;
  const Entry& e;
  std::string& error;
  uint64_t n = 0;
};

using Slot = SlotKeyArgs;
using Line = LineKeyArgs;
using SlotRows = Rows<SlotKeyArgs>;
using LineRows = Rows<LineKeyArgs>;

// The key tables by section. docs/SIMULATOR.md lists exactly these keys (a test
// checks it).
std::span<const KeyRow<LineKeyArgs>> LineKeyRows();
std::span<const KeyRow<SlotKeyArgs>> BoardKeyRows();
std::span<const KeyRow<SlotKeyArgs>> DriveKeyRows();
std::span<const KeyRow<SlotKeyArgs>> FaultKeyRows();
std::span<const KeyRow<SlotKeyArgs>> ImageKeyRows();

// What is settled once a slot's keys are read, beside the keys it settles.
// ImageKeys.cpp: the bad-block marks of the tables (each key draws from its own
// generator of the slot's seed), the image the flash holds, the burn-in logs.
bool BuildBadBlockMarks(SlotBuild& build, uint64_t slotSeed, std::string& error);
bool BuildFlashImage(SlotBuild& build, const std::string& folder, std::string& error);
bool BuildBurnIn(SlotBuild& build, std::string& error);
// FaultKeys.cpp: flash that fails under the erase, checked against the finished
// geometry; feature faults that must lie on the finished drive.
bool BuildFlashFaults(SlotBuild& build, uint64_t slotSeed, std::string& error);
bool CheckFeatureFaults(const SlotBuild& build, std::string& error);

}  // namespace sim::scenario
