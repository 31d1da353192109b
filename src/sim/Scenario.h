// A simulated line described in a text file of our own (INI-like):
//
//   [line]      name, description, slots (1-48), mode (tester | u2a | auto), seed,
//               system_disk (yes | no), time_scale, command_ms, sysfs_root
//   [defaults]  slot keys applied to every slot
//   [slot N]    slot keys for slot N; [slot N-M] for a range. Later sections win.
//
// Slot keys are listed in docs/SIMULATOR.md. Comments start with ';' or '#'.
// Keys `fault` and `state_fault` may repeat; every other key takes its last value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/DriveState.h"
#include "sim/FaultRules.h"
#include "sim/TesterBoard.h"
#include "sim/UsbAtaBridge.h"

namespace sim {

enum class SlotKind : uint8_t { Board, Bridge };
enum class LineMode : uint8_t { Tester, U2A, Auto };

struct SlotSpec {
  int number = 1;
  SlotKind kind = SlotKind::Board;
  bool kindGiven = false;  // kind set by the slot's keys (else the line's mode decides)
  int driveNumber = -1;    // PhysicalDrive number; -1 = given by the line
  BoardConfig board;
  BridgeConfig bridge;
  DriveState drive;
  std::vector<FaultRule> faults;
  bool connected = true;
  bool startingAtBuild = false;  // a powered drive is in its start when the line is built
};

struct Scenario {
  std::string name = "unnamed";
  std::string description;
  int slotCount = 8;
  LineMode mode = LineMode::Tester;
  uint64_t seed = 1;
  bool systemDisk = true;
  double timeScale = 1.0;  // every drive duration is multiplied by it
  uint32_t commandMs = 2;  // time one command takes on the line
  std::string sysfsRoot = "/sys";
  // Entries each slot's command log keeps (0: none); unset: the maker of the line
  // decides (tests keep the full log, the program a small one).
  std::optional<uint32_t> commandLogEntries;
  std::vector<SlotSpec> slots;  // slotCount entries, slot i + 1 at index i
};

// Parses scenario text. On failure returns false and a message naming the line.
// Relative file names in it (`flash_image`) lie in `folder` (empty: the current
// folder); LoadScenarioFile gives the file's own folder.
bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error, const std::string& folder = {});
// Reads and parses a file (host path).
bool LoadScenarioFile(const std::string& path, Scenario& scenario, std::string& error);
// The built-in healthy line of `slots` slots.
Scenario DefaultScenario(int slots, LineMode mode);

// The keys a scenario knows, as its table declares them: [line] keys first, then the
// keys of [defaults] and [slot] sections. "name.N" stands for the name, a dot and a
// number.
struct ScenarioKey {
  std::string key;
  bool lineKey = false;
  std::string kind;
  std::string range;
  std::string help;
};
std::vector<ScenarioKey> ScenarioKeys();

inline constexpr int kMaxSlots = 48;

}  // namespace sim
