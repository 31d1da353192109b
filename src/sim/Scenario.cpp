/*
 * Turns scenario text into a Scenario. The text is first cut into sections of entries; the [line]
 * keys are applied next, because slot count, mode, seed and time scale feed every slot; then each
 * slot is built on its own by replaying the entries that apply to it. The result grows in a local
 * Scenario that replaces the caller's at the very end, so a failed parse leaves the caller's as it
 * was. The first error stops the work.
 */
#include "sim/Scenario.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "sim/DriveReplies.h"
#include "sim/SmartData.h"
#include "sim/scenario/SlotBuild.h"

// The parts of a scenario: its sections read here, each section's keys in the
// key table of their file under sim/scenario/ (KeyRow.h says how a row reads its value).
namespace sim {

using namespace scenario;

namespace {

// One section as read, before any key is looked up. first and last stay 0 for [line] and
// [defaults]; `line` is the header's place in the text, for error messages.
struct Section {
  std::string name;
  int first = 0, last = 0;  // slot range for [slot N-M]
  int line = 0;
  std::vector<Entry> entries;
};

// Searches the four key tables with the key in lower case, so its case does not matter. The value
// goes along both as written and lowered, and the error quotes the key as written.
bool ApplySlotKey(SlotBuild& build, const Entry& e, std::string& error) {
  SlotSpec& s = build.spec;
  SlotKeyArgs args{build,        s,       s.board,        s.drive, s.drive.geometry, s.drive.features, e,
                   Lower(e.key), e.value, Lower(e.value), error};
  const auto* row = FindRow<SlotKeyArgs>({BoardKeyRows(), DriveKeyRows(), FaultKeyRows(), ImageKeyRows()}, args.key);
  if (row != nullptr) return ApplyRow(*row, args, e, error);
  error = At(e.line) + "unknown key \"" + e.key + "\"";
  return false;
}

bool ApplyLineKey(Scenario& sc, const Entry& e, std::string& error) {
  LineKeyArgs args{sc, e, error};
  if (const auto* row = FindRow<LineKeyArgs>({LineKeyRows()}, Lower(e.key))) return ApplyRow(*row, args, e, error);
  error = At(e.line) + "unknown key \"" + e.key + "\" in [line]";
  return false;
}

// What a slot has before any key is applied, so keys can override it. The serial depends on seed
// and number alone: seed 1234567 and slot 3 give "QX2345670003".
SlotBuild DefaultSlot(const Scenario& sc, int number) {
  SlotBuild build;
  SlotSpec& s = build.spec;
  s.number = number;
  s.kind = sc.mode == LineMode::U2A ? SlotKind::Bridge : SlotKind::Board;
  SetSlotDigits(s.board, number);
  char serial[32];
  std::snprintf(serial, sizeof serial, "QX%06llu%04d", static_cast<unsigned long long>(sc.seed % 1000000ull), number);
  s.drive.serial = serial;
  return build;
}

// Scales a duration by the scenario's time factor; false when the result does not
// fit the 32-bit millisecond field (it would wrap to a wrong, short time).
bool ScaleDuration(uint32_t& ms, double factor) {
  // The range is checked while the product is still a double, because casting a double that does
  // not fit is undefined. On failure `ms` keeps its value.
  const double scaled = std::round(static_cast<double>(ms) * factor);
  if (scaled > static_cast<double>(UINT32_MAX)) return false;
  ms = static_cast<uint32_t>(scaled);
  return true;
}

// A section header "[name]", "[slot N]" or "[slot N-M]" into `section`.
bool ReadSectionHeader(const std::string& line, int lineNo, Section& section, std::string& error) {
  if (line.back() != ']') {
    error = At(lineNo) + "section header without ']'";
    return false;
  }
  section.line = lineNo;
  // The caller saw '[' and the check above saw ']', so the line has at least two characters and
  // the subtraction cannot wrap.
  section.name = Lower(Trim(line.substr(1, line.size() - 2)));
  // The blank after "slot" matters: a name such as "slots" falls through to the unknown-section
  // error.
  if (section.name == "slot" || section.name.rfind("slot ", 0) == 0) {
    std::string range = Trim(section.name.substr(4));
    size_t dash = range.find('-');
    uint64_t a = 0, b = 0;
    // A single number sets both ends: [slot 5] covers 5 to 5, [slot 2-4] covers 2, 3 and 4.
    bool ok = dash == std::string::npos
                  ? ToUint(range, a) && (b = a, true)
                  : ToUint(Trim(range.substr(0, dash)), a) && ToUint(Trim(range.substr(dash + 1)), b);
    // Checked in 64 bits before the casts to int, so a huge number cannot narrow into a valid
    // slot.
    if (!ok || a < 1 || b < a || b > static_cast<uint64_t>(kMaxSlots)) {
      error = At(lineNo) + "slot section wants [slot N] or [slot N-M] within 1 to " + std::to_string(kMaxSlots);
      return false;
    }
    section.first = static_cast<int>(a);
    section.last = static_cast<int>(b);
    section.name = "slot";
  } else if (section.name != "line" && section.name != "defaults") {
    error = At(lineNo) + "unknown section [" + section.name + "]";
    return false;
  }
  return true;
}

// A "key = value" line (a trailing " ; ..." or " # ..." comment cut off) into `entry`.
bool ReadEntry(const std::string& line, int lineNo, Entry& entry, std::string& error) {
  size_t eq = line.find('=');
  if (eq == std::string::npos) {
    error = At(lineNo) + "expected key = value";
    return false;
  }
  entry = Entry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), lineNo};
  // A mark counts only behind a blank or tab, so "a;b ; note" keeps "a;b".
  for (const char* mark : {" ;", " #", "\t;", "\t#"}) {
    size_t c = entry.value.find(mark);
    if (c != std::string::npos) entry.value = Trim(entry.value.substr(0, c));
  }
  if (entry.key.empty()) {
    error = At(lineNo) + "empty key";
    return false;
  }
  return true;
}

// The text's sections with their entries, in file order; comments and blank lines skipped.
bool ReadSections(const std::string& text, std::vector<Section>& sections, std::string& error) {
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      Section section;
      if (!ReadSectionHeader(line, lineNo, section, error)) return false;
      sections.push_back(std::move(section));
      continue;
    }
    Entry entry;
    // With the missing '=' error of ReadEntry this keeps entries out until a section exists;
    // sections.back() below relies on it.
    if (line.find('=') != std::string::npos && sections.empty()) {
      error = At(lineNo) + "key outside a section";
      return false;
    }
    if (!ReadEntry(line, lineNo, entry, error)) return false;
    sections.back().entries.push_back(std::move(entry));
  }
  return true;
}

// The [line] keys, then the check that every slot section lies within the line.
bool ApplyLineSections(Scenario& sc, const std::vector<Section>& sections, std::string& error) {
  for (const auto& section : sections) {
    if (section.name != "line") continue;
    for (const auto& e : section.entries) {
      if (!ApplyLineKey(sc, e, error)) return false;
    }
  }
  // A second pass, since a [line] section may stand after the slot sections and still change
  // slotCount. Only the first number is checked: on a line of 8 slots, [slot 3-10] is accepted and
  // applies to 3 to 8.
  for (const auto& section : sections) {
    if (section.name == "slot" && section.first > sc.slotCount) {
      error = At(section.line) + "slot " + std::to_string(section.first) + " is beyond the line's " +
              std::to_string(sc.slotCount) + " slots";
      return false;
    }
  }
  return true;
}

// Every drive duration of the slot times the line's time scale; its fault rules
// take the scale and must fit it.
bool ScaleSlotDurations(SlotSpec& s, double timeScale, std::string& error) {
  const std::string slot = "slot " + std::to_string(s.number) + ": ";
  DriveState& d = s.drive;
  for (uint32_t* ms :
       {&d.bootMs, &d.jumpMs, &d.afterReady.delayMs, &d.features.preformat.busyMs, &d.features.resetSmartMs,
        &d.features.thermalDetectMs, &d.features.securityEraseMs, &d.features.erase.times.blockEraseUs,
        &d.features.erase.times.pageProgramUs, &d.features.erase.times.blockScanUs, &d.devslpSleepMs, &d.devslpWakeMs,
        &d.burnInRun.durationMs}) {
    if (!ScaleDuration(*ms, timeScale)) {
      error = slot + "a duration times time_scale does not fit in 32 bits of milliseconds";
      return false;
    }
  }
  // Durations left unset stay unset.
  for (std::optional<uint32_t>* ms : {&d.features.erase.eraseMs, &d.features.erase.buildMs}) {
    if (ms->has_value() && !ScaleDuration(**ms, timeScale)) {
      error = slot + "a duration times time_scale does not fit in 32 bits of milliseconds";
      return false;
    }
  }
  for (FaultRule& rule : s.faults) {
    // Unlike the drive's durations, a rule's numbers are not rewritten: it keeps them with the
    // factor, and Scaled applies it.
    rule.timeScale = timeScale;
    // For other effects the amount is not a time, so 0 stands in for it in the check.
    const bool timed = rule.effect == FaultEffectKind::Disconnect || rule.effect == FaultEffectKind::Delay;
    for (uint64_t ms : {timed ? uint64_t{rule.amount} : 0, uint64_t{rule.busyMs}, rule.afterMs}) {
      if (rule.Scaled(ms) > UINT32_MAX) {
        error =
            slot + "fault \"" + rule.text + "\": a duration times time_scale does not fit in 32 bits of milliseconds";
        return false;
      }
    }
  }
  return true;
}

// Slot n: its defaults, the [defaults] and matching [slot] keys in file order, then
// what the keys build (bad-block marks, faults, image, info block, burn-in) and the
// scaled durations.
bool BuildSlot(const Scenario& sc, const std::vector<Section>& sections, int n, const std::string& folder,
               SlotSpec& slot, std::string& error) {
  SlotBuild build = DefaultSlot(sc, n);
  // Sections apply in file order, with no rank between them: a [defaults] section placed after a
  // [slot] section is applied after it too.
  for (const auto& section : sections) {
    bool applies = section.name == "defaults" || (section.name == "slot" && n >= section.first && n <= section.last);
    if (!applies) continue;
    for (const auto& e : section.entries) {
      if (!ApplySlotKey(build, e, error)) return false;
    }
  }
  SlotSpec& s = build.spec;
  DriveState& d = s.drive;
  if (!build.digitsGiven) SetSlotDigits(s.board, n);
  // Gives each slot its own seed, independent of how many slots there are: seed 1 with slot 2
  // gives 1000005, seed 2 with slot 1 gives 2000007. Unsigned overflow simply wraps.
  const uint64_t slotSeed = sc.seed * 1000003u + static_cast<uint64_t>(n);
  if (!BuildBadBlockMarks(build, slotSeed, error)) return false;
  if (!BuildFlashFaults(build, slotSeed, error)) return false;
  if (!BuildFlashImage(build, folder, error)) return false;
  d.registers = DefaultRegisters();
  if (build.infoBlock && (d.code == CodeState::Production || d.code == CodeState::BurnIn)) {
    // Both pages are made from the drive's state, so they have to come after the keys and the
    // steps above that shape it.
    d.infoPages[0] = BuildDefaultInfoBlock(d);
    d.infoPages[1] = BuildSmartEntryPage(d);
  }
  if (!CheckFeatureFaults(build, error)) return false;
  if (!BuildBurnIn(build, error)) {
    error = "slot " + std::to_string(n) + ": " + error;
    return false;
  }
  // Runs after BuildBurnIn because burnInRun is among the scaled durations, and once per slot,
  // since a second call would apply the factor again.
  if (!ScaleSlotDurations(s, sc.timeScale, error)) return false;
  slot = std::move(s);
  return true;
}

// Drive numbers given to slots: each once, and 0 only without the system disk.
bool CheckDriveNumbers(const Scenario& sc, std::string& error) {
  std::set<int> numbers;
  for (const auto& slot : sc.slots) {
    // A negative number means none was given, so any number of slots may have one.
    if (slot.driveNumber < 0) continue;
    if (slot.driveNumber == 0 && sc.systemDisk) {
      error = "slot " + std::to_string(slot.number) + ": drive 0 is the system disk (set system_disk = no)";
      return false;
    }
    if (!numbers.insert(slot.driveNumber).second) {
      error = "slot " + std::to_string(slot.number) + ": drive number " + std::to_string(slot.driveNumber) +
              " is given twice";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error, const std::string& folder) {
  Scenario sc;
  std::vector<Section> sections;
  if (!ReadSections(text, sections, error) || !ApplyLineSections(sc, sections, error)) return false;
  // Slots count from 1, so slot n ends up at index n - 1.
  for (int n = 1; n <= sc.slotCount; ++n) {
    SlotSpec slot;
    if (!BuildSlot(sc, sections, n, folder, slot, error)) return false;
    sc.slots.push_back(std::move(slot));
  }
  if (!CheckDriveNumbers(sc, error)) return false;
  // Scaled only now, when all [line] keys are in, so command_ms and time_scale may come in either
  // order.
  if (!ScaleDuration(sc.commandMs, sc.timeScale)) {
    error = "command_ms times time_scale does not fit in 32 bits of milliseconds";
    return false;
  }
  scenario = std::move(sc);
  return true;
}

bool LoadScenarioFile(const std::string& path, Scenario& scenario, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read scenario file " + path;
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // The scenario file's own folder is passed down to BuildFlashImage along with each slot.
  if (!ParseScenario(text.str(), scenario, error, std::filesystem::path(path).parent_path().string())) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

// Lists the same tables the parser searches, so the list follows the accepted keys. The line's
// keys come first, marked true; slot keys are marked false.
std::vector<ScenarioKey> ScenarioKeys() {
  std::vector<ScenarioKey> keys;
  for (const auto& row : LineKeyRows()) {
    keys.push_back({row.key, true, KindText(row.form), RangeText(row.form), row.help});
  }
  for (auto table : {BoardKeyRows(), DriveKeyRows(), FaultKeyRows(), ImageKeyRows()}) {
    for (const auto& row : table) keys.push_back({row.key, false, KindText(row.form), RangeText(row.form), row.help});
  }
  return keys;
}

Scenario DefaultScenario(int slots, LineMode mode) {
  Scenario sc;
  std::string error;
  // Built as text and parsed, so everything not named here gets the same defaults as in a scenario
  // file. The count is clamped first: 0 slots becomes 1.
  std::string text = "[line]\nname = default\nslots = " + std::to_string(std::clamp(slots, 1, kMaxSlots)) +
                     "\nmode = " +
                     (mode == LineMode::U2A    ? "u2a"
                      : mode == LineMode::Auto ? "auto"
                                               : "tester") +
                     "\n";
  ParseScenario(text, sc, error);
  return sc;
}

}  // namespace sim
