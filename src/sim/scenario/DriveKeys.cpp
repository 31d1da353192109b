// The keys of a slot's drive: its state and names, identity, start-up, geometry,
// system information, SMART, security, fuses and healthy timing windows.
#include <sstream>

#include "sim/DriveReplies.h"
#include "sim/scenario/SlotBuild.h"

namespace sim::scenario {
namespace {

using R = SlotRows;

// The index is the position of the chosen word in the "state" row's list (boot, burner,
// production, burnin), so that list and these cases must keep the same order. Each case sets the
// running code together with the flash validity, because the two describe one state. The result is
// always true, and the row's lambda ignores it.
bool SetState(Slot& a, size_t index) {
  switch (index) {
    // On the boot code the flash is marked as holding no valid firmware. flashFirmwareKind is left
    // as it was, because it is only set here together with a valid image.
    case 0:
      a.d.code = CodeState::BootCode;
      a.d.flashFirmwareValid = false;
      break;
    // The burner counts as loaded into PRAM, not as started from flash, so pramLoaded is set while
    // the flash stays without valid firmware.
    case 1:
      a.d.code = CodeState::Burner;
      a.d.flashFirmwareValid = false;
      a.d.pramLoaded = true;
      break;
    // Running code and flash image have to agree: production code is running and the valid image
    // in flash is of the production kind as well.
    case 2:
      a.d.code = CodeState::Production;
      a.d.flashFirmwareValid = true;
      a.d.flashFirmwareKind = CodeState::Production;
      break;
    // Index 3, "burnin", lands here. A word added to the end of the row's list would also end up
    // here unless it gets a case of its own.
    default:
      a.d.code = CodeState::BurnIn;
      a.d.flashFirmwareValid = true;
      a.d.flashFirmwareKind = CodeState::BurnIn;
      break;
  }
  return true;
}

// One row a key, most rows one line (the formatter would break every row).
// clang-format off
const KeyRow<Slot> kDriveKeys[] = {
    R::Choice("drive", "present, empty", [](Slot& a, size_t i) { a.d.present = i == 0; }, "present or empty"),
    R::YesNo("starting", [](Slot& a) -> auto& { return a.s.startingAtBuild; },
             "yes / no: a powered drive is in its start when the line is built (boot_ms, start_status, after_ready "
             "act)"),
    R::Choice("state", "boot, burner, production, burnin", [](Slot& a, size_t i) { SetState(a, i); },
              "boot, burner, production, burnin"),
    R::Text("fw_name", [](Slot& a) -> auto& { return a.d.productionName; }, "running names"),
    R::Text("boot_name", [](Slot& a) -> auto& { return a.d.bootName; }, "running names"),
    R::Text("burner_name", [](Slot& a) -> auto& { return a.d.burnerName; }, "running names"),
    R::Text("burnin_name", [](Slot& a) -> auto& { return a.d.burnInName; }, "running names"),
    R::Text("serial", [](Slot& a, const std::string& v) { a.d.serial = Expand(v, a.s.number); },
            "\"{slot}\" becomes the two-digit slot number"),
    R::Text("model", [](Slot& a, const std::string& v) { a.d.model = Expand(v, a.s.number); },
            "\"{slot}\" becomes the two-digit slot number"),
    R::Text("boot_model", [](Slot& a) -> auto& { return a.d.bootModel; }, "IDENTIFY model on the boot code"),
    R::Number("sata_speed", 0, 3, [](Slot& a) -> auto& { return a.d.sataSpeed; }, "0-3"),
    R::YesNo("devslp", [](Slot& a) -> auto& { return a.d.devslpSupported; }, "the drive supports DEVSLP"),
    R::Number("devslp_sleep_ms", 0, 600'000, [](Slot& a) -> auto& { return a.d.devslpSleepMs; },
              "DEVSLP: how long the pin is asserted before the drive sleeps, how long after its release it wakes"),
    R::Number("devslp_wake_ms", 0, 600'000, [](Slot& a) -> auto& { return a.d.devslpWakeMs; },
              "DEVSLP: how long the pin is asserted before the drive sleeps, how long after its release it wakes"),
    R::Choice("devslp_fault", "none, never-sleeps, never-wakes",
              [](Slot& a, size_t i) {
                using F = DriveState::DevSlpFault;
                // The array is indexed by the position of the word in the row's list, so both have
                // to keep the same order and length: "never-wakes" is index 2 and picks
                // NeverWakes.
                a.d.devslpFault = std::array{F::None, F::NeverSleeps, F::NeverWakes}[i];
              },
              "none, never-sleeps or never-wakes"),
    R::Hex("security_word", 0xFFFF, nullptr, [](Slot& a) -> auto& { return a.d.securityWord; },
           "IDENTIFY word 128 (hexadecimal)"),
    R::Custom("security", "list", "none, or enabled, locked, frozen, expired",
              [](Slot& a) {
                // Only bit 0 of the old word survives. Bits 1 to 15 start at zero, so the list
                // names the complete set of flags and "none" leaves nothing but the supported bit.
                // Any higher bits that security_word put in are dropped as well.
                uint16_t word = a.d.securityWord & 0x0001;  // supported stays as it is
                if (a.t != "none") {
                  // The flags are gathered in the local word, so a refused list returns before
                  // securityWord is touched.
                  if (!ListItems(a.t, a.items)) return a.wrong("none or a list of enabled, locked, frozen, expired");
                  for (const std::string& item : a.items) {
                    // Each name sets its bit in IDENTIFY word 128. With a supported drive,
                    // "enabled, locked" gives 0x0001 | 0x0002 | 0x0004 = 0x0007. Order and repeats
                    // in the list make no difference, since the bits are combined with OR.
                    if (item == "enabled") word |= 1u << 1;
                    else if (item == "locked") word |= 1u << 2;
                    else if (item == "frozen") word |= 1u << 3;
                    else if (item == "expired") word |= 1u << 4;
                    else return a.wrong("none or a list of enabled, locked, frozen, expired");
                  }
                }
                // This is the single write to the drive, reached for "none" and for a list in
                // which every item was recognised.
                a.d.securityWord = word;
                return true;
              },
              "none, or a list of enabled, locked, frozen, expired (bits of word 128; supported is kept)"),
    R::YesNo("security_refreeze", [](Slot& a) -> auto& { return a.f.refreezeAfterUnlock; },
             "yes / no: the vendor unlock leaves the drive frozen"),
    R::Number("security_erase_ms", 0, 86'400'000, [](Slot& a) -> auto& { return a.f.securityEraseMs; },
              "ERASE UNIT busy time, the card state it ends in (hexadecimal), IDENTIFY word 89"),
    R::Hex("security_erase_status", 0xFF, "the card state it ends in (hexadecimal: 50, 51, 00, ff)",
           [](Slot& a) -> auto& { return a.f.securityEraseStatus; },
           "ERASE UNIT busy time, the card state it ends in (hexadecimal), IDENTIFY word 89"),
    R::Number("security_erase_time", 0, 0xFFFF, [](Slot& a) -> auto& { return a.d.securityEraseTime; },
              "ERASE UNIT busy time, the card state it ends in (hexadecimal), IDENTIFY word 89"),
    R::YesNo("key_refused", [](Slot& a) -> auto& { return a.d.refuseKey; }, "yes / no"),
    R::YesNo("start_51", [](Slot& a, bool on) { a.d.statusAfterStart = on ? 0x51 : 0x50; }, "yes / no"),
    R::Hex("start_status", 0xFF, "the card state after a start (hexadecimal: 50, 51, 00)",
           [](Slot& a) -> auto& { return a.d.statusAfterStart; },
           "the card state once a start is over (hexadecimal; 00: the drive never answers)"),
    R::Custom("after_ready", "hex bytes", "none, or 1..3 bytes",
              [](Slot& a) {
                // "none" only clears the flag. The status bytes and the delay from after_ready_ms
                // keep their values, so the flag has to be consulted before them.
                if (a.t == "none") {
                  a.d.afterReady.enabled = false;
                  return true;
                }
                // One byte is enough: the card state is required, the two LBA bytes are optional.
                if (!ToHexBytes(a.v, 1, 3, a.bytes)) {
                  return a.wrong("none, or the card state and optionally LBA low and mid (hexadecimal: \"D0 AB CD\")");
                }
                // Padding to three bytes makes the fixed indexes below valid for a short value.
                // "D0" becomes D0 00 00, so LBA low and mid read 0, while "D0 AB CD" stays as
                // written.
                a.bytes.resize(3, 0);
                a.d.afterReady.enabled = true;
                a.d.afterReady.status = a.bytes[0];
                a.d.afterReady.lbaLow = a.bytes[1];
                a.d.afterReady.lbaMid = a.bytes[2];
                return true;
              },
              "none, or the card state (and LBA low and mid) the drive shows once it was seen ready after a start "
              "(\"D0 AB CD\": its self burn-in code runs)"),
    R::Number("after_ready_ms", 0, 600'000, [](Slot& a) -> auto& { return a.d.afterReady.delayMs; },
              "how long after it was first seen ready the drive leaves the ready state"),
    R::Custom("restart_status", "hex", "none or 0..FF",
              [](Slot& a) {
                // A separate flag records whether a restart has a status of its own. No status
                // value could serve as the marker, because 00 to FF are all accepted, 00 included.
                if (a.t == "none") {
                  a.d.restartStatusSet = false;
                  return true;
                }
                // From here the key counts as given. The helper then parses the text into
                // statusAfterRestart, and its result decides whether the line is accepted.
                a.d.restartStatusSet = true;
                return a.cardState(a.d.statusAfterRestart,
                                   "none, or the card state after a reset (hexadecimal: 50, 51, 00, D0)");
              },
              "none, or the card state once a start after a reset is over (power-on, card or bridge reset; not the "
              "line's first start)"),
    R::YesNo("sticky_status", [](Slot& a) -> auto& { return a.d.statusSticks; },
             "yes / no: a card state other than 50 that a start or after_ready leaves stays until the next start; "
             "the commands the drive takes (the access key among them) do not clear it"),
    R::Number("boot_ms", 0, 600'000, [](Slot& a) -> auto& { return a.d.bootMs; }, "durations"),
    R::Number("jump_ms", 0, 600'000, [](Slot& a) -> auto& { return a.d.jumpMs; }, "durations"),
    // Geometry.
    R::Number("ce_count", 1, 64, [](Slot& a) -> auto& { return a.g.ceCount; }, "geometry"),
    R::Number("ce_address_mode", 1, 4, [](Slot& a) -> auto& { return a.g.ceAddressMode; }, "geometry"),
    R::Number("channels", 1, 8, [](Slot& a) -> auto& { return a.g.channels; }, "geometry"),
    R::Number("dies", 1, 8, [](Slot& a) -> auto& { return a.g.diesPerCe; }, "geometry"),
    R::Custom("planes", "number", "1, 2, 4",
              [](Slot& a) {
                // The range check comes first and leaves 1 to 4. The next line then takes out 3,
                // the one number in that range that is not a power of two.
                if (!a.number(1, 4)) return false;
                if (a.n == 3) return a.wrong("1, 2 or 4");
                // The cast names the type through the field itself, so it stays right if the
                // field's width changes. The checked values fit any integer type.
                a.g.planesPerDie = static_cast<decltype(a.g.planesPerDie)>(a.n);
                return true;
              },
              "geometry"),
    R::Number("blocks_per_die", 1, 1u << 20, [](Slot& a) -> auto& { return a.g.blocksPerDie; }, "geometry"),
    R::Number("pages_per_block", 1, 4096, [](Slot& a) -> auto& { return a.g.pagesPerBlock; }, "geometry"),
    R::Custom("page_kb", "number", "2, 4, 8, 16",
              [](Slot& a) {
                // The range check bounds the number, and the list after it removes those in
                // between, such as 6 or 12.
                if (!a.number(2, 16)) return false;
                if (a.n != 2 && a.n != 4 && a.n != 8 && a.n != 16) return a.wrong("2, 4, 8 or 16");
                a.g.pageKB = static_cast<decltype(a.g.pageKB)>(a.n);
                return true;
              },
              "geometry"),
    R::Choice("cell", "slc, mlc, tlc",
              [](Slot& a, size_t i) { a.g.cell = std::array{CellType::Slc, CellType::Mlc, CellType::Tlc}[i]; },
              "geometry"),
    R::Custom("dram_mb", "number", "1..16384, a power of two",
              [](Slot& a) {
                if (!a.number(1, 16384)) return false;
                // A power of two has a single bit set, so clearing its lowest set bit leaves 0:
                // 1024 & 1023 is 0, but 1536 & 1535 is 1024 and is refused. Zero would pass this
                // test too, which is why the range check, starting at 1, has to run first.
                if ((a.n & (a.n - 1)) != 0) return a.wrong("a power of two");
                a.g.dramMB = static_cast<decltype(a.g.dramMB)>(a.n);
                return true;
              },
              "geometry"),
    R::Hex("ce_map", UINT64_MAX, "a hexadecimal bitmap", [](Slot& a) -> auto& { return a.g.ceBitmap; },
           "CE-present bitmap (hexadecimal)"),
    R::Number("capacity_gb", 1, 1u << 20, [](Slot& a) -> auto& { return a.g.capacityGB; }, "geometry"),
    R::HexBytes("flash_id", 7, 7, "seven hexadecimal bytes",
                [](Slot& a, const std::vector<uint8_t>& id) {
                  // The copy has no length check of its own. It relies on the row's bounds of
                  // exactly 7 bytes, and flashId must have room for them.
                  std::copy(id.begin(), id.end(), a.g.flashId.begin());
                  return true;
                },
                "seven hexadecimal bytes"),
    R::Custom("flash_id.N", "bytes", "N 0..63, 7 hexadecimal bytes",
              [](Slot& a) {
                // The key itself carries the position, so this row reads its number from the key
                // and its bytes from the value. Both are checked before anything is stored.
                uint64_t pos = 0;
                // The 9 is the length of "flash_id.", so "flash_id.12" yields position 12.
                // Renaming the key means changing this number too. Text that is no number and
                // positions above 63 are refused with the same message.
                if (!ToUint(a.key.substr(9), pos) || pos > 63) {
                  a.error = At(a.e.line) + "flash_id.N wants a position 0 to 63";
                  return false;
                }
                if (!ToHexBytes(a.v, 7, 7, a.bytes)) {
                  a.error = At(a.e.line) + "flash_id.N wants seven hexadecimal bytes";
                  return false;
                }
                // The entry is taken only after both checks have passed, so a refused line leaves
                // no override behind. A further line for the same position overwrites all seven
                // bytes.
                FlashId& id = a.g.idOverrides[static_cast<int>(pos)];
                std::copy(a.bytes.begin(), a.bytes.end(), id.begin());
                return true;
              },
              "seven hexadecimal bytes"),
    R::Choice("absent_id", "00|zeros, ff, blanks|20",
              [](Slot& a, size_t i) { a.g.absentIdFill = std::array<uint8_t, 3>{0x00, 0xFF, 0x20}[i]; },
              "00, ff or blanks: the ID bytes of an absent position"),
    // System information.
    R::Hex("error_id", 0xFFFF, nullptr, [](Slot& a) -> auto& { return a.d.errorId; },
           "system information start-up error (hexadecimal)"),
    R::Hex("error_info", 0xFFFFFFFF, nullptr, [](Slot& a) -> auto& { return a.d.errorInfo; },
           "system information start-up error (hexadecimal)"),
    R::Custom("sysinfo.N", "hex", "N 0..511, one byte",
              [](Slot& a) {
                // As with flash_id.N, the number comes from the key: the offset is in its name and
                // the byte is in its value.
                uint64_t offset = 0;
                // The 8 is the length of "sysinfo.", so "sysinfo.100" addresses byte 100. The
                // upper bound is the record size, and the text of the message has to follow it if
                // kRecordBytes changes.
                if (!ToUint(a.key.substr(8), offset) || offset >= kRecordBytes) {
                  a.error = At(a.e.line) + "sysinfo.N wants an offset 0 to 511";
                  return false;
                }
                // ToHex may yield more than a byte, so the value is compared with FF before the
                // cast below, which would otherwise cut 1FF down to FF without a word.
                if (!ToHex(a.v, a.n) || a.n > 0xFF) {
                  a.error = At(a.e.line) + "sysinfo.N wants one byte in hexadecimal";
                  return false;
                }
                // Bytes are stored one by one under their offset, so several of these lines add
                // up, and a later line for the same offset replaces the earlier byte.
                a.d.sysInfoBytes[static_cast<int>(offset)] = static_cast<uint8_t>(a.n);
                return true;
              },
              "system information byte N (0-511), hexadecimal"),
    R::YesNo("flash_not_supported", [](Slot& a) -> auto& { return a.d.flashNotSupported; }, "yes / no"),
    R::Chars("dash_version", 2, [](Slot& a) -> auto& { return a.d.dashVersion; }, "two characters"),
    // SMART.
    R::Custom("smart_status", "text", "normal, exceeded, or 2 hexadecimal bytes",
              [](Slot& a) {
                // 4F and C2 are the LBA mid and high values with which SMART RETURN STATUS reports
                // that no threshold was exceeded.
                if (a.t == "normal") {
                  a.f.smartStatusMid = 0x4F;
                  a.f.smartStatusHigh = 0xC2;
                  return true;
                }
                // The pair F4 and 2C is the standard's answer for an exceeded threshold. Both
                // bytes change together, as a host may look at either.
                if (a.t == "exceeded") {
                  a.f.smartStatusMid = 0xF4;
                  a.f.smartStatusHigh = 0x2C;
                  return true;
                }
                // Two raw bytes allow answers that match neither named pair. "F4 C2", for example,
                // has the mid byte of "exceeded" and the high byte of "normal". The first byte is
                // mid, the second high.
                if (!ToHexBytes(a.v, 2, 2, a.bytes))
                  return a.wrong("normal, exceeded or the LBA mid and high bytes (\"F4 C2\")");
                a.f.smartStatusMid = a.bytes[0];
                a.f.smartStatusHigh = a.bytes[1];
                return true;
              },
              "normal (4F C2), exceeded (F4 2C), or the LBA mid and high bytes RETURN STATUS answers (\"F4 C2\")"),
    R::Custom("temperature", "number", "none or 0..255",
              [](Slot& a) {
                // "none" removes the entry from the SMART pages but leaves temperatureC alone, so
                // the drive still has a temperature.
                if (a.t == "none") {
                  a.f.smartTemperatureEntry = false;
                  return true;
                }
                // A number switches the entry on again, so it also undoes a "none" that was
                // applied before it.
                a.f.smartTemperatureEntry = true;
                if (!a.number(0, 255)) return false;
                a.d.temperatureC = static_cast<uint8_t>(a.n);
                return true;
              },
              "SMART temperature, degree C; none: the SMART pages carry no temperature entry"),
    R::Custom("thermal_sensor", "number", "none or 0..2",
              [](Slot& a) {
                // -1 stands for no sensor at any position. It lies outside the accepted 0 to 2, so
                // it cannot be mistaken for a real one.
                if (a.t == "none") {
                  a.f.thermalSensorIndex = -1;
                  return true;
                }
                if (!ToUint(a.v, a.n) || a.n > 2) {
                  return a.wrong("none or the position 0, 1 or 2 where a sensor answers");
                }
                a.f.thermalSensorIndex = static_cast<int>(a.n);
                return true;
              },
              "none, or the position 0-2 where a sensor answers 31/52"),
    // Fuses.
    R::Custom("fuses_cut", "list", "none, or uart, jtag, aes",
              [](Slot& a) {
                EFuseBank& f = a.d.efuse;
                // All three fuses are reset before the list is read, so the value names the
                // complete set: "uart" leaves jtag and aes intact even if they were cut before.
                // The other fuse fields, such as trimGoodDie and die, are not touched.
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
              "the fuses already blown"),
    R::YesNo("trim_good_die", [](Slot& a) -> auto& { return a.d.efuse.trimGoodDie; }, "the trim-good-die fuse"),
    R::HexBytes("die_id", 7, 7,
                "seven hexadecimal bytes: Y (to 3F), X (to 7F), wafer (to 1F), lot IDs 4, 3, 2, 1 (to 3F)",
                [](Slot& a, const std::vector<uint8_t>& b) {
                  // Each limit is the largest value its fuse field can hold: 3F for six bits, 7F
                  // for seven, 1F for five. The order is that of the bytes in the value, so a
                  // third byte (the wafer) of 1F is accepted and one of 20 is refused.
                  const uint8_t limits[7] = {0x3F, 0x7F, 0x1F, 0x3F, 0x3F, 0x3F, 0x3F};
                  // The loop and the indexes below it count on exactly 7 bytes, which the row's
                  // bounds guarantee. Checking all of them before the assignment keeps a refused
                  // value from changing part of the identity.
                  for (int i = 0; i < 7; ++i) {
                    if (b[i] > limits[i]) return false;
                  }
                  // The fields are filled by position, so DieIdentity has to declare them in the
                  // order of the value: Y, X, wafer, then lot IDs 4, 3, 2, 1.
                  a.d.efuse.die = efuse::DieIdentity{b[0], b[1], b[2], b[3], b[4], b[5], b[6]};
                  return true;
                },
                "the die identity fuses"),
    R::Number("ic_version", 0, 3, [](Slot& a) -> auto& { return a.d.efuse.icVersion; }, "the IC version fuses"),
    R::Hex("ctl_version", 0xFF, "the controller version (hexadecimal byte)",
           [](Slot& a) -> auto& { return a.d.efuse.ctlVersion; }, "the controller version register"),
    // Timing windows of a healthy drive (narrowed and lost ones: FaultKeys.cpp).
    R::Custom("sdll_window", "numbers", "4 numbers 0..511",
              [](Slot& a) {
                // The stream only splits the text at white space. The words stay text until ToUint
                // judges them, because extracting straight into an unsigned number would accept
                // the 12 of "12x" and wrap a "-1".
                std::istringstream in(a.v);
                uint64_t w[4] = {};
                std::string word, extra;
                for (uint64_t& x : w) {
                  // The order of the tests matters: a missing word stops the line first, then text
                  // that is no number, and only a number that was really read is compared with
                  // 511.
                  if (!(in >> word) || !ToUint(word, x) || x > 511) {
                    return a.wrong("read minimum, read maximum, write minimum and write maximum (0 to 511)");
                  }
                }
                // A fifth word is refused instead of ignored, so a line with too many numbers
                // cannot pass as a shorter one.
                if (in >> extra) {
                  return a.wrong("read minimum, read maximum, write minimum and write maximum (0 to 511)");
                }
                // The window is written only once all four numbers are known to be good, so a
                // refused line never leaves a mixture of old and new edges. Values up to 511 fit
                // in 16 bits.
                a.d.timing.readMin = static_cast<uint16_t>(w[0]);
                a.d.timing.readMax = static_cast<uint16_t>(w[1]);
                a.d.timing.writeMin = static_cast<uint16_t>(w[2]);
                a.d.timing.writeMax = static_cast<uint16_t>(w[3]);
                return true;
              },
              "timing scan: read min, read max, write min, write max at the best duty (`sdll_best_duty`, 0-15)"),
    R::Number("sdll_best_duty", 0, 15, [](Slot& a) -> auto& { return a.d.timing.bestDuty; },
              "timing scan: read min, read max, write min, write max at the best duty (`sdll_best_duty`, 0-15)"),
    R::Custom("sdll_duty_step", "numbers", "2 numbers 0..511",
              [](Slot& a) {
                std::istringstream in(a.v);
                uint64_t read = 0;
                uint64_t write = 0;
                std::string r;
                std::string w;
                std::string extra;
                // Both words have to be there before the attempt to read a third, which must fail.
                // The conversions come next and the range checks last, so read and write are
                // compared only after they were set.
                if (!(in >> r >> w) || (in >> extra) || !ToUint(r, read) || !ToUint(w, write) || read > 511 ||
                    write > 511) {
                  return a.wrong(
                      "two numbers 0-511: how much lower the read and the write maximum lie per duty step away from "
                      "the best");
                }
                // The first number belongs to the read maximum, the second to the write maximum.
                // With "4 0", a duty three steps from the best has its read maximum 12 lower and
                // its write maximum unchanged.
                a.d.timing.readDutyStep = static_cast<uint16_t>(read);
                a.d.timing.writeDutyStep = static_cast<uint16_t>(write);
                return true;
              },
              "timing scan: how much lower the read and the write maximum lie per step of duty value away from the "
              "best (default 4 0)"),
};
// clang-format on

}  // namespace

// The table is local to this file, and this view is how other code reaches it. Nothing is copied,
// and the rows live as long as the program, so the span stays valid.
std::span<const KeyRow<Slot>> DriveKeyRows() { return kDriveKeys; }

}  // namespace sim::scenario
