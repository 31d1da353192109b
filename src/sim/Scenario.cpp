#include "sim/Scenario.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <strings.h>

#include "sim/DriveReplies.h"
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
  std::string badBlocks;
  int badBlocksLine = 0;
  int corruptLbaLine = 0;   // lines of the keys checked against the finished drive
  int dramFlipLine = 0;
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

bool ToUint(const std::string& text, uint64_t& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  if (errno != 0 || end == nullptr || *end != '\0' || text[0] == '-') return false;
  out = v;
  return true;
}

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

bool ToDouble(const std::string& text, double& out) {
  if (text.empty()) return false;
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

// Keys of the preformat, the ATA feature commands and the data-path and DRAM
// faults (DriveFeatures). False with handled set when a key's value is wrong;
// handled clear when the key is not one of these.
bool ApplyFeatureKey(SlotBuild& build, const Entry& e, bool& handled, std::string& error) {
  DriveState& d = build.spec.drive;
  DriveFeatures& f = d.features;
  const std::string key = Lower(e.key);
  const std::string& v = e.value;
  const std::string t = Lower(v);
  uint64_t n = 0;
  bool flag = false;
  std::vector<uint8_t> bytes;
  std::vector<std::string> items;
  handled = true;
  auto wrong = [&](const std::string& wants) {
    error = At(e.line) + e.key + " wants " + wants;
    return false;
  };

  if (key == "preformat_ms") return SetRanged(e, f.preformat.busyMs, 0, 3'600'000, error);
  if (key == "preformat_status") {
    if (!ToHex(v, n) || n > 0xFF) return wrong("the card state it ends in (hexadecimal: 50, 51, 00, ff)");
    f.preformat.finalStatus = static_cast<uint8_t>(n);
    return true;
  }
  if (key == "preformat_error") {
    if (!ToHexBytes(v, 1, 4, bytes)) {
      return wrong("the error case, then optionally the failing CE, CE index and unit index (hexadecimal bytes)");
    }
    bytes.resize(4, 0);
    f.preformat.errorCase = bytes[0];
    f.preformat.failingCe = bytes[1];
    f.preformat.ceIndex = bytes[2];
    f.preformat.unitIndex = bytes[3];
    return true;
  }
  if (key == "smart_status") {
    if (t == "normal") { f.smartStatusMid = 0x4F; f.smartStatusHigh = 0xC2; return true; }
    if (t == "exceeded") { f.smartStatusMid = 0xF4; f.smartStatusHigh = 0x2C; return true; }
    if (!ToHexBytes(v, 2, 2, bytes)) return wrong("normal, exceeded or the LBA mid and high bytes (\"F4 C2\")");
    f.smartStatusMid = bytes[0];
    f.smartStatusHigh = bytes[1];
    return true;
  }
  if (key == "temperature") {
    if (t == "none") { f.smartTemperatureEntry = false; return true; }
    f.smartTemperatureEntry = true;
    return SetRanged(e, d.temperatureC, 0, 255, error);
  }
  if (key == "thermal_sensor") {
    if (t == "none") { f.thermalSensorIndex = -1; return true; }
    if (!ToUint(v, n) || n > 2) return wrong("none or the position 0, 1 or 2 where a sensor answers");
    f.thermalSensorIndex = static_cast<int>(n);
    return true;
  }
  if (key == "security") {
    uint16_t word = d.securityWord & 0x0001;   // supported stays as it is
    if (t != "none") {
      if (!ListItems(t, items)) return wrong("none or a list of enabled, locked, frozen, expired");
      for (const std::string& item : items) {
        if (item == "enabled") word |= 1u << 1;
        else if (item == "locked") word |= 1u << 2;
        else if (item == "frozen") word |= 1u << 3;
        else if (item == "expired") word |= 1u << 4;
        else return wrong("none or a list of enabled, locked, frozen, expired");
      }
    }
    d.securityWord = word;
    return true;
  }
  if (key == "security_refreeze") {
    if (!ToBool(v, flag)) return wrong("yes or no");
    f.refreezeAfterUnlock = flag;
    return true;
  }
  if (key == "security_erase_ms") return SetRanged(e, f.securityEraseMs, 0, 86'400'000, error);
  if (key == "security_erase_status") {
    if (!ToHex(v, n) || n > 0xFF) return wrong("the card state it ends in (hexadecimal: 50, 51, 00, ff)");
    f.securityEraseStatus = static_cast<uint8_t>(n);
    return true;
  }
  if (key == "security_erase_time") return SetRanged(e, d.securityEraseTime, 0, 0xFFFF, error);
  if (key == "corrupt_lba") {
    f.corruptReads.clear();
    if (t == "none") return true;
    if (!ListItems(v, items)) return wrong("none or a list of <lba> or <lba>:<byte>");
    for (const std::string& item : items) {
      const size_t colon = item.find(':');
      uint64_t lba = 0, byte = 0;
      if (!ToUint(Trim(item.substr(0, colon)), lba) ||
          (colon != std::string::npos && (!ToUint(Trim(item.substr(colon + 1)), byte) || byte > 511))) {
        return wrong("none or a list of <lba> or <lba>:<byte> (byte 0 to 511), got \"" + item + "\"");
      }
      f.corruptReads[lba] = static_cast<uint32_t>(byte);
    }
    build.corruptLbaLine = e.line;
    return true;
  }
  if (key == "dram_flip") {
    f.dramFlips.clear();
    if (t == "none") return true;
    if (!ListItems(v, items)) return wrong("none or a list of DRAM offsets");
    for (const std::string& item : items) {
      if (!ToUint(item, n)) return wrong("none or a list of DRAM offsets, got \"" + item + "\"");
      f.dramFlips.insert(n);
    }
    build.dramFlipLine = e.line;
    return true;
  }
  handled = false;
  return true;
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

bool ApplySlotKey(SlotBuild& build, const Entry& e, std::string& error) {
  SlotSpec& s = build.spec;
  BoardConfig& b = s.board;
  DriveState& d = s.drive;
  FlashGeometry& g = d.geometry;
  const std::string key = Lower(e.key);
  const std::string& v = e.value;
  bool flag = false;
  uint64_t n = 0;
  auto needBool = [&]() {
    if (ToBool(v, flag)) return true;
    error = At(e.line) + e.key + " wants yes or no";
    return false;
  };

  if (key == "kind") {
    s.kindGiven = true;
    if (Lower(v) == "board") s.kind = SlotKind::Board;
    else if (Lower(v) == "bridge") s.kind = SlotKind::Bridge;
    else { error = At(e.line) + "kind wants board or bridge"; return false; }
    return true;
  }
  if (key == "drive_number") return SetRanged(e, s.driveNumber, 0, 127, error);
  if (key == "inquiry") { b.inquiryProduct = v; return true; }
  if (key == "inquiry_vendor") { b.inquiryVendor = v; return true; }
  if (key == "tester_kind") return SetRanged(e, b.kind, 0, 255, error);
  if (key == "tester_fw") {
    size_t dot = v.find('.');
    uint64_t major = 0, minor = 0;
    if (dot == std::string::npos || !ToUint(v.substr(0, dot), major) || major > 255 ||
        !ToHex(v.substr(dot + 1), minor) || minor > 255) {
      error = At(e.line) + "tester_fw wants major.minor such as 3.08";
      return false;
    }
    b.fwMajor = static_cast<uint8_t>(major);
    b.fwMinor = static_cast<uint8_t>(minor);
    return true;
  }
  if (key == "board_slot") {
    if (!SetRanged(e, n, 0, 255, error)) return false;
    SetSlotDigits(b, static_cast<int>(n));
    build.digitsGiven = true;
    return true;
  }
  if (key == "slot_digits") {
    if (v.size() != 2) { error = At(e.line) + "slot_digits wants two characters"; return false; }
    b.slotDigits[0] = v[0];
    b.slotDigits[1] = v[1];
    build.digitsGiven = true;
    return true;
  }
  if (key == "maker") { b.makerTag = v; return true; }
  if (key == "usb_ids") {
    size_t colon = v.find(':');
    uint64_t vid = 0, pid = 0;
    if (colon == std::string::npos || !ToHex(v.substr(0, colon), vid) || vid > 0xFFFF ||
        !ToHex(v.substr(colon + 1), pid) || pid > 0xFFFF) {
      error = At(e.line) + "usb_ids wants VVVV:PPPP in hexadecimal";
      return false;
    }
    b.vendorId = static_cast<uint16_t>(vid);
    b.productId = static_cast<uint16_t>(pid);
    return true;
  }
  if (key == "usb_gen") return SetRanged(e, b.usbGeneration, 0, 255, error);
  if (key == "sata_gen") return SetRanged(e, b.sataGeneration, 0, 255, error);
  if (key == "output_voltage") return SetRanged(e, b.outputVoltage, 0, 255, error);
  if (key == "calibration") {
    if (Lower(v) == "none") { b.calibrationTag = false; return true; }
    b.calibrationTag = true;
    return SetMilliamps(e, b.calibrationMA, error);
  }
  if (key == "idle_ma") return SetMilliamps(e, b.idleMA, error);
  if (key == "max_ma") return SetMilliamps(e, b.maxMA, error);
  if (key == "short") {
    std::string t = Lower(v);
    if (t != "none" && t != "5v" && t != "3v3" && t != "both") {
      error = At(e.line) + "short wants none, 5v, 3v3 or both";
      return false;
    }
    b.short5V = t == "5v" || t == "both";
    b.short3V3 = t == "3v3" || t == "both";
    return true;
  }
  if (key == "detect_timeout") { if (!needBool()) return false; b.detectTimeout = flag; return true; }
  if (key == "voltage_fails") { if (!needBool()) return false; b.voltageFails = flag; return true; }

  if (key == "drive") {
    if (Lower(v) == "present") d.present = true;
    else if (Lower(v) == "empty") d.present = false;
    else { error = At(e.line) + "drive wants present or empty"; return false; }
    return true;
  }
  if (key == "powered") { if (!needBool()) return false; d.powered = flag; return true; }
  if (key == "connected") { if (!needBool()) return false; s.connected = flag; return true; }
  if (key == "state") {
    std::string t = Lower(v);
    if (t == "boot") { d.code = CodeState::BootCode; d.flashFirmwareValid = false; }
    else if (t == "burner") { d.code = CodeState::Burner; d.flashFirmwareValid = false; d.pramLoaded = true; }
    else if (t == "production") { d.code = CodeState::Production; d.flashFirmwareValid = true; d.flashFirmwareKind = CodeState::Production; }
    else if (t == "burnin") { d.code = CodeState::BurnIn; d.flashFirmwareValid = true; d.flashFirmwareKind = CodeState::BurnIn; }
    else { error = At(e.line) + "state wants boot, burner, production or burnin"; return false; }
    return true;
  }
  if (key == "fw_name") { d.productionName = v; return true; }
  if (key == "boot_name") { d.bootName = v; return true; }
  if (key == "burner_name") { d.burnerName = v; return true; }
  if (key == "burnin_name") { d.burnInName = v; return true; }
  if (key == "serial") { d.serial = Expand(v, s.number); return true; }
  if (key == "model") { d.model = Expand(v, s.number); return true; }
  if (key == "boot_model") { d.bootModel = v; return true; }
  if (key == "sata_speed") return SetRanged(e, d.sataSpeed, 0, 3, error);
  if (key == "devslp") { if (!needBool()) return false; d.devslpSupported = flag; return true; }
  if (key == "security_word") {
    if (!ToHex(v, n) || n > 0xFFFF) { error = At(e.line) + "security_word wants 16 bits in hexadecimal"; return false; }
    d.securityWord = static_cast<uint16_t>(n);
    return true;
  }
  if (key == "key_refused") { if (!needBool()) return false; d.refuseKey = flag; return true; }
  if (key == "start_51") { if (!needBool()) return false; d.startWithErrorBit = flag; return true; }
  if (key == "info_block") { if (!needBool()) return false; build.infoBlock = flag; return true; }
  if (key == "boot_ms") return SetRanged(e, d.bootMs, 0, 600'000, error);
  if (key == "jump_ms") return SetRanged(e, d.jumpMs, 0, 600'000, error);

  if (key == "ce_count") return SetRanged(e, g.ceCount, 1, 64, error);
  if (key == "ce_address_mode") return SetRanged(e, g.ceAddressMode, 1, 4, error);
  if (key == "channels") return SetRanged(e, g.channels, 1, 8, error);
  if (key == "dies") return SetRanged(e, g.diesPerCe, 1, 8, error);
  if (key == "planes") {
    if (!SetRanged(e, g.planesPerDie, 1, 4, error)) return false;
    if (g.planesPerDie == 3) { error = At(e.line) + "planes wants 1, 2 or 4"; return false; }
    return true;
  }
  if (key == "blocks_per_die") return SetRanged(e, g.blocksPerDie, 1, 1u << 20, error);
  if (key == "pages_per_block") return SetRanged(e, g.pagesPerBlock, 1, 4096, error);
  if (key == "page_kb") {
    if (!SetRanged(e, g.pageKB, 2, 16, error)) return false;
    if (g.pageKB != 2 && g.pageKB != 4 && g.pageKB != 8 && g.pageKB != 16) {
      error = At(e.line) + "page_kb wants 2, 4, 8 or 16";
      return false;
    }
    return true;
  }
  if (key == "cell") {
    std::string t = Lower(v);
    if (t == "slc") g.cell = CellType::Slc;
    else if (t == "mlc") g.cell = CellType::Mlc;
    else if (t == "tlc") g.cell = CellType::Tlc;
    else { error = At(e.line) + "cell wants slc, mlc or tlc"; return false; }
    return true;
  }
  if (key == "dram_mb") {
    if (!SetRanged(e, g.dramMB, 1, 16384, error)) return false;
    if ((g.dramMB & (g.dramMB - 1)) != 0) { error = At(e.line) + "dram_mb wants a power of two"; return false; }
    return true;
  }
  if (key == "ce_map") {
    if (!ToHex(v, g.ceBitmap)) { error = At(e.line) + "ce_map wants a hexadecimal bitmap"; return false; }
    return true;
  }
  if (key == "capacity_gb") return SetRanged(e, g.capacityGB, 1, 1u << 20, error);
  if (key == "flash_id") {
    if (!ToFlashId(v, g.flashId)) { error = At(e.line) + "flash_id wants seven hexadecimal bytes"; return false; }
    return true;
  }
  if (key.rfind("flash_id.", 0) == 0) {
    uint64_t pos = 0;
    FlashId id{};
    if (!ToUint(key.substr(9), pos) || pos > 63) { error = At(e.line) + "flash_id.N wants a position 0 to 63"; return false; }
    if (!ToFlashId(v, id)) { error = At(e.line) + "flash_id.N wants seven hexadecimal bytes"; return false; }
    g.idOverrides[static_cast<int>(pos)] = id;
    return true;
  }
  if (key == "error_id") {
    if (!ToHex(v, n) || n > 0xFFFF) { error = At(e.line) + "error_id wants 16 bits in hexadecimal"; return false; }
    d.errorId = static_cast<uint16_t>(n);
    return true;
  }
  if (key == "error_info") {
    if (!ToHex(v, n) || n > 0xFFFFFFFFull) { error = At(e.line) + "error_info wants 32 bits in hexadecimal"; return false; }
    d.errorInfo = static_cast<uint32_t>(n);
    return true;
  }
  if (key == "absent_id") {
    const std::string t = Lower(v);
    if (t == "00" || t == "zeros") g.absentIdFill = 0x00;
    else if (t == "ff") g.absentIdFill = 0xFF;
    else if (t == "20" || t == "blanks") g.absentIdFill = 0x20;
    else { error = At(e.line) + "absent_id wants 00, ff or blanks"; return false; }
    return true;
  }
  if (key.rfind("sysinfo.", 0) == 0) {
    uint64_t offset = 0;
    if (!ToUint(key.substr(8), offset) || offset >= kRecordBytes) { error = At(e.line) + "sysinfo.N wants an offset 0 to 511"; return false; }
    if (!ToHex(v, n) || n > 0xFF) { error = At(e.line) + "sysinfo.N wants one byte in hexadecimal"; return false; }
    d.sysInfoBytes[static_cast<int>(offset)] = static_cast<uint8_t>(n);
    return true;
  }
  if (key == "flash_not_supported") { if (!needBool()) return false; d.flashNotSupported = flag; return true; }
  if (key == "dash_version") {
    if (v.size() != 2) { error = At(e.line) + "dash_version wants two characters"; return false; }
    d.dashVersion = v;
    return true;
  }
  if (key == "bad_blocks") { build.badBlocks = v; build.badBlocksLine = e.line; return true; }
  if (key == "state_fault") { d.stateFaults.insert(Lower(v)); return true; }
  if (key == "fault") {
    FaultRule rule;
    std::string why;
    if (!ParseFaultRule(v, rule, why)) { error = At(e.line) + why; return false; }
    s.faults.push_back(rule);
    return true;
  }
  bool handled = false;
  if (!ApplyFeatureKey(build, e, handled, error)) return false;
  if (handled) return true;
  error = At(e.line) + "unknown key \"" + e.key + "\"";
  return false;
}

bool ApplyLineKey(Scenario& sc, const Entry& e, std::string& error) {
  const std::string key = Lower(e.key);
  uint64_t n = 0;
  bool flag = false;
  if (key == "name") { sc.name = e.value; return true; }
  if (key == "description") { sc.description = e.value; return true; }
  if (key == "slots") {
    if (!ToUint(e.value, n) || n < 1 || n > static_cast<uint64_t>(kMaxSlots)) {
      error = At(e.line) + "slots wants 1 to " + std::to_string(kMaxSlots);
      return false;
    }
    sc.slotCount = static_cast<int>(n);
    return true;
  }
  if (key == "mode") {
    std::string t = Lower(e.value);
    if (t == "tester") sc.mode = LineMode::Tester;
    else if (t == "u2a") sc.mode = LineMode::U2A;
    else if (t == "auto") sc.mode = LineMode::Auto;
    else { error = At(e.line) + "mode wants tester, u2a or auto"; return false; }
    return true;
  }
  if (key == "seed") {
    if (!ToUint(e.value, sc.seed)) { error = At(e.line) + "seed wants a number"; return false; }
    return true;
  }
  if (key == "system_disk") {
    if (!ToBool(e.value, flag)) { error = At(e.line) + "system_disk wants yes or no"; return false; }
    sc.systemDisk = flag;
    return true;
  }
  if (key == "time_scale") {
    if (!ToDouble(e.value, sc.timeScale) || sc.timeScale <= 0 || sc.timeScale > 100) {
      error = At(e.line) + "time_scale wants a factor above 0 and up to 100";
      return false;
    }
    return true;
  }
  if (key == "command_ms") {
    if (!ToUint(e.value, n) || n > 10'000) { error = At(e.line) + "command_ms wants 0 to 10000"; return false; }
    sc.commandMs = static_cast<uint32_t>(n);
    return true;
  }
  if (key == "sysfs_root") { sc.sysfsRoot = e.value; return true; }
  error = At(e.line) + "unknown key \"" + e.key + "\" in [line]";
  return false;
}

// "seed:<per mille>" draws factory bad blocks from the line's seed; "list:<ce>/<block>,..."
// names them.
bool BuildBadBlocks(SlotBuild& build, uint64_t seed, std::string& error) {
  DriveState& d = build.spec.drive;
  d.factoryBadBlocks.clear();
  const std::string& text = build.badBlocks;
  if (text.empty() || Lower(text) == "none") return true;
  const std::string where = At(build.badBlocksLine);
  if (text.rfind("seed:", 0) == 0) {
    double permille = 0;
    if (!ToDouble(text.substr(5), permille) || permille < 0 || permille > 1000) {
      error = where + "bad_blocks seed:<per mille> wants 0 to 1000";
      return false;
    }
    std::mt19937_64 rng(seed * 1000003u + static_cast<uint64_t>(build.spec.number));
    const FlashGeometry& g = d.geometry;
    uint32_t blocks = g.BlocksPerCe();
    uint64_t perCe = static_cast<uint64_t>(std::llround(blocks * permille / 1000.0));
    uint64_t present = g.PresentBitmap();
    for (int ce = 0; ce < 64; ++ce) {
      if (((present >> ce) & 1) == 0) continue;
      for (uint64_t k = 0; k < perCe; ++k) {
        uint64_t block = rng() % blocks;
        d.factoryBadBlocks.insert((static_cast<uint64_t>(ce) << 32) | block);
      }
    }
    return true;
  }
  if (text.rfind("list:", 0) == 0) {
    std::istringstream in(text.substr(5));
    std::string item;
    while (std::getline(in, item, ',')) {
      item = Trim(item);
      size_t slash = item.find('/');
      uint64_t ce = 0, block = 0;
      if (slash == std::string::npos || !ToUint(item.substr(0, slash), ce) || ce > 63 ||
          !ToUint(item.substr(slash + 1), block) || block >= d.geometry.BlocksPerCe()) {
        error = where + "bad_blocks list wants <ce>/<block> items, got \"" + item + "\"";
        return false;
      }
      d.factoryBadBlocks.insert((ce << 32) | block);
    }
    return true;
  }
  error = where + "bad_blocks wants none, seed:<per mille> or list:<ce>/<block>,...";
  return false;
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

bool ParseScenario(const std::string& text, Scenario& scenario, std::string& error) {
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
    d.registers = DefaultRegisters();
    if (build.infoBlock && (d.code == CodeState::Production || d.code == CodeState::BurnIn)) {
      d.infoPages[0] = BuildDefaultInfoBlock(d);
      d.infoPages[1] = BuildSmartEntryPage(d);
    }
    if (!CheckFeatureFaults(build, error)) return false;
    for (uint32_t* ms : {&d.bootMs, &d.jumpMs, &d.features.preformat.busyMs, &d.features.resetSmartMs,
                         &d.features.thermalDetectMs, &d.features.securityEraseMs, &d.features.programFlashMs}) {
      if (!ScaleDuration(*ms, sc.timeScale)) {
        error = "slot " + std::to_string(n) + ": a duration times time_scale does not fit in 32 bits of milliseconds";
        return false;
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
  if (!ParseScenario(text.str(), scenario, error)) {
    error = path + ": " + error;
    return false;
  }
  return true;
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
