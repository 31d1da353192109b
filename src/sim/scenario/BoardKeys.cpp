// The keys of a slot's tester board or bridge: what the board reports about itself,
// its power supply and its card detect.
#include "sim/scenario/SlotBuild.h"

namespace sim::scenario {
namespace {

using R = SlotRows;

// One row a key, most rows one line (the formatter would break every row).
// clang-format off
const KeyRow<Slot> kBoardKeys[] = {
    R::Choice("kind", "board, bridge",
              [](Slot& a, size_t i) {
                // Keeps an explicit choice distinguishable from the default that comes from the
                // line's mode.
                a.s.kindGiven = true;
                // The index follows the order of the words in the row's choice text, so 0 is board
                // and 1 is bridge. A word added or moved there needs the same change in this
                // array; the bridge_sat row works the same way.
                a.s.kind = std::array{SlotKind::Board, SlotKind::Bridge}[i];
              },
              "board or bridge (default from the line's mode)"),
    R::Choice("bridge_sat", "lenient, strict",
              [](Slot& a, size_t i) { a.s.bridge.sat = std::array{SatHandling::Lenient, SatHandling::Strict}[i]; },
              "how a bridge reads ATA PASS-THROUGH (see Bridge replies)"),
    R::Number("drive_number", 0, 127, [](Slot& a) -> auto& { return a.s.driveNumber; }, "PhysicalDrive number"),
    R::YesNo("connected", [](Slot& a) -> auto& { return a.s.connected; },
             "yes / no: the device is on the bus at start"),
    R::Text("inquiry", [](Slot& a) -> auto& { return a.b.inquiryProduct; },
            "INQUIRY product and vendor text of a board"),
    R::Text("inquiry_vendor", [](Slot& a) -> auto& { return a.b.inquiryVendor; },
            "INQUIRY product and vendor text of a board"),
    R::Number("tester_kind", 0, 255, [](Slot& a) -> auto& { return a.b.kind; }, "page byte 484 (1-4)"),
    R::Custom("tester_fw", "version", "major.minor",
              [](Slot& a) {
                size_t dot = a.v.find('.');
                uint64_t major = 0, minor = 0;
                // Both halves are parsed and limited to one byte before either is stored, so a
                // rejected value leaves the version alone. The major part is decimal and the minor
                // hexadecimal: "3.10" stores 3 and 0x10, which is 16, and is shown as 3.10 again.
                if (dot == std::string::npos || !ToUint(a.v.substr(0, dot), major) || major > 255 ||
                    !ToHex(a.v.substr(dot + 1), minor) || minor > 255) {
                  return a.wrong("major.minor such as 3.08");
                }
                a.b.fwMajor = static_cast<uint8_t>(major);
                a.b.fwMinor = static_cast<uint8_t>(minor);
                return true;
              },
              "major.minor, minor in hexadecimal (\"3.08\")"),
    R::Number("board_slot", 0, 255,
              [](Slot& a, uint64_t n) {
                // The limit of 255 is the largest number two hexadecimal digits can hold. This key
                // and slot_digits fill the same two characters and set the same flag, so when both
                // are given the one applied last decides.
                SetSlotDigits(a.b, static_cast<int>(n));
                a.build.digitsGiven = true;
              },
              "slot number the board reports (digits written in hexadecimal)"),
    R::Chars("slot_digits", 2,
             [](Slot& a, const std::string& v) {
               // Indexing both characters relies on the length of 2 demanded by the row. They are
               // stored raw, without a check here that they are hexadecimal digits, so a scenario
               // can give a board an unusual slot text.
               a.b.slotDigits[0] = v[0];
               a.b.slotDigits[1] = v[1];
               a.build.digitsGiven = true;
             },
             "the two raw characters at page 118 and 120 (\"a0\")"),
    R::Text("maker", [](Slot& a) -> auto& { return a.b.makerTag; }, "maker tag (6 characters)"),
    R::Custom("usb_ids", "text", "VVVV:PPPP",
              [](Slot& a) {
                size_t colon = a.v.find(':');
                uint64_t vid = 0, pid = 0;
                // Each half must parse as hexadecimal and fit in 16 bits, which makes the casts
                // below lossless. "0D7D:144F" gives 3453 and 5199. The test for a missing colon
                // has to come first, since the substr calls depend on its position.
                if (colon == std::string::npos || !ToHex(a.v.substr(0, colon), vid) || vid > 0xFFFF ||
                    !ToHex(a.v.substr(colon + 1), pid) || pid > 0xFFFF) {
                  return a.wrong("VVVV:PPPP in hexadecimal");
                }
                a.b.vendorId = static_cast<uint16_t>(vid);
                a.b.productId = static_cast<uint16_t>(pid);
                return true;
              },
              "VVVV:PPPP"),
    R::Number("usb_gen", 0, 255, [](Slot& a) -> auto& { return a.b.usbGeneration; }, "page bytes 256, 257, 486"),
    R::Number("sata_gen", 0, 255, [](Slot& a) -> auto& { return a.b.sataGeneration; }, "page bytes 256, 257, 486"),
    R::Custom("sata_power_on", "number", "auto or 0..255",
              [](Slot& a) {
                if (a.t == "auto") {
                  // -1 lies outside the accepted 0 to 255 and so cannot collide with a fixed page
                  // value. It makes the byte follow the card's power.
                  a.b.sataPowerOn = -1;
                  return true;
                }
                // The parse leaves its number in a.n, which the range test and the assignment
                // below both use.
                if (!ToUint(a.v, a.n) || a.n > 255) return a.wrong("a number from 0 to 255, got \"" + a.v + "\"");
                a.b.sataPowerOn = static_cast<int>(a.n);
                return true;
              },
              "page byte 258 (auto: 1 while the card is powered)"),
    R::Number("output_voltage", 0, 255, [](Slot& a) -> auto& { return a.b.outputVoltage; }, "page bytes 256, 257, 486"),
    R::Custom("calibration", "mA", "none or 0..5000",
              [](Slot& a) {
                if (a.t == "none") {
                  // Only the tag is switched off; the stored reading keeps its value.
                  a.b.calibrationTag = false;
                  return true;
                }
                // Giving a number turns the tag on again, so it also undoes an earlier "none".
                a.b.calibrationTag = true;
                const double ma = ToDouble(a.v, a.b.calibrationMA) ? a.b.calibrationMA : -1;
                return (ma >= 0 && ma <= 5000) || a.wrong("milliamperes from 0 to 5000");
              },
              "none, or the calibration reading in mA"),
    R::Milliamps("idle_ma", [](Slot& a) -> auto& { return a.b.idleMA; }, "currents"),
    R::Milliamps("max_ma", [](Slot& a) -> auto& { return a.b.maxMA; }, "currents"),
    R::Choice("short", "none, 5v, 3v3, both",
              [](Slot& a, const std::string& t) {
                // Both flags are assigned for each word, so "none" clears them and "3v3" also
                // clears a 5 V short set before.
                a.b.short5V = t == "5v" || t == "both";
                a.b.short3V3 = t == "3v3" || t == "both";
              },
              "none, 5v, 3v3, both"),
    R::YesNo("detect_timeout", [](Slot& a) -> auto& { return a.b.detectTimeout; }, "yes / no"),
    R::YesNo("detect_pin_open", [](Slot& a) -> auto& { return a.b.detectPinOpen; },
             "yes / no: card detect says no device with a drive in the socket"),
    R::YesNo("voltage_fails", [](Slot& a) -> auto& { return a.b.voltageFails; }, "yes / no"),
    R::YesNo("powered", [](Slot& a) -> auto& { return a.d.powered; }, "yes / no (card power at start)"),
};
// clang-format on

}  // namespace

// The span does not own the rows; it points at the static table above, which lives as long as the
// program, so callers may keep it.
std::span<const KeyRow<Slot>> BoardKeyRows() { return kBoardKeys; }

}  // namespace sim::scenario
