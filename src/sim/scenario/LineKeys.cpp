// The keys of the [line] section.
#include "sim/scenario/SlotBuild.h"

namespace sim::scenario {
namespace {

using R = LineRows;

// One row a key, most rows one line (the formatter would break every row).
// clang-format off
const KeyRow<Line> kLineKeys[] = {
    R::Text("name", [](Line& a) -> auto& { return a.sc.name; }, "the line's name"),
    R::Text("description", [](Line& a) -> auto& { return a.sc.description; }, "free text"),
    R::Count("slots", 1, kMaxSlots, nullptr, [](Line& a) -> auto& { return a.sc.slotCount; }, "slots on the line"),
    R::Choice("mode", "tester, u2a, auto",
              [](Line& a, size_t i) { a.sc.mode = std::array{LineMode::Tester, LineMode::U2A, LineMode::Auto}[i]; },
              "transport of the line (auto: the caller chooses)"),
    R::Custom("seed", "number", "64 bits",
              [](Line& a) {
                // The row is Custom because the seed may use all 64 bits and needs no range.
                // ToUint writes straight into the scenario.
                if (ToUint(a.e.value, a.sc.seed)) return true;
                // ApplyRow returns a Custom setter's answer as it is and adds no message, so the
                // text has to be set here before false.
                a.error = At(a.e.line) + "seed wants a number";
                return false;
              },
              "seed of everything drawn (bad blocks, serial numbers)"),
    R::YesNo("system_disk", [](Line& a) -> auto& { return a.sc.systemDisk; },
             "drive 0 is a system disk holding the PC's own file systems"),
    R::Custom("time_scale", "factor", "above 0, up to 100",
              [](Line& a) {
                if (ToDouble(a.e.value, a.sc.timeScale) && a.sc.timeScale > 0 && a.sc.timeScale <= 100) return true;
                a.error = At(a.e.line) + "time_scale wants a factor above 0 and up to 100";
                return false;
              },
              "factor on every drive duration"),
    R::Count("command_ms", 0, 10'000, nullptr, [](Line& a) -> auto& { return a.sc.commandMs; },
             "time each command takes"),
    R::Count("command_log", 0, 1'000'000, "entries",
             [](Line& a, uint64_t n) { a.sc.commandLogEntries = static_cast<uint32_t>(n); },
             "entries each slot's command log keeps (0: none)"),
    R::Text("sysfs_root", [](Line& a) -> auto& { return a.sc.sysfsRoot; }, "where the disk links point"),
};
// clang-format on

}  // namespace

// The table is a constant that lives as long as the program, so the span and the row pointers
// FindRow takes from it stay valid. FindRow returns the first match, so a key listed twice would
// only reach its earlier row.
std::span<const KeyRow<Line>> LineKeyRows() { return kLineKeys; }

}  // namespace sim::scenario
