#include "sim/Scenario.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <utility>
#include <sstream>
#include <strings.h>

#include "sim/BadBlockPlan.h"
#include "sim/DriveReplies.h"
#include "sim/FlashImage.h"
#include "sim/NumberText.h"
#include "sim/SmartData.h"

namespace sim {
namespace {

struct Entry {
  std::string key;
  std::string value;
  int line = 0;
};

struct Section {
  std::string name;
  int first = 0, last = 0;   // slot range for [slot N-M]
  int line = 0;
  std::vector<Entry> entries;
};

// What a slot section asked for that is settled after all keys are read.
struct SlotBuild {
  SlotSpec spec;
  bool digitsGiven = false;
  bool infoBlock = true;
  std::string badBlocks;        // factory, later and burn-in marks (BadBlockPlan.h)
  int badBlocksLine = 0;
  std::string laterBadBlocks;
  int laterBadBlocksLine = 0;
  std::string rdtBadBlocks;
  int rdtBadBlocksLine = 0;
  std::string eraseFailBlocks;  // blocks that fail their first erase (BadBlockPlan.h form)
  int eraseFailBlocksLine = 0;
  int eraseFailDiesLine = 0;    // checked against the finished geometry
  int corruptLbaLine = 0;   // lines of the keys checked against the finished drive
  int dramFlipLine = 0;
  std::string burnIn = "none";   // none, finished, running, run
  std::string flashImage;   // none, builtin or a file
  int flashImageLine = 0;
};

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string At(int line) { return "line " + std::to_string(line) + ": "; }

bool ToUint(const std::string& text, uint64_t& out) { return ParseNumberText(text, out); }

bool ToHex(const std::string& text, uint64_t& out) {
  std::string t = text;
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t = t.substr(2);
  if (t.empty() || t.size() > 16) return false;
  for (char c : t) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  out = std::strtoull(t.c_str(), nullptr, 16);
  return true;
}

// Decimal fractions only ("0.5", "2"): no hexadecimal, exponents or blanks.
bool ToDouble(const std::string& text, double& out) {
  if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return end != nullptr && *end == '\0' && std::isfinite(out);
}

bool ToBool(const std::string& text, bool& out) {
  std::string t = Lower(text);
  if (t == "yes" || t == "true" || t == "1" || t == "on") { out = true; return true; }
  if (t == "no" || t == "false" || t == "0" || t == "off") { out = false; return true; }
  return false;
}

bool ToFlashId(const std::string& text, FlashId& id) {
  std::istringstream in(text);
  std::string byte;
  size_t i = 0;
  id = {};
  while (in >> byte) {
    uint64_t v = 0;
    if (i >= id.size() || byte.size() > 2 || !ToHex(byte, v)) return false;
    id[i++] = static_cast<uint8_t>(v);
  }
  return i == id.size();
}

char HexDigit(int v) { return "0123456789ABCDEF"[v & 0xF]; }

void SetSlotDigits(BoardConfig& board, int slot) {
  board.slotDigits[0] = HexDigit(slot >> 4);
  board.slotDigits[1] = HexDigit(slot);
}

std::string Expand(const std::string& text, int slot) {
  std::string out = text;
  size_t at = out.find("{slot}");
  if (at != std::string::npos) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", slot);
    out.replace(at, 6, buf);
  }
  return out;
}

// Ranged integer keys of the slot.
template <typename T>
bool SetRanged(const Entry& e, T& field, uint64_t lo, uint64_t hi, std::string& error) {
  uint64_t v = 0;
  if (!ToUint(e.value, v) || v < lo || v > hi) {
    error = At(e.line) + e.key + " wants a number from " + std::to_string(lo) + " to " +
            std::to_string(hi) + ", got \"" + e.value + "\"";
    return false;
  }
  field = static_cast<T>(v);
  return true;
}

bool SetMilliamps(const Entry& e, double& field, std::string& error) {
  if (!ToDouble(e.value, field) || field < 0 || field > 5000) {
    error = At(e.line) + e.key + " wants milliamperes from 0 to 5000";
    return false;
  }
  return true;
}

// Items of a comma-separated list, trimmed; false for an empty item.
bool ListItems(const std::string& text, std::vector<std::string>& items) {
  items.clear();
  std::istringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    item = Trim(item);
    if (item.empty()) return false;
    items.push_back(item);
  }
  return !items.empty();
}

// "<a>/<b>/..." of exactly n decimal numbers.
bool SlashNumbers(const std::string& item, uint64_t* values, int n) {
  std::istringstream in(item);
  std::string part;
  int count = 0;
  while (std::getline(in, part, '/')) {
    if (count == n || !ToUint(Trim(part), values[count])) return false;
    ++count;
  }
  return count == n;
}

// Hexadecimal bytes separated by blanks: at least `least`, at most `most`.
bool ToHexBytes(const std::string& text, size_t least, size_t most, std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::istringstream in(text);
  std::string byte;
  while (in >> byte) {
    uint64_t v = 0;
    if (byte.size() > 2 || !ToHex(byte, v) || bytes.size() == most) return false;
    bytes.push_back(static_cast<uint8_t>(v));
  }
  return bytes.size() >= least;
}

// The feature faults must lie on the drive they are given for.
bool CheckFeatureFaults(const SlotBuild& build, std::string& error) {
  const DriveState& d = build.spec.drive;
  const uint64_t sectors = ExportedSectors(d);
  for (const auto& [lba, byte] : d.features.corruptReads) {
    if (lba >= sectors) {
      error = At(build.corruptLbaLine) + "corrupt_lba " + std::to_string(lba) + " is beyond the drive's " +
              std::to_string(sectors) + " sectors";
      return false;
    }
  }
  const uint64_t dramBytes = static_cast<uint64_t>(d.geometry.dramMB) << 20;
  for (uint64_t offset : d.features.dramFlips) {
    if (offset >= dramBytes) {
      error = At(build.dramFlipLine) + "dram_flip " + std::to_string(offset) + " is beyond the drive's " +
              std::to_string(d.geometry.dramMB) + " MB of DRAM";
      return false;
    }
  }
  return true;
}

// What a key's setter works on: the slot being built (and its parts), the entry
// (key and value in lower case too), the error text, and scratch values.
struct SlotKeyArgs {
  SlotBuild& build;
  SlotSpec& s;
  BoardConfig& b;
  DriveState& d;
  FlashGeometry& g;
  DriveFeatures& f;
  const Entry& e;
  const std::string key;   // lower case
  const std::string& v;    // the value as written
  const std::string t;     // the value in lower case
  std::string& error;
  uint64_t n = 0;
  bool flag = false;
  std::vector<uint8_t> bytes;
  std::vector<std::string> items;

  bool needBool() {
    if (ToBool(v, flag)) return true;
    error = At(e.line) + e.key + " wants yes or no";
    return false;
  }
  bool wrong(const std::string& wants) {
    error = At(e.line) + e.key + " wants " + wants;
    return false;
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
  bool flag = false;
};

// One scenario key: its name ("name.N": the name, a dot and a number), the kind and
// range of its value, the setter and the help text. docs/SIMULATOR.md lists exactly
// these keys (a test checks it).
template <typename Args>
struct KeyRow {
  const char* key;
  const char* kind;
  const char* range;
  bool (*set)(Args&);
  const char* help;
};

const KeyRow<LineKeyArgs> kLineKeys[] = {
    {"name", "text", "",
     [](LineKeyArgs& a) {
       a.sc.name = a.e.value;
       return true;
     },
     "the line's name"},
    {"description", "text", "",
     [](LineKeyArgs& a) {
       a.sc.description = a.e.value;
       return true;
     },
     "free text"},
    {"slots", "number", "1..48",
     [](LineKeyArgs& a) {
       if (!ToUint(a.e.value, a.n) || a.n < 1 || a.n > static_cast<uint64_t>(kMaxSlots)) {
         a.error = At(a.e.line) + "slots wants 1 to " + std::to_string(kMaxSlots);
         return false;
       }
       a.sc.slotCount = static_cast<int>(a.n);
       return true;
     },
     "slots on the line"},
    {"mode", "choice", "tester, u2a, auto",
     [](LineKeyArgs& a) {
       std::string t = Lower(a.e.value);
       if (t == "tester") a.sc.mode = LineMode::Tester;
       else if (t == "u2a") a.sc.mode = LineMode::U2A;
       else if (t == "auto") a.sc.mode = LineMode::Auto;
       else {
         a.error = At(a.e.line) + "mode wants tester, u2a or auto";
         return false;
       }
       return true;
     },
     "transport of the line (auto: the caller chooses)"},
    {"seed", "number", "64 bits",
     [](LineKeyArgs& a) {
       if (!ToUint(a.e.value, a.sc.seed)) {
         a.error = At(a.e.line) + "seed wants a number";
         return false;
       }
       return true;
     },
     "seed of everything drawn (bad blocks, serial numbers)"},
    {"system_disk", "yes/no", "",
     [](LineKeyArgs& a) {
       if (!ToBool(a.e.value, a.flag)) {
         a.error = At(a.e.line) + "system_disk wants yes or no";
         return false;
       }
       a.sc.systemDisk = a.flag;
       return true;
     },
     "drive 0 is a system disk holding the PC's own file systems"},
    {"time_scale", "factor", "above 0, up to 100",
     [](LineKeyArgs& a) {
       if (!ToDouble(a.e.value, a.sc.timeScale) || a.sc.timeScale <= 0 || a.sc.timeScale > 100) {
         a.error = At(a.e.line) + "time_scale wants a factor above 0 and up to 100";
         return false;
       }
       return true;
     },
     "factor on every drive duration"},
    {"command_ms", "number", "0..10000",
     [](LineKeyArgs& a) {
       if (!ToUint(a.e.value, a.n) || a.n > 10'000) {
         a.error = At(a.e.line) + "command_ms wants 0 to 10000";
         return false;
       }
       a.sc.commandMs = static_cast<uint32_t>(a.n);
       return true;
     },
     "time each command takes"},
    {"command_log", "number", "0..1000000",
     [](LineKeyArgs& a) {
       if (!ToUint(a.e.value, a.n) || a.n > 1'000'000) {
         a.error = At(a.e.line) + "command_log wants 0 to 1000000 entries";
         return false;
       }
       a.sc.commandLogEntries = static_cast<uint32_t>(a.n);
       return true;
     },
     "entries each slot's command log keeps (0: none)"},
    {"sysfs_root", "text", "a folder",
     [](LineKeyArgs& a) {
       a.sc.sysfsRoot = a.e.value;
       return true;
     },
     "where the disk links point"},
};

const KeyRow<SlotKeyArgs> kSlotKeys[] = {
    {"kind", "choice", "board, bridge",
     [](SlotKeyArgs& a) {
       a.s.kindGiven = true;
       if (Lower(a.v) == "board") a.s.kind = SlotKind::Board;
       else if (Lower(a.v) == "bridge") a.s.kind = SlotKind::Bridge;
       else {
         a.error = At(a.e.line) + "kind wants board or bridge";
         return false;
       }
       return true;
     },
     "board or bridge (default from the line's mode)"},
    {"bridge_sat", "choice", "lenient, strict",
     [](SlotKeyArgs& a) {
       if (Lower(a.v) == "lenient") a.s.bridge.sat = SatHandling::Lenient;
       else if (Lower(a.v) == "strict") a.s.bridge.sat = SatHandling::Strict;
       else return a.wrong("lenient or strict");
       return true;
     },
     "how a bridge reads ATA PASS-THROUGH (see Bridge replies)"},
    {"drive_number", "number", "0..127",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.s.driveNumber, 0, 127, a.error); }, "PhysicalDrive number"},
    {"inquiry", "text", "",
     [](SlotKeyArgs& a) {
       a.b.inquiryProduct = a.v;
       return true;
     },
     "INQUIRY product and vendor text of a board"},
    {"inquiry_vendor", "text", "",
     [](SlotKeyArgs& a) {
       a.b.inquiryVendor = a.v;
       return true;
     },
     "INQUIRY product and vendor text of a board"},
    {"tester_kind", "number", "0..255", [](SlotKeyArgs& a) { return SetRanged(a.e, a.b.kind, 0, 255, a.error); },
     "page byte 484 (1-4)"},
    {"tester_fw", "version", "major.minor",
     [](SlotKeyArgs& a) {
       size_t dot = a.v.find('.');
       uint64_t major = 0, minor = 0;
       if (dot == std::string::npos || !ToUint(a.v.substr(0, dot), major) || major > 255 ||
           !ToHex(a.v.substr(dot + 1), minor) || minor > 255) {
         a.error = At(a.e.line) + "tester_fw wants major.minor such as 3.08";
         return false;
       }
       a.b.fwMajor = static_cast<uint8_t>(major);
       a.b.fwMinor = static_cast<uint8_t>(minor);
       return true;
     },
     "major.minor, minor in hexadecimal (\"3.08\")"},
    {"board_slot", "number", "0..255",
     [](SlotKeyArgs& a) {
       if (!SetRanged(a.e, a.n, 0, 255, a.error)) return false;
       SetSlotDigits(a.b, static_cast<int>(a.n));
       a.build.digitsGiven = true;
       return true;
     },
     "slot number the board reports (digits written in hexadecimal)"},
    {"slot_digits", "text", "2 characters",
     [](SlotKeyArgs& a) {
       if (a.v.size() != 2) {
         a.error = At(a.e.line) + "slot_digits wants two characters";
         return false;
       }
       a.b.slotDigits[0] = a.v[0];
       a.b.slotDigits[1] = a.v[1];
       a.build.digitsGiven = true;
       return true;
     },
     "the two raw characters at page 118 and 120 (\"a0\")"},
    {"maker", "text", "6 characters",
     [](SlotKeyArgs& a) {
       a.b.makerTag = a.v;
       return true;
     },
     "maker tag (6 characters)"},
    {"usb_ids", "text", "VVVV:PPPP",
     [](SlotKeyArgs& a) {
       size_t colon = a.v.find(':');
       uint64_t vid = 0, pid = 0;
       if (colon == std::string::npos || !ToHex(a.v.substr(0, colon), vid) || vid > 0xFFFF ||
           !ToHex(a.v.substr(colon + 1), pid) || pid > 0xFFFF) {
         a.error = At(a.e.line) + "usb_ids wants VVVV:PPPP in hexadecimal";
         return false;
       }
       a.b.vendorId = static_cast<uint16_t>(vid);
       a.b.productId = static_cast<uint16_t>(pid);
       return true;
     },
     "VVVV:PPPP"},
    {"usb_gen", "number", "0..255", [](SlotKeyArgs& a) { return SetRanged(a.e, a.b.usbGeneration, 0, 255, a.error); },
     "page bytes 256, 257, 486"},
    {"sata_gen", "number", "0..255", [](SlotKeyArgs& a) { return SetRanged(a.e, a.b.sataGeneration, 0, 255, a.error); },
     "page bytes 256, 257, 486"},
    {"sata_power_on", "number", "auto or 0..255",
     [](SlotKeyArgs& a) {
       if (a.t == "auto") {
         a.b.sataPowerOn = -1;
         return true;
       }
       return SetRanged(a.e, a.b.sataPowerOn, 0, 255, a.error);
     },
     "page byte 258 (auto: 1 while the card is powered)"},
    {"output_voltage", "number", "0..255",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.b.outputVoltage, 0, 255, a.error); }, "page bytes 256, 257, 486"},
    {"calibration", "mA", "none or 0..5000",
     [](SlotKeyArgs& a) {
       if (Lower(a.v) == "none") {
         a.b.calibrationTag = false;
         return true;
       }
       a.b.calibrationTag = true;
       return SetMilliamps(a.e, a.b.calibrationMA, a.error);
     },
     "none, or the calibration reading in mA"},
    {"idle_ma", "mA", "0..5000", [](SlotKeyArgs& a) { return SetMilliamps(a.e, a.b.idleMA, a.error); }, "currents"},
    {"max_ma", "mA", "0..5000", [](SlotKeyArgs& a) { return SetMilliamps(a.e, a.b.maxMA, a.error); }, "currents"},
    {"short", "choice", "none, 5v, 3v3, both",
     [](SlotKeyArgs& a) {
       if (a.t != "none" && a.t != "5v" && a.t != "3v3" && a.t != "both") {
         a.error = At(a.e.line) + "short wants none, 5v, 3v3 or both";
         return false;
       }
       a.b.short5V = a.t == "5v" || a.t == "both";
       a.b.short3V3 = a.t == "3v3" || a.t == "both";
       return true;
     },
     "none, 5v, 3v3, both"},
    {"detect_timeout", "yes/no", "",
     [](SlotKeyArgs& a) {
       if (!a.needBool()) return false;
       a.b.detectTimeout = a.flag;
       return true;
     },
     "yes / no"},
    {"detect_pin_open", "yes/no", "",
     [](SlotKeyArgs& a) {
       if (!a.needBool()) return false;
       a.b.detectPinOpen = a.flag;
       return true;
     },
     "yes / no: card detect says no device with a drive in the socket"},
    {"voltage_fails", "yes/no", "",
     [](SlotKeyArgs& a) {
       if (!a.needBool()) return false;
       a.b.voltageFails = a.flag;
       return true;
     },
     "yes / no"},
    {"drive", "choice", "present, empty",
     [](SlotKeyArgs& a) {
       if (Lower(a.v) == "present") a.d.present = true;
       else if (Lower(a.v) == "empty") a.d.present = false;
       else {
         a.error = At(a.e.line) + "drive wants present or empty";
         return false;
       }
       return true;
     },
     "present or empty"},
    {"powered", "yes/no", "",
     [](SlotKeyArgs& a) {
       if (!a.needBool()) return false;
       a.d.powered = a.flag;
       return true;
     },
     "yes / no (card power at start)"},
    {"starting", "yes/no", "",
     [](SlotKeyArgs& a) {
       if (!a.needBool()) return false;
       a.s.startingAtBuild = a.flag;
       return true;
     },
     "yes / no: a powered drive is in its start when the line is built (boot_ms, start_status, after_ready act)"},
    {"connected", "yes/no", "",
     [](SlotKeyArgs& a) {
       if (!a.needBool()) return false;
       a.s.connected = a.flag;
       return true;
     },
     "yes / no: the device is on the bus at start"},
    {"state", "choice", "boot, burner, production, burnin",
     [](SlotKeyArgs& a) {
       if (a.t == "boot") {
         a.d.code = CodeState::BootCode;
         a.d.flashFirmwareValid = false;
       } else if (a.t == "burner") {
         a.d.code = CodeState::Burner;
         a.d.flashFirmwareValid = false;
         a.d.pramLoaded = true;
       } else if (a.t == "production") {
         a.d.code = CodeState::Production;
         a.d.flashFirmwareValid = true;
         a.d.flashFirmwareKind = CodeState::Production;
       } else if (a.t == "burnin") {
         a.d.code = CodeState::BurnIn;
         a.d.flashFirmwareValid = true;
         a.d.flashFirmwareKind = CodeState::BurnIn;
       } else {
         a.error = At(a.e.line) + "state wants boot, burner, production or burnin";
         return false;
       }
       return true;
     },
     "boot, burner, production, burnin"},
    {"fw_name", "text", "",
     [](SlotKeyArgs& a) {
       a.d.productionName = a.v;
       return true;
     },
     "running names"},
    {"boot_name", "text", "",
     [](SlotKeyArgs& a) {
       a.d.bootName = a.v;
       return true;
     },
     "running names"},
    {"burner_name", "text", "",
     [](SlotKeyArgs& a) {
       a.d.burnerName = a.v;
       return true;
     },
     "running names"},
    {"burnin_name", "text", "",
     [](SlotKeyArgs& a) {
       a.d.burnInName = a.v;
       return true;
     },
     "running names"},
    {"serial", "text", "{slot} expands",
     [](SlotKeyArgs& a) {
       a.d.serial = Expand(a.v, a.s.number);
       return true;
     },
     "\"{slot}\" becomes the two-digit slot number"},
    {"model", "text", "{slot} expands",
     [](SlotKeyArgs& a) {
       a.d.model = Expand(a.v, a.s.number);
       return true;
     },
     "\"{slot}\" becomes the two-digit slot number"},
    {"boot_model", "text", "",
     [](SlotKeyArgs& a) {
       a.d.bootModel = a.v;
       return true;
     },
     "IDENTIFY model on the boot code"},
    {"sata_speed", "number", "0..3", [](SlotKeyArgs& a) { return SetRanged(a.e, a.d.sataSpeed, 0, 3, a.error); },
     "0-3"},
    {"devslp", "yes/no", "",
     [](SlotKeyArgs& a) {
       if (!a.needBool()) return false;
       a.d.devslpSupported = a.flag;
       return true;
     },
     "the drive supports DEVSLP"},
    {"devslp_sleep_ms", "number", "0..600000",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.d.devslpSleepMs, 0, 600'000, a.error); },
     "DEVSLP: how long the pin is asserted before the drive sleeps, how long after its release it wakes"},
    {"devslp_wake_ms", "number", "0..600000",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.d.devslpWakeMs, 0, 600'000, a.error); },
     "DEVSLP: how long the pin is asserted before the drive sleeps, how long after its release it wakes"},
    {"devslp_fault", "text", "none, never-sleeps, never-wakes",
     [](SlotKeyArgs& a) {
       if (a.t == "none") a.d.devslpFault = DriveState::DevSlpFault::None;
       else if (a.t == "never-sleeps") a.d.devslpFault = DriveState::DevSlpFault::NeverSleeps;
       else if (a.t == "never-wakes") a.d.devslpFault = DriveState::DevSlpFault::NeverWakes;
       else return a.wrong("none, never-sleeps or never-wakes");
       return true;
     },
     "none, never-sleeps or never-wakes"},
    {"security_word", "hex", "0..FFFF",
     [](SlotKeyArgs& a) {
       if (!ToHex(a.v, a.n) || a.n > 0xFFFF) {
         a.error = At(a.e.line) + "security_word wants 16 bits in hexadecimal";
         return false;
       }
       a.d.securityWord = static_cast<uint16_t>(a.n);
       return true;
     },
     "IDENTIFY word 128 (hexadecimal)"},
    {"key_refused", "yes/no", "",
     [](SlotKeyArgs& a) {
       if (!a.needBool()) return false;
       a.d.refuseKey = a.flag;
       return true;
     },
     "yes / no"},
    {"start_51", "yes/no", "",
     [](SlotKeyArgs& a) {
       if (!a.needBool()) return false;
       a.d.statusAfterStart = a.flag ? 0x51 : 0x50;
       return true;
     },
     "yes / no"},
    {"start_status", "hex", "0..FF",
     [](SlotKeyArgs& a) {
       return a.cardState(a.d.statusAfterStart, "the card state after a start (hexadecimal: 50, 51, 00)");
     },
     "the card state once a start is over (hexadecimal; 00: the drive never answers)"},
    {"after_ready", "hex bytes", "none, or 1..3 bytes",
     [](SlotKeyArgs& a) {
       if (a.t == "none") {
         a.d.afterReady.enabled = false;
         return true;
       }
       if (!ToHexBytes(a.v, 1, 3, a.bytes)) {
         return a.wrong("none, or the card state and optionally LBA low and mid (hexadecimal: \"D0 AB CD\")");
       }
       a.bytes.resize(3, 0);
       a.d.afterReady.enabled = true;
       a.d.afterReady.status = a.bytes[0];
       a.d.afterReady.lbaLow = a.bytes[1];
       a.d.afterReady.lbaMid = a.bytes[2];
       return true;
     },
     "none, or the card state (and LBA low and mid) the drive shows once it was seen ready after a start "
     "(\"D0 AB CD\": its self burn-in code runs)"},
    {"after_ready_ms", "number", "0..600000",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.d.afterReady.delayMs, 0, 600'000, a.error); },
     "how long after it was first seen ready the drive leaves the ready state"},
    {"restart_status", "hex", "none or 0..FF",
     [](SlotKeyArgs& a) {
       if (a.t == "none") {
         a.d.restartStatusSet = false;
         return true;
       }
       a.d.restartStatusSet = true;
       return a.cardState(a.d.statusAfterRestart, "none, or the card state after a reset (hexadecimal: 50, 51, 00, D0)");
     },
     "none, or the card state once a start after a reset is over (power-on, card or bridge reset; not the "
     "line's first start)"},
    {"sticky_status", "yes/no", "",
     [](SlotKeyArgs& a) {
       if (!a.needBool()) return false;
       a.d.statusSticks = a.flag;
       return true;
     },
     "yes / no: a card state other than 50 that a start or after_ready leaves stays until the next start; "
     "the commands the drive takes (the access key among them) do not clear it"},
    {"flash_image", "text", "none, builtin or a file",
     [](SlotKeyArgs& a) {
       a.build.flashImage = a.v;
       a.build.flashImageLine = a.e.line;
       return true;
     },
     "none, builtin, or a single-image firmware file (relative to the scenario's folder): the flash holds its normal code"},
    {"info_block", "yes/no", "",
     [](SlotKeyArgs& a) {
       if (!a.needBool()) return false;
       a.build.infoBlock = a.flag;
       return true;
     },
     "yes / no"},
    {"boot_ms", "number", "0..600000", [](SlotKeyArgs& a) { return SetRanged(a.e, a.d.bootMs, 0, 600'000, a.error); },
     "durations"},
    {"jump_ms", "number", "0..600000", [](SlotKeyArgs& a) { return SetRanged(a.e, a.d.jumpMs, 0, 600'000, a.error); },
     "durations"},
    {"ce_count", "number", "1..64", [](SlotKeyArgs& a) { return SetRanged(a.e, a.g.ceCount, 1, 64, a.error); },
     "geometry"},
    {"ce_address_mode", "number", "1..4",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.g.ceAddressMode, 1, 4, a.error); }, "geometry"},
    {"channels", "number", "1..8", [](SlotKeyArgs& a) { return SetRanged(a.e, a.g.channels, 1, 8, a.error); },
     "geometry"},
    {"dies", "number", "1..8", [](SlotKeyArgs& a) { return SetRanged(a.e, a.g.diesPerCe, 1, 8, a.error); }, "geometry"},
    {"planes", "number", "1, 2, 4",
     [](SlotKeyArgs& a) {
       if (!SetRanged(a.e, a.g.planesPerDie, 1, 4, a.error)) return false;
       if (a.g.planesPerDie == 3) {
         a.error = At(a.e.line) + "planes wants 1, 2 or 4";
         return false;
       }
       return true;
     },
     "geometry"},
    {"blocks_per_die", "number", "1..1048576",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.g.blocksPerDie, 1, 1u << 20, a.error); }, "geometry"},
    {"pages_per_block", "number", "1..4096",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.g.pagesPerBlock, 1, 4096, a.error); }, "geometry"},
    {"page_kb", "number", "2, 4, 8, 16",
     [](SlotKeyArgs& a) {
       if (!SetRanged(a.e, a.g.pageKB, 2, 16, a.error)) return false;
       if (a.g.pageKB != 2 && a.g.pageKB != 4 && a.g.pageKB != 8 && a.g.pageKB != 16) {
         a.error = At(a.e.line) + "page_kb wants 2, 4, 8 or 16";
         return false;
       }
       return true;
     },
     "geometry"},
    {"cell", "choice", "slc, mlc, tlc",
     [](SlotKeyArgs& a) {
       if (a.t == "slc") a.g.cell = CellType::Slc;
       else if (a.t == "mlc") a.g.cell = CellType::Mlc;
       else if (a.t == "tlc") a.g.cell = CellType::Tlc;
       else {
         a.error = At(a.e.line) + "cell wants slc, mlc or tlc";
         return false;
       }
       return true;
     },
     "geometry"},
    {"dram_mb", "number", "1..16384, a power of two",
     [](SlotKeyArgs& a) {
       if (!SetRanged(a.e, a.g.dramMB, 1, 16384, a.error)) return false;
       if ((a.g.dramMB & (a.g.dramMB - 1)) != 0) {
         a.error = At(a.e.line) + "dram_mb wants a power of two";
         return false;
       }
       return true;
     },
     "geometry"},
    {"ce_map", "hex", "64 bits",
     [](SlotKeyArgs& a) {
       if (!ToHex(a.v, a.g.ceBitmap)) {
         a.error = At(a.e.line) + "ce_map wants a hexadecimal bitmap";
         return false;
       }
       return true;
     },
     "CE-present bitmap (hexadecimal)"},
    {"capacity_gb", "number", "1..1048576",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.g.capacityGB, 1, 1u << 20, a.error); }, "geometry"},
    {"flash_id", "bytes", "7 hexadecimal bytes",
     [](SlotKeyArgs& a) {
       if (!ToFlashId(a.v, a.g.flashId)) {
         a.error = At(a.e.line) + "flash_id wants seven hexadecimal bytes";
         return false;
       }
       return true;
     },
     "seven hexadecimal bytes"},
    {"flash_id.N", "bytes", "N 0..63, 7 hexadecimal bytes",
     [](SlotKeyArgs& a) {
       uint64_t pos = 0;
       FlashId id{};
       if (!ToUint(a.key.substr(9), pos) || pos > 63) {
         a.error = At(a.e.line) + "flash_id.N wants a position 0 to 63";
         return false;
       }
       if (!ToFlashId(a.v, id)) {
         a.error = At(a.e.line) + "flash_id.N wants seven hexadecimal bytes";
         return false;
       }
       a.g.idOverrides[static_cast<int>(pos)] = id;
       return true;
     },
     "seven hexadecimal bytes"},
    {"error_id", "hex", "0..FFFF",
     [](SlotKeyArgs& a) {
       if (!ToHex(a.v, a.n) || a.n > 0xFFFF) {
         a.error = At(a.e.line) + "error_id wants 16 bits in hexadecimal";
         return false;
       }
       a.d.errorId = static_cast<uint16_t>(a.n);
       return true;
     },
     "system information start-up error (hexadecimal)"},
    {"error_info", "hex", "0..FFFFFFFF",
     [](SlotKeyArgs& a) {
       if (!ToHex(a.v, a.n) || a.n > 0xFFFFFFFFull) {
         a.error = At(a.e.line) + "error_info wants 32 bits in hexadecimal";
         return false;
       }
       a.d.errorInfo = static_cast<uint32_t>(a.n);
       return true;
     },
     "system information start-up error (hexadecimal)"},
    {"absent_id", "choice", "00, ff, blanks",
     [](SlotKeyArgs& a) {
       if (a.t == "00" || a.t == "zeros") a.g.absentIdFill = 0x00;
       else if (a.t == "ff") a.g.absentIdFill = 0xFF;
       else if (a.t == "20" || a.t == "blanks") a.g.absentIdFill = 0x20;
       else {
         a.error = At(a.e.line) + "absent_id wants 00, ff or blanks";
         return false;
       }
       return true;
     },
     "00, ff or blanks: the ID bytes of an absent position"},
    {"sysinfo.N", "hex", "N 0..511, one byte",
     [](SlotKeyArgs& a) {
       uint64_t offset = 0;
       if (!ToUint(a.key.substr(8), offset) || offset >= kRecordBytes) {
         a.error = At(a.e.line) + "sysinfo.N wants an offset 0 to 511";
         return false;
       }
       if (!ToHex(a.v, a.n) || a.n > 0xFF) {
         a.error = At(a.e.line) + "sysinfo.N wants one byte in hexadecimal";
         return false;
       }
       a.d.sysInfoBytes[static_cast<int>(offset)] = static_cast<uint8_t>(a.n);
       return true;
     },
     "system information byte N (0-511), hexadecimal"},
    {"flash_not_supported", "yes/no", "",
     [](SlotKeyArgs& a) {
       if (!a.needBool()) return false;
       a.d.flashNotSupported = a.flag;
       return true;
     },
     "yes / no"},
    {"dash_version", "text", "2 characters",
     [](SlotKeyArgs& a) {
       if (a.v.size() != 2) {
         a.error = At(a.e.line) + "dash_version wants two characters";
         return false;
       }
       a.d.dashVersion = a.v;
       return true;
     },
     "two characters"},
    {"sdll_window", "numbers", "4 numbers 0..511",
     [](SlotKeyArgs& a) {
       std::istringstream in(a.v);
       uint64_t w[4] = {};
       std::string word, extra;
       for (uint64_t& x : w) {
         if (!(in >> word) || !ToUint(word, x) || x > 511) {
           return a.wrong("read minimum, read maximum, write minimum and write maximum (0 to 511)");
         }
       }
       if (in >> extra) return a.wrong("read minimum, read maximum, write minimum and write maximum (0 to 511)");
       a.d.timing.readMin = static_cast<uint16_t>(w[0]);
       a.d.timing.readMax = static_cast<uint16_t>(w[1]);
       a.d.timing.writeMin = static_cast<uint16_t>(w[2]);
       a.d.timing.writeMax = static_cast<uint16_t>(w[3]);
       return true;
     },
     "timing scan: read min, read max, write min, write max at the best duty (`sdll_best_duty`, 0-15)"},
    {"sdll_best_duty", "number", "0..15",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.d.timing.bestDuty, 0, 15, a.error); },
     "timing scan: read min, read max, write min, write max at the best duty (`sdll_best_duty`, 0-15)"},
    {"sdll_lost_edge", "list", "none, or <duty>/<channel>/<bank>[/<die>][:<edge>]",
     [](SlotKeyArgs& a) {
       a.d.timing.lostEdges.clear();
       if (a.t == "none") return true;
       const char* wants =
           "none or a list of <duty>/<channel>/<bank>[/<die>][:<edge>] (duty 0-15, channel 0-1, bank 0-7, die 0-7; "
           "edge rmin, rmax, wmin or wmax)";
       if (!ListItems(a.t, a.items)) return a.wrong(wants);
       static const char* const kEdgeNames[kTimingEdges] = {"rmin", "rmax", "wmin", "wmax"};
       for (const std::string& item : a.items) {
         const size_t colon = item.find(':');
         int edge = 0;
         if (colon != std::string::npos) {
           const std::string name = Trim(item.substr(colon + 1));
           edge = -1;
           for (int e = 0; e < kTimingEdges; ++e) {
             if (name == kEdgeNames[e]) edge = e;
           }
           if (edge < 0) return a.wrong(wants);
         }
         const std::string place = Trim(item.substr(0, colon));
         uint64_t v[4] = {};
         const bool withDie = std::count(place.begin(), place.end(), '/') == 3;
         if (!SlashNumbers(place, v, withDie ? 4 : 3) || v[0] > 15 || v[1] > 1 || v[2] > 7 || v[3] > 7) {
           return a.wrong(wants);
         }
         a.d.timing.lostEdges.insert({static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                                      withDie ? static_cast<int>(v[3]) : kEveryDie, edge});
       }
       return true;
     },
     "timing scan: none or a list of `<duty>/<channel>/<bank>[/<die>][:<edge>]` whose edge (rmin, the default, rmax, wmin, wmax) is not found (AA AA), on every die unless one is named"},
    {"sdll_narrow", "list", "none, or <channel>/<bank>[/<die>]:<amount>",
     [](SlotKeyArgs& a) {
       a.d.timing.narrowed.clear();
       if (a.t == "none") return true;
       const char* wants = "none or a list of <channel>/<bank>[/<die>]:<amount> (channel 0-1, bank 0-7, die 0-7, amount 0-511)";
       if (!ListItems(a.t, a.items)) return a.wrong(wants);
       for (const std::string& item : a.items) {
         const size_t colon = item.find(':');
         uint64_t amount = 0;
         if (colon == std::string::npos || !ToUint(Trim(item.substr(colon + 1)), amount) || amount > 511) {
           return a.wrong(wants);
         }
         const std::string place = Trim(item.substr(0, colon));
         uint64_t v[3] = {};
         const bool withDie = std::count(place.begin(), place.end(), '/') == 2;
         if (!SlashNumbers(place, v, withDie ? 3 : 2) || v[0] > 1 || v[1] > 7 || v[2] > 7) return a.wrong(wants);
         a.d.timing.narrowed[{static_cast<int>(v[0]), static_cast<int>(v[1]), withDie ? static_cast<int>(v[2]) : kEveryDie}] =
             static_cast<uint16_t>(amount);
       }
       return true;
     },
     "timing scan: the read and write maxima of these banks (or one die of them) lie <amount> lower at every duty"},
    {"sdll_duty_step", "numbers", "2 numbers 0..511",
     [](SlotKeyArgs& a) {
       std::istringstream in(a.v);
       uint64_t read = 0;
       uint64_t write = 0;
       std::string r;
       std::string w;
       std::string extra;
       if (!(in >> r >> w) || (in >> extra) || !ToUint(r, read) || !ToUint(w, write) || read > 511 || write > 511) {
         return a.wrong("two numbers 0-511: how much lower the read and the write maximum lie per duty step away from the best");
       }
       a.d.timing.readDutyStep = static_cast<uint16_t>(read);
       a.d.timing.writeDutyStep = static_cast<uint16_t>(write);
       return true;
     },
     "timing scan: how much lower the read and the write maximum lie per step of duty value away from the best (default 4 0)"},
    {"burnin", "choice", "none, finished, running, run",
     [](SlotKeyArgs& a) {
       if (a.t != "none" && a.t != "finished" && a.t != "running" && a.t != "run")
         return a.wrong("none, finished, running or run");
       a.build.burnIn = a.t;
       return true;
     },
     "burn-in: none; finished or running (the logs of the plan are on the drive, with both marks or the start mark only); run (the drive runs its burn-in for `burnin_ms` at a start with power on the burn-in firmware, once each time that firmware is programmed); the plan: `burnin_ms` flash time, `burnin_result` info record result code, `burnin_dram` pass, fail or none, `burnin_bad` `<ce>/<channel>/<plane>/<type>` items, `burnin_stl` `<ce>/<channel>/<type>/<kind>` items"},
    {"burnin_ms", "number", "1000..86400000",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.d.burnInRun.plan.flashMs, 1000, 86'400'000, a.error); }, "burn-in: none; finished or running (the logs of the plan are on the drive, with both marks or the start mark only); run (the drive runs its burn-in for `burnin_ms` at a start with power on the burn-in firmware, once each time that firmware is programmed); the plan: `burnin_ms` flash time, `burnin_result` info record result code, `burnin_dram` pass, fail or none, `burnin_bad` `<ce>/<channel>/<plane>/<type>` items, `burnin_stl` `<ce>/<channel>/<type>/<kind>` items"},
    {"burnin_result", "number", "0..255",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.d.burnInRun.plan.result, 0, 255, a.error); }, "burn-in: none; finished or running (the logs of the plan are on the drive, with both marks or the start mark only); run (the drive runs its burn-in for `burnin_ms` at a start with power on the burn-in firmware, once each time that firmware is programmed); the plan: `burnin_ms` flash time, `burnin_result` info record result code, `burnin_dram` pass, fail or none, `burnin_bad` `<ce>/<channel>/<plane>/<type>` items, `burnin_stl` `<ce>/<channel>/<type>/<kind>` items"},
    {"burnin_dram", "choice", "pass, fail, none",
     [](SlotKeyArgs& a) {
       if (a.t != "pass" && a.t != "fail" && a.t != "none") return a.wrong("pass, fail or none");
       a.d.burnInRun.plan.dramTested = a.t != "none";
       a.d.burnInRun.plan.dramPassed = a.t == "pass";
       return true;
     },
     "burn-in: none; finished or running (the logs of the plan are on the drive, with both marks or the start mark only); run (the drive runs its burn-in for `burnin_ms` at a start with power on the burn-in firmware, once each time that firmware is programmed); the plan: `burnin_ms` flash time, `burnin_result` info record result code, `burnin_dram` pass, fail or none, `burnin_bad` `<ce>/<channel>/<plane>/<type>` items, `burnin_stl` `<ce>/<channel>/<type>/<kind>` items"},
    {"burnin_bad", "list", "none, or <ce>/<channel>/<plane>/<type>",
     [](SlotKeyArgs& a) {
       auto& list = a.d.burnInRun.plan.badBlocks;
       list.clear();
       if (a.t == "none") return true;
       const char* wants = "none or a list of <ce>/<channel>/<plane>/<type> (ce 0-31, channel 0-3, plane 0-3, type 1-8)";
       if (!ListItems(a.v, a.items)) return a.wrong(wants);
       for (const std::string& item : a.items) {
         uint64_t v[4] = {};
         if (!SlashNumbers(item, v, 4) || v[0] > 31 || v[1] > 3 || v[2] > 3 || v[3] < 1 || v[3] > 8) return a.wrong(wants);
         BurnInBadBlock b;
         b.ce = static_cast<int>(v[0]);
         b.channel = static_cast<int>(v[1]);
         b.plane = static_cast<int>(v[2]);
         b.type = static_cast<int>(v[3]);
         b.block = static_cast<uint16_t>(0x100 + list.size());
         list.push_back(b);
       }
       return true;
     },
     "burn-in: none; finished or running (the logs of the plan are on the drive, with both marks or the start mark only); run (the drive runs its burn-in for `burnin_ms` at a start with power on the burn-in firmware, once each time that firmware is programmed); the plan: `burnin_ms` flash time, `burnin_result` info record result code, `burnin_dram` pass, fail or none, `burnin_bad` `<ce>/<channel>/<plane>/<type>` items, `burnin_stl` `<ce>/<channel>/<type>/<kind>` items"},
    {"burnin_stl", "list", "none, or <ce>/<channel>/<type>/<kind>",
     [](SlotKeyArgs& a) {
       auto& list = a.d.burnInRun.plan.stl;
       list.clear();
       if (a.t == "none") return true;
       const char* wants = "none or a list of <ce>/<channel>/<type>/<kind> (kind 27, 28 or 29)";
       if (!ListItems(a.v, a.items)) return a.wrong(wants);
       for (const std::string& item : a.items) {
         uint64_t v[4] = {};
         if (!SlashNumbers(item, v, 4) || v[0] > 255 || v[1] > 255 || v[2] > 255 || v[3] < 27 || v[3] > 29)
           return a.wrong(wants);
         BurnInStlRecord r;
         r.ce = static_cast<int>(v[0]);
         r.channel = static_cast<int>(v[1]);
         r.type = static_cast<int>(v[2]);
         r.kind = static_cast<int>(v[3]);
         list.push_back(r);
       }
       return true;
     },
     "burn-in: none; finished or running (the logs of the plan are on the drive, with both marks or the start mark only); run (the drive runs its burn-in for `burnin_ms` at a start with power on the burn-in firmware, once each time that firmware is programmed); the plan: `burnin_ms` flash time, `burnin_result` info record result code, `burnin_dram` pass, fail or none, `burnin_bad` `<ce>/<channel>/<plane>/<type>` items, `burnin_stl` `<ce>/<channel>/<type>/<kind>` items"},
    {"bad_blocks", "text", "none, seed:<per mille>, list:<item>,...",
     [](SlotKeyArgs& a) {
       a.build.badBlocks = a.v;
       a.build.badBlocksLine = a.e.line;
       return true;
     },
     "factory bad blocks: none, seed:<per mille> (drawn, never stored), list:<item>,... (BadBlockPlan.h)"},
    {"later_bad_blocks", "text", "as bad_blocks",
     [](SlotKeyArgs& a) {
       a.build.laterBadBlocks = a.v;
       a.build.laterBadBlocksLine = a.e.line;
       return true;
     },
     "later bad blocks (0x30), burn-in bad blocks (0x40), in the form of `bad_blocks`"},
    {"rdt_bad_blocks", "text", "as bad_blocks",
     [](SlotKeyArgs& a) {
       a.build.rdtBadBlocks = a.v;
       a.build.rdtBadBlocksLine = a.e.line;
       return true;
     },
     "later bad blocks (0x30), burn-in bad blocks (0x40), in the form of `bad_blocks`"},
    {"rdt_ce_map", "hex", "16 bits",
     [](SlotKeyArgs& a) {
       if (!ToHex(a.v, a.n) || a.n > 0xFFFF) return a.wrong("a 16-bit CE map in hexadecimal");
       a.d.bbt.rdtCeMap = static_cast<uint16_t>(a.n);
       a.d.bbt.rdtDynamicCe = true;
       return true;
     },
     "the burn-in record's CE map (hexadecimal), with its dynamic-CE bit set"},
    {"state_fault", "text", "a named drive fault",
     [](SlotKeyArgs& a) {
       const std::string name = Lower(a.v);
       std::string known;
       for (const char* fault : kStateFaults) {
         if (name == fault) {
           a.d.stateFaults.insert(name);
           return true;
         }
         known += known.empty() ? fault : std::string(", ") + fault;
       }
       return a.wrong("one of " + known + ", got \"" + a.v + "\"");
     },
     "a named drive fault"},
    {"fault", "rule", "a fault rule",
     [](SlotKeyArgs& a) {
       FaultRule rule;
       std::string why;
       if (!ParseFaultRule(a.v, rule, why)) {
         a.error = At(a.e.line) + why;
         return false;
       }
       a.s.faults.push_back(rule);
       return true;
     },
     "a fault rule (below)"},
    {"preformat_ms", "number", "0..3600000",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.f.preformat.busyMs, 0, 3'600'000, a.error); },
     "preformat busy time, the card state it ends in (hexadecimal)"},
    {"preformat_status", "hex", "0..FF",
     [](SlotKeyArgs& a) {
       return a.cardState(a.f.preformat.finalStatus, "the card state it ends in (hexadecimal: 50, 51, 00, ff)");
     },
     "preformat busy time, the card state it ends in (hexadecimal)"},
    {"preformat_error", "bytes", "1..4 hexadecimal bytes",
     [](SlotKeyArgs& a) {
       if (!ToHexBytes(a.v, 1, 4, a.bytes)) {
         return a.wrong("the error case, then optionally the failing CE, CE index and unit index (hexadecimal bytes)");
       }
       a.bytes.resize(4, 0);
       a.f.preformat.errorCase = a.bytes[0];
       a.f.preformat.failingCe = a.bytes[1];
       a.f.preformat.ceIndex = a.bytes[2];
       a.f.preformat.unitIndex = a.bytes[3];
       return true;
     },
     "error case, then optionally failing CE, CE index and unit index (hexadecimal bytes)"},
    {"smart_status", "text", "normal, exceeded, or 2 hexadecimal bytes",
     [](SlotKeyArgs& a) {
       if (a.t == "normal") {
         a.f.smartStatusMid = 0x4F;
         a.f.smartStatusHigh = 0xC2;
         return true;
       }
       if (a.t == "exceeded") {
         a.f.smartStatusMid = 0xF4;
         a.f.smartStatusHigh = 0x2C;
         return true;
       }
       if (!ToHexBytes(a.v, 2, 2, a.bytes))
         return a.wrong("normal, exceeded or the LBA mid and high bytes (\"F4 C2\")");
       a.f.smartStatusMid = a.bytes[0];
       a.f.smartStatusHigh = a.bytes[1];
       return true;
     },
     "normal (4F C2), exceeded (F4 2C), or the LBA mid and high bytes RETURN STATUS answers (\"F4 C2\")"},
    {"temperature", "number", "none or 0..255",
     [](SlotKeyArgs& a) {
       if (a.t == "none") {
         a.f.smartTemperatureEntry = false;
         return true;
       }
       a.f.smartTemperatureEntry = true;
       return SetRanged(a.e, a.d.temperatureC, 0, 255, a.error);
     },
     "SMART temperature, degree C; none: the SMART pages carry no temperature entry"},
    {"thermal_sensor", "number", "none or 0..2",
     [](SlotKeyArgs& a) {
       if (a.t == "none") {
         a.f.thermalSensorIndex = -1;
         return true;
       }
       if (!ToUint(a.v, a.n) || a.n > 2) return a.wrong("none or the position 0, 1 or 2 where a sensor answers");
       a.f.thermalSensorIndex = static_cast<int>(a.n);
       return true;
     },
     "none, or the position 0-2 where a sensor answers 31/52"},
    {"security", "list", "none, or enabled, locked, frozen, expired",
     [](SlotKeyArgs& a) {
       uint16_t word = a.d.securityWord & 0x0001;  // supported stays as it is
       if (a.t != "none") {
         if (!ListItems(a.t, a.items)) return a.wrong("none or a list of enabled, locked, frozen, expired");
         for (const std::string& item : a.items) {
           if (item == "enabled") word |= 1u << 1;
           else if (item == "locked") word |= 1u << 2;
           else if (item == "frozen") word |= 1u << 3;
           else if (item == "expired") word |= 1u << 4;
           else return a.wrong("none or a list of enabled, locked, frozen, expired");
         }
       }
       a.d.securityWord = word;
       return true;
     },
     "none, or a list of enabled, locked, frozen, expired (bits of word 128; supported is kept)"},
    {"security_refreeze", "yes/no", "",
     [](SlotKeyArgs& a) {
       if (!ToBool(a.v, a.flag)) return a.wrong("yes or no");
       a.f.refreezeAfterUnlock = a.flag;
       return true;
     },
     "yes / no: the vendor unlock leaves the drive frozen"},
    {"security_erase_ms", "number", "0..86400000",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.f.securityEraseMs, 0, 86'400'000, a.error); },
     "ERASE UNIT busy time, the card state it ends in (hexadecimal), IDENTIFY word 89"},
    {"security_erase_status", "hex", "0..FF",
     [](SlotKeyArgs& a) {
       return a.cardState(a.f.securityEraseStatus, "the card state it ends in (hexadecimal: 50, 51, 00, ff)");
     },
     "ERASE UNIT busy time, the card state it ends in (hexadecimal), IDENTIFY word 89"},
    {"security_erase_time", "number", "0..65535",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.d.securityEraseTime, 0, 0xFFFF, a.error); },
     "ERASE UNIT busy time, the card state it ends in (hexadecimal), IDENTIFY word 89"},
    {"corrupt_lba", "list", "none, or <lba> or <lba>:<byte>",
     [](SlotKeyArgs& a) {
       a.f.corruptReads.clear();
       if (a.t == "none") return true;
       if (!ListItems(a.v, a.items)) return a.wrong("none or a list of <lba> or <lba>:<byte>");
       for (const std::string& item : a.items) {
         const size_t colon = item.find(':');
         uint64_t lba = 0, byte = 0;
         if (!ToUint(Trim(item.substr(0, colon)), lba) ||
             (colon != std::string::npos && (!ToUint(Trim(item.substr(colon + 1)), byte) || byte > 511))) {
           return a.wrong("none or a list of <lba> or <lba>:<byte> (byte 0 to 511), got \"" + item + "\"");
         }
         a.f.corruptReads[lba] = static_cast<uint32_t>(byte);
       }
       a.build.corruptLbaLine = a.e.line;
       return true;
     },
     "none, or a list of `<lba>` or `<lba>:<byte>`: that byte of the sector reads inverted"},
    {"dram_flip", "list", "none, or DRAM offsets",
     [](SlotKeyArgs& a) {
       a.f.dramFlips.clear();
       if (a.t == "none") return true;
       if (!ListItems(a.v, a.items)) return a.wrong("none or a list of DRAM offsets");
       for (const std::string& item : a.items) {
         if (!ToUint(item, a.n)) return a.wrong("none or a list of DRAM offsets, got \"" + item + "\"");
         a.f.dramFlips.insert(a.n);
       }
       a.build.dramFlipLine = a.e.line;
       return true;
     },
     "none, or a list of DRAM offsets whose bit 4 reads inverted (boot-code DRAM window)"},
    {"fuses_cut", "list", "none, or uart, jtag, aes",
     [](SlotKeyArgs& a) {
       EFuseBank& f = a.d.efuse;
       f.uartDisabled = f.jtagDisabled = f.aesDisabled = false;
       if (a.t == "none") return true;
       if (!ListItems(a.t, a.items)) return a.wrong("none or a list of uart, jtag, aes");
       for (const std::string& item : a.items) {
         if (item == "uart") f.uartDisabled = true;
         else if (item == "jtag") f.jtagDisabled = true;
         else if (item == "aes") f.aesDisabled = true;
         else return a.wrong("none or a list of uart, jtag, aes, got \"" + item + "\"");
       }
       return true;
     },
     "the fuses already blown"},
    {"trim_good_die", "yes/no", "",
     [](SlotKeyArgs& a) {
       if (!a.needBool()) return false;
       a.d.efuse.trimGoodDie = a.flag;
       return true;
     },
     "the trim-good-die fuse"},
    {"die_id", "hex bytes", "7 bytes",
     [](SlotKeyArgs& a) {
       const char* wants = "seven hexadecimal bytes: Y (to 3F), X (to 7F), wafer (to 1F), lot IDs 4, 3, 2, 1 (to 3F)";
       if (!ToHexBytes(a.v, 7, 7, a.bytes)) return a.wrong(wants);
       const uint8_t limits[7] = {0x3F, 0x7F, 0x1F, 0x3F, 0x3F, 0x3F, 0x3F};
       for (int i = 0; i < 7; ++i) {
         if (a.bytes[i] > limits[i]) return a.wrong(wants);
       }
       a.d.efuse.die = efuse::DieIdentity{a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3],
                                          a.bytes[4], a.bytes[5], a.bytes[6]};
       return true;
     },
     "the die identity fuses"},
    {"ic_version", "number", "0..3", [](SlotKeyArgs& a) { return SetRanged(a.e, a.d.efuse.icVersion, 0, 3, a.error); },
     "the IC version fuses"},
    {"ctl_version", "hex", "0..FF",
     [](SlotKeyArgs& a) { return a.cardState(a.d.efuse.ctlVersion, "the controller version (hexadecimal byte)"); },
     "the controller version register"},
    {"erase_ms", "number", "0..86400000",
     [](SlotKeyArgs& a) {
       uint32_t ms = 0;
       if (!SetRanged(a.e, ms, 0, 86'400'000, a.error)) return false;
       a.f.erase.eraseMs = ms;
       return true;
     },
     "erase-all busy time of an erase type, of a table build, fixed instead of from the geometry"},
    {"bbt_build_ms", "number", "0..86400000",
     [](SlotKeyArgs& a) {
       uint32_t ms = 0;
       if (!SetRanged(a.e, ms, 0, 86'400'000, a.error)) return false;
       a.f.erase.buildMs = ms;
       return true;
     },
     "erase-all busy time of an erase type, of a table build, fixed instead of from the geometry"},
    {"block_erase_us", "number", "0..1000000",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.f.erase.times.blockEraseUs, 0, 1'000'000, a.error); },
     "erase-all from the geometry: time to erase one block, to read one block's factory mark"},
    {"block_scan_us", "number", "0..1000000",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.f.erase.times.blockScanUs, 0, 1'000'000, a.error); },
     "erase-all from the geometry: time to erase one block, to read one block's factory mark"},
    {"ce_interleave", "number", "1..64",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.f.erase.times.ceInterleave, 1, 64, a.error); },
     "erase-all from the geometry: dies of one channel erasing at once"},
    {"erase_outcome", "text", "ok, result, 51, 00, ff, never, refused",
     [](SlotKeyArgs& a) {
       static const std::pair<const char*, EraseOutcome> kNames[] = {
           {"ok", EraseOutcome::Ok},          {"result", EraseOutcome::ResultNotZero},
           {"51", EraseOutcome::Failed51},    {"00", EraseOutcome::NoAnswer},
           {"ff", EraseOutcome::AllOnes},     {"never", EraseOutcome::Never},
           {"refused", EraseOutcome::Refused}};
       for (const auto& [name, outcome] : kNames) {
         if (a.t == name) {
           a.f.erase.outcome = outcome;
           return true;
         }
       }
       return a.wrong("ok, result, 51, 00, ff, never or refused");
     },
     "how the erase-all command ends"},
    {"erase_fail_dies", "list", "none, or <ce>/<die>",
     [](SlotKeyArgs& a) {
       auto& dies = a.f.erase.faults.failingDies;
       dies.clear();
       a.build.eraseFailDiesLine = a.e.line;
       if (a.t == "none") return true;
       const char* wants = "none or a list of <ce>/<die> (CE position 0-63, die 0-7)";
       if (!ListItems(a.v, a.items)) return a.wrong(wants);
       for (const std::string& item : a.items) {
         uint64_t v[2] = {};
         if (!SlashNumbers(item, v, 2) || v[0] > 63 || v[1] > 7) return a.wrong(wants);
         dies.insert((v[0] << 32) | v[1]);
       }
       return true;
     },
     "dies whose every erase fails (the erase ends 51)"},
    {"erase_fail_blocks", "text", "as bad_blocks",
     [](SlotKeyArgs& a) {
       a.build.eraseFailBlocks = a.v;
       a.build.eraseFailBlocksLine = a.e.line;
       return true;
     },
     "blocks that fail their first erase and grow bad (0x34), in the form of `bad_blocks`"},
    {"erase_fail_ppm", "number", "0..1000000",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.f.erase.faults.eraseFailPpm, 0, 1'000'000, a.error); },
     "chance per million that a good block fails an erase (grown bad 0x34), the program check of a table build (0x32)"},
    {"program_fail_ppm", "number", "0..1000000",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.f.erase.faults.programFailPpm, 0, 1'000'000, a.error); },
     "chance per million that a good block fails an erase (grown bad 0x34), the program check of a table build (0x32)"},
    {"erase_outcome_times", "number", "0..1000",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.f.erase.outcomeTimes, 0, 1000, a.error); },
     "the first this many erases end with erase_outcome, the later ones well (0: every one)"},
    {"efuse_cut_fails", "number", "0..100",
     [](SlotKeyArgs& a) { return SetRanged(a.e, a.d.efuse.cutFailures, 0, 100, a.error); },
     "how many fuse-cut commands fail before the cuts succeed"},
};

// The row of a key (lower case); "name.N" rows take "name." and a number behind it.
template <typename Args, size_t N>
const KeyRow<Args>* FindKey(const KeyRow<Args> (&rows)[N], const std::string& key) {
  for (const KeyRow<Args>& row : rows) {
    const std::string name = row.key;
    if (name.size() > 2 && name.compare(name.size() - 2, 2, ".N") == 0) {
      if (key.rfind(name.substr(0, name.size() - 1), 0) == 0) return &row;
    } else if (key == name) {
      return &row;
    }
  }
  return nullptr;
}

bool ApplySlotKey(SlotBuild& build, const Entry& e, std::string& error) {
  SlotSpec& s = build.spec;
  SlotKeyArgs args{build, s, s.board, s.drive, s.drive.geometry, s.drive.features, e, Lower(e.key), e.value,
                   Lower(e.value), error};
  if (const KeyRow<SlotKeyArgs>* row = FindKey(kSlotKeys, args.key)) return row->set(args);
  error = At(e.line) + "unknown key \"" + e.key + "\"";
  return false;
}

bool ApplyLineKey(Scenario& sc, const Entry& e, std::string& error) {
  LineKeyArgs args{sc, e, error};
  if (const KeyRow<LineKeyArgs>* row = FindKey(kLineKeys, Lower(e.key))) return row->set(args);
  error = At(e.line) + "unknown key \"" + e.key + "\" in [line]";
  return false;
}

// The three bad-block keys (BadBlockPlan.h): factory marks into factoryBadBlocks
// (their causes into the table's extra marks), later and burn-in marks into the
// table's extra marks. Each key draws from its own generator of the line's seed.
bool BuildBadBlocks(SlotBuild& build, uint64_t seed, std::string& error) {
  DriveState& d = build.spec.drive;
  const uint64_t slotSeed = seed * 1000003u + static_cast<uint64_t>(build.spec.number);
  struct Key {
    const char* name;
    const std::string& text;
    int line;
    uint8_t mark;
    uint64_t salt;
  } keys[] = {
      {"bad_blocks", build.badBlocks, build.badBlocksLine, 0x80, 0},
      {"later_bad_blocks", build.laterBadBlocks, build.laterBadBlocksLine, 0x30, 0x9E3779B97F4A7C15ull},
      {"rdt_bad_blocks", build.rdtBadBlocks, build.rdtBadBlocksLine, 0x40, 0xC2B2AE3D27D4EB4Full},
  };
  d.factoryBadBlocks.Clear();
  d.bbt.marks.clear();
  for (const Key& k : keys) {
    const std::string text = Lower(Trim(k.text));
    if (k.mark == 0x80 && text.rfind("seed:", 0) == 0) {
      // Drawn factory marks are a function of the seed, never stored (FactoryBadBlocks.h).
      double permille = 0;
      if (!ToDouble(text.substr(5), permille) || permille < 0 || permille > 1000) {
        error = At(k.line) + "bad_blocks seed:<per mille> wants 0 to 1000";
        return false;
      }
      d.factoryBadBlocks.SetDraw(slotSeed, permille);
      continue;
    }
    std::map<uint64_t, uint8_t> blocks;
    std::string why;
    if (!ParseBadBlockSpec(text, d.geometry, slotSeed ^ k.salt, blocks, why)) {
      error = At(k.line) + k.name + " " + why;
      return false;
    }
    for (const auto& [block, cause] : blocks) {
      if (k.mark == 0x80) {
        d.factoryBadBlocks.Add(static_cast<int>(block >> 32), static_cast<uint32_t>(block));
        if (cause != 0) d.bbt.marks[block] |= cause;
      } else {
        d.bbt.marks[block] |= static_cast<uint8_t>(k.mark | cause);
      }
    }
  }
  // Flash that fails under the erase-all command (FlashFaults.h).
  FlashFaultPlan& faults = d.features.erase.faults;
  faults.seed = slotSeed ^ 0xA0761D6478BD642Full;
  faults.eraseFailBlocks.clear();
  std::string why;
  if (!ParseBadBlockSpec(Lower(Trim(build.eraseFailBlocks)), d.geometry, faults.seed, faults.eraseFailBlocks, why)) {
    error = At(build.eraseFailBlocksLine) + "erase_fail_blocks " + why;
    return false;
  }
  const uint64_t present = d.geometry.PresentBitmap();
  for (uint64_t key : faults.failingDies) {
    const uint64_t ce = key >> 32;
    const uint64_t die = key & 0xFFFFFFFFu;
    if (((present >> ce) & 1) == 0 || die >= d.geometry.diesPerCe) {
      error = At(build.eraseFailDiesLine) + "erase_fail_dies " + std::to_string(ce) + "/" + std::to_string(die) +
              ": the drive has no such die (CE positions present and dies per CE)";
      return false;
    }
  }
  return true;
}

SlotBuild DefaultSlot(const Scenario& sc, int number) {
  SlotBuild build;
  SlotSpec& s = build.spec;
  s.number = number;
  s.kind = sc.mode == LineMode::U2A ? SlotKind::Bridge : SlotKind::Board;
  SetSlotDigits(s.board, number);
  char serial[32];
  std::snprintf(serial, sizeof serial, "QX%06llu%04d",
                static_cast<unsigned long long>(sc.seed % 1000000ull), number);
  s.drive.serial = serial;
  return build;
}

// Scales a duration by the scenario's time factor; false when the result does not
// fit the 32-bit millisecond field (it would wrap to a wrong, short time).
bool ScaleDuration(uint32_t& ms, double factor) {
  const double scaled = std::round(static_cast<double>(ms) * factor);
  if (scaled > static_cast<double>(UINT32_MAX)) return false;
  ms = static_cast<uint32_t>(scaled);
  return true;
}

}  // namespace

namespace {

// The flash of a slot's drive holds the image its scenario names.
bool BuildFlashImage(SlotBuild& build, const std::string& folder, std::string& error) {
  const std::string& text = build.flashImage;
  if (text.empty() || Lower(text) == "none") return true;
  DriveState& d = build.spec.drive;
  std::vector<uint8_t> image;
  std::string why;
  if (Lower(text) == "builtin") {
    image = BuiltInImage(d);
  } else {
    std::filesystem::path file(text);
    if (file.is_relative() && !folder.empty()) file = std::filesystem::path(folder) / file;
    if (!ReadImageFile(file.string(), image, why)) {
      error = At(build.flashImageLine) + "flash_image " + why;
      return false;
    }
  }
  if (!PutImageInFlash(d, image, why)) {
    error = At(build.flashImageLine) + "flash_image " + text + " " + why;
    return false;
  }
  return true;
}

}  // namespace

bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error, const std::string& folder) {
  Scenario sc;
  std::vector<Section> sections;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      if (line.back() != ']') { error = At(lineNo) + "section header without ']'"; return false; }
      Section section;
      section.line = lineNo;
      section.name = Lower(Trim(line.substr(1, line.size() - 2)));
      if (section.name == "slot" || section.name.rfind("slot ", 0) == 0) {
        std::string range = Trim(section.name.substr(4));
        size_t dash = range.find('-');
        uint64_t a = 0, b = 0;
        bool ok = dash == std::string::npos
                      ? ToUint(range, a) && (b = a, true)
                      : ToUint(Trim(range.substr(0, dash)), a) && ToUint(Trim(range.substr(dash + 1)), b);
        if (!ok || a < 1 || b < a || b > static_cast<uint64_t>(kMaxSlots)) {
          error = At(lineNo) + "slot section wants [slot N] or [slot N-M] within 1 to " +
                  std::to_string(kMaxSlots);
          return false;
        }
        section.first = static_cast<int>(a);
        section.last = static_cast<int>(b);
        section.name = "slot";
      } else if (section.name != "line" && section.name != "defaults") {
        error = At(lineNo) + "unknown section [" + section.name + "]";
        return false;
      }
      sections.push_back(std::move(section));
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) { error = At(lineNo) + "expected key = value"; return false; }
    if (sections.empty()) { error = At(lineNo) + "key outside a section"; return false; }
    Entry entry{Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), lineNo};
    // A trailing comment after the value: " ; ..." or " # ...".
    for (const char* mark : {" ;", " #", "\t;", "\t#"}) {
      size_t c = entry.value.find(mark);
      if (c != std::string::npos) entry.value = Trim(entry.value.substr(0, c));
    }
    if (entry.key.empty()) { error = At(lineNo) + "empty key"; return false; }
    sections.back().entries.push_back(std::move(entry));
  }

  for (const auto& section : sections) {
    if (section.name != "line") continue;
    for (const auto& e : section.entries) {
      if (!ApplyLineKey(sc, e, error)) return false;
    }
  }
  for (const auto& section : sections) {
    if (section.name == "slot" && section.first > sc.slotCount) {
      error = At(section.line) + "slot " + std::to_string(section.first) + " is beyond the line's " +
              std::to_string(sc.slotCount) + " slots";
      return false;
    }
  }

  for (int n = 1; n <= sc.slotCount; ++n) {
    SlotBuild build = DefaultSlot(sc, n);
    for (const auto& section : sections) {
      bool applies = section.name == "defaults" ||
                     (section.name == "slot" && n >= section.first && n <= section.last);
      if (!applies) continue;
      for (const auto& e : section.entries) {
        if (!ApplySlotKey(build, e, error)) return false;
      }
    }
    SlotSpec& s = build.spec;
    DriveState& d = s.drive;
    if (!build.digitsGiven) SetSlotDigits(s.board, n);
    if (!BuildBadBlocks(build, sc.seed, error)) return false;
    if (!BuildFlashImage(build, folder, error)) return false;
    d.registers = DefaultRegisters();
    if (build.infoBlock && (d.code == CodeState::Production || d.code == CodeState::BurnIn)) {
      d.infoPages[0] = BuildDefaultInfoBlock(d);
      d.infoPages[1] = BuildSmartEntryPage(d);
    }
    if (!CheckFeatureFaults(build, error)) return false;
    BurnInRun& run = d.burnInRun;
    if (build.burnIn == "finished" || build.burnIn == "running") {
      d.burnIn = BuildBurnInLogs(run.plan, d.geometry);
      d.burnInMarks = build.burnIn == "finished" ? 0x30 : 0x20;
    } else if (build.burnIn == "run") {
      run.planned = true;
      run.durationMs = run.plan.flashMs + run.plan.dramMs;
    }
    for (uint32_t* ms : {&d.bootMs, &d.jumpMs, &d.afterReady.delayMs, &d.features.preformat.busyMs,
                         &d.features.resetSmartMs, &d.features.thermalDetectMs, &d.features.securityEraseMs,
                         &d.features.programFlashMs, &d.features.erase.times.blockEraseUs,
                         &d.features.erase.times.blockScanUs, &d.devslpSleepMs, &d.devslpWakeMs,
                         &d.burnInRun.durationMs}) {
      if (!ScaleDuration(*ms, sc.timeScale)) {
        error = "slot " + std::to_string(n) + ": a duration times time_scale does not fit in 32 bits of milliseconds";
        return false;
      }
    }
    for (std::optional<uint32_t>* ms : {&d.features.erase.eraseMs, &d.features.erase.buildMs}) {
      if (ms->has_value() && !ScaleDuration(**ms, sc.timeScale)) {
        error = "slot " + std::to_string(n) + ": a duration times time_scale does not fit in 32 bits of milliseconds";
        return false;
      }
    }
    for (FaultRule& rule : s.faults) {
      rule.timeScale = sc.timeScale;
      const bool timed = rule.effect == FaultEffectKind::Disconnect || rule.effect == FaultEffectKind::Delay;
      for (uint64_t ms : {timed ? uint64_t{rule.amount} : 0, uint64_t{rule.busyMs}, rule.afterMs}) {
        if (rule.Scaled(ms) > UINT32_MAX) {
          error = "slot " + std::to_string(n) + ": fault \"" + rule.text +
                  "\": a duration times time_scale does not fit in 32 bits of milliseconds";
          return false;
        }
      }
    }
    sc.slots.push_back(std::move(s));
  }
  std::set<int> numbers;
  for (const auto& slot : sc.slots) {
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
  if (!ParseScenario(text.str(), scenario, error, std::filesystem::path(path).parent_path().string())) {
    error = path + ": " + error;
    return false;
  }
  return true;
}

std::vector<ScenarioKey> ScenarioKeys() {
  std::vector<ScenarioKey> keys;
  for (const auto& row : kLineKeys) keys.push_back({row.key, true, row.kind, row.range, row.help});
  for (const auto& row : kSlotKeys) keys.push_back({row.key, false, row.kind, row.range, row.help});
  return keys;
}

Scenario DefaultScenario(int slots, LineMode mode) {
  Scenario sc;
  std::string error;
  std::string text = "[line]\nname = default\nslots = " + std::to_string(std::clamp(slots, 1, kMaxSlots)) +
                     "\nmode = " + (mode == LineMode::U2A ? "u2a" : mode == LineMode::Auto ? "auto" : "tester") +
                     "\n";
  ParseScenario(text, sc, error);
  return sc;
}

}  // namespace sim
