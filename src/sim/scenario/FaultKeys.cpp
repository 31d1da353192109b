// The keys of what fails on a slot's drive: named drive faults and fault rules,
// preformat and data-path faults, the erase-all command's time and failures, lost
// and narrowed timing windows; and the checks of these once the slot is complete.
#include <algorithm>

#include "sim/BadBlockPlan.h"
#include "sim/DriveReplies.h"
#include "sim/scenario/SlotBuild.h"

namespace sim::scenario {
namespace {

using R = SlotRows;

// Fills the set of edges that the timing scan will not find. The value replaces what was there,
// and each item becomes one entry of duty, channel, bank, die and edge number.
bool SetLostEdges(Slot& a) {
  // Clearing first makes "none" leave an empty set and lets a later line replace an earlier one
  // instead of adding to it.
  a.d.timing.lostEdges.clear();
  if (a.t == "none") return true;
  const char* wants =
      "none or a list of <duty>/<channel>/<bank>[/<die>][:<edge>] (duty 0-15, channel 0-1, bank 0-7, die 0-7; "
      "edge rmin, rmax, wmin or wmax)";
  if (!ListItems(a.t, a.items)) return a.wrong(wants);
  // The position of a name is the number stored for its edge, so the order matters. The names must
  // also keep up with kTimingEdges: if that grew alone, the extra entries would be null and the
  // comparison below would read through a null pointer.
  static const char* const kEdgeNames[kTimingEdges] = {"rmin", "rmax", "wmin", "wmax"};
  for (const std::string& item : a.items) {
    const size_t colon = item.find(':');
    // Without a suffix the edge stays 0, which is "rmin", the documented default.
    int edge = 0;
    if (colon != std::string::npos) {
      const std::string name = Trim(item.substr(colon + 1));
      // A suffix must match a name, so the default is replaced by -1 first. Whatever is still -1
      // after the loop was an unknown or empty name and is refused.
      edge = -1;
      for (int e = 0; e < kTimingEdges; ++e) {
        if (name == kEdgeNames[e]) edge = e;
      }
      if (edge < 0) return a.wrong(wants);
    }
    // When there is no colon, substr(0, npos) returns the whole item, so both forms take the same
    // path.
    const std::string place = Trim(item.substr(0, colon));
    uint64_t v[4] = {};
    // The number of slashes tells the two forms apart: three of them mean that a die is named. Any
    // other count is parsed as three numbers.
    const bool withDie = std::count(place.begin(), place.end(), '/') == 3;
    // The array starts at zero, so without a die v[3] is 0 and passes its check. The limits apply
    // only once SlashNumbers has accepted the text.
    if (!SlashNumbers(place, v, withDie ? 4 : 3) || v[0] > 15 || v[1] > 1 || v[2] > 7 || v[3] > 7) {
      return a.wrong(wants);
    }
    // Without a named die, kEveryDie takes its place, which keeps "all dies" distinct from die 0.
    // "5/1/3/2:wmax" is stored as duty 5, channel 1, bank 3, die 2, edge 3, while "5/1/3" ends in
    // kEveryDie and edge 0.
    a.d.timing.lostEdges.insert({static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                                 withDie ? static_cast<int>(v[3]) : kEveryDie, edge});
  }
  return true;
}

// Fills the table of amounts by which banks have their maxima lowered. It works like SetLostEdges,
// but has no duty, since the amount applies at every duty, and the part after the colon is
// required.
bool SetNarrowed(Slot& a) {
  a.d.timing.narrowed.clear();
  if (a.t == "none") return true;
  const char* wants =
      "none or a list of <channel>/<bank>[/<die>]:<amount> (channel 0-1, bank 0-7, die 0-7, amount 0-511)";
  if (!ListItems(a.t, a.items)) return a.wrong(wants);
  for (const std::string& item : a.items) {
    const size_t colon = item.find(':');
    uint64_t amount = 0;
    // The missing colon has to be tested first. With npos, colon + 1 wraps to 0 and the whole item
    // would be taken for the amount.
    if (colon == std::string::npos || !ToUint(Trim(item.substr(colon + 1)), amount) || amount > 511) {
      return a.wrong(wants);
    }
    const std::string place = Trim(item.substr(0, colon));
    uint64_t v[3] = {};
    // Two slashes mean that a die is named, one means the whole bank. In the short form v[2] stays
    // 0 and passes its range check.
    const bool withDie = std::count(place.begin(), place.end(), '/') == 2;
    if (!SlashNumbers(place, v, withDie ? 3 : 2) || v[0] > 1 || v[1] > 7 || v[2] > 7) return a.wrong(wants);
    // "1/3:20" stores 20 under channel 1, bank 3 and kEveryDie. "1/3/2:40" has a key of its own,
    // so both can stand side by side, while repeating the same place keeps the last amount.
    a.d.timing
        .narrowed[{static_cast<int>(v[0]), static_cast<int>(v[1]), withDie ? static_cast<int>(v[2]) : kEveryDie}] =
        static_cast<uint16_t>(amount);
  }
  return true;
}

// One row a key, most rows one line (the formatter would break every row).
// clang-format off
const KeyRow<Slot> kFaultKeys[] = {
    R::Custom("state_fault", "text", "a named drive fault",
              [](Slot& a) {
                // The names are compared in lower case, and the lower-case form is what gets
                // stored, so the entries in kStateFaults have to be in lower case to match.
                const std::string name = Lower(a.v);
                std::string known;
                for (const char* fault : kStateFaults) {
                  if (name == fault) {
                    // The name is added and nothing is cleared, so several state_fault lines give
                    // a drive several faults at once.
                    a.d.stateFaults.insert(name);
                    return true;
                  }
                  // The list of names for the message grows during the search. It is used only
                  // when no name matched, and by then the loop has passed all of them, so it is
                  // complete.
                  known += known.empty() ? fault : std::string(", ") + fault;
                }
                return a.wrong("one of " + known + ", got \"" + a.v + "\"");
              },
              "a named drive fault"),
    R::Custom("fault", "rule", "a fault rule",
              [](Slot& a) {
                // The rule is parsed into a local and appended only on success, so a refused line
                // adds nothing. Each accepted line adds one rule, and the rules keep the order of
                // the lines.
                FaultRule rule;
                std::string why;
                if (!ParseFaultRule(a.v, rule, why)) {
                  a.error = At(a.e.line) + why;
                  return false;
                }
                a.s.faults.push_back(rule);
                return true;
              },
              "a fault rule (below)"),
    // Preformat and the data path.
    R::Number("preformat_ms", 0, 3'600'000, [](Slot& a) -> auto& { return a.f.preformat.busyMs; },
              "preformat busy time, the card state it ends in (hexadecimal)"),
    R::Hex("preformat_status", 0xFF, "the card state it ends in (hexadecimal: 50, 51, 00, ff)",
           [](Slot& a) -> auto& { return a.f.preformat.finalStatus; },
           "preformat busy time, the card state it ends in (hexadecimal)"),
    R::HexBytes("preformat_error", 1, 4,
                "the error case, then optionally the failing CE, CE index and unit index (hexadecimal bytes)",
                [](Slot& a, const std::vector<uint8_t>& b) {
                  // The row's lower bound of one byte makes b[0] valid. The others are optional
                  // and are set to 0 when absent, so a shorter line also clears older values: "03
                  // 05" gives case 3, CE 5, CE index 0 and unit index 0.
                  a.f.preformat.errorCase = b[0];
                  a.f.preformat.failingCe = b.size() > 1 ? b[1] : 0;
                  a.f.preformat.ceIndex = b.size() > 2 ? b[2] : 0;
                  a.f.preformat.unitIndex = b.size() > 3 ? b[3] : 0;
                  return true;
                },
                "error case, then optionally failing CE, CE index and unit index (hexadecimal bytes)"),
    R::Custom("corrupt_lba", "list", "none, or <lba> or <lba>:<byte>",
              [](Slot& a) {
                a.f.corruptReads.clear();
                if (a.t == "none") return true;
                if (!ListItems(a.v, a.items)) return a.wrong("none or a list of <lba> or <lba>:<byte>");
                for (const std::string& item : a.items) {
                  const size_t colon = item.find(':');
                  uint64_t lba = 0, byte = 0;
                  // The byte is parsed only if there is a colon and stays 0 otherwise. "100:17"
                  // therefore corrupts byte 17 of sector 100, and a plain "100" corrupts its first
                  // byte.
                  if (!ToUint(Trim(item.substr(0, colon)), lba) ||
                      (colon != std::string::npos && (!ToUint(Trim(item.substr(colon + 1)), byte) || byte > 511))) {
                    return a.wrong("none or a list of <lba> or <lba>:<byte> (byte 0 to 511), got \"" + item + "\"");
                  }
                  // The LBA is the key, so a sector has one corrupted byte at most, and a second
                  // item for the same LBA replaces the first.
                  a.f.corruptReads[lba] = static_cast<uint32_t>(byte);
                }
                // Whether the LBA exists depends on the finished drive, so that check waits for
                // CheckFeatureFaults. The line is remembered so that its message can still point
                // here; "none" needs no line, as it leaves nothing to check.
                a.build.corruptLbaLine = a.e.line;
                return true;
              },
              "none, or a list of `<lba>` or `<lba>:<byte>`: that byte of the sector reads inverted"),
    R::Custom("dram_flip", "list", "none, or DRAM offsets",
              [](Slot& a) {
                a.f.dramFlips.clear();
                if (a.t == "none") return true;
                if (!ListItems(a.v, a.items)) return a.wrong("none or a list of DRAM offsets");
                for (const std::string& item : a.items) {
                  if (!ToUint(item, a.n)) return a.wrong("none or a list of DRAM offsets, got \"" + item + "\"");
                  // The offset is stored without an upper limit, because the DRAM size may still
                  // change. CheckFeatureFaults compares it later and uses the line noted below.
                  a.f.dramFlips.insert(a.n);
                }
                a.build.dramFlipLine = a.e.line;
                return true;
              },
              "none, or a list of DRAM offsets whose bit 4 reads inverted (boot-code DRAM window)"),
    // The erase-all command: its time, how it ends, flash that fails part-way.
    R::Number("erase_ms", 0, 86'400'000, [](Slot& a, uint64_t ms) { a.f.erase.eraseMs = static_cast<uint32_t>(ms); },
              "erase-all busy time of an erase type, of a table build, fixed instead of from the geometry"),
    R::Number("bbt_build_ms", 0, 86'400'000,
              [](Slot& a, uint64_t ms) { a.f.erase.buildMs = static_cast<uint32_t>(ms); },
              "erase-all busy time of an erase type, of a table build, fixed instead of from the geometry"),
    R::Number("block_erase_us", 0, 1'000'000, [](Slot& a) -> auto& { return a.f.erase.times.blockEraseUs; },
              "erase-all from the geometry: time to erase one block, to read one block's factory mark"),
    R::Number("block_scan_us", 0, 1'000'000, [](Slot& a) -> auto& { return a.f.erase.times.blockScanUs; },
              "erase-all from the geometry: time to erase one block, to read one block's factory mark"),
    R::Number("ce_interleave", 1, 64, [](Slot& a) -> auto& { return a.f.erase.times.ceInterleave; },
              "erase-all from the geometry: dies of one channel erasing at once"),
    R::Choice("erase_outcome", "ok, result, 51, 00, ff, never, refused",
              [](Slot& a, size_t i) {
                using E = EraseOutcome;
                // The array follows the order of the words in the row, one outcome each: "51" is
                // index 2 and picks Failed51, "never" is index 5. A new word needs its outcome at
                // the same position.
                a.f.erase.outcome =
                    std::array{E::Ok, E::ResultNotZero, E::Failed51, E::NoAnswer, E::AllOnes, E::Never, E::Refused}[i];
              },
              "how the erase-all command ends"),
    R::Number("erase_outcome_times", 0, 1000, [](Slot& a) -> auto& { return a.f.erase.outcomeTimes; },
              "the first this many erases end with erase_outcome, the later ones well (0: every one)"),
    R::Custom("erase_fail_dies", "list", "none, or <ce>/<die>",
              [](Slot& a) {
                auto& dies = a.f.erase.faults.failingDies;
                dies.clear();
                // The line is kept for BuildFlashFaults, which can tell only from the finished
                // geometry whether these dies exist.
                a.build.eraseFailDiesLine = a.e.line;
                if (a.t == "none") return true;
                const char* wants = "none or a list of <ce>/<die> (CE position 0-63, die 0-7)";
                if (!ListItems(a.v, a.items)) return a.wrong(wants);
                for (const std::string& item : a.items) {
                  uint64_t v[2] = {};
                  // These are the fixed outer limits of the format, not those of the drive. The
                  // bound of 63 also keeps the later shift of the 64-bit presence bitmap within
                  // its width.
                  if (!SlashNumbers(item, v, 2) || v[0] > 63 || v[1] > 7) return a.wrong(wants);
                  // CE and die are packed into one key, the CE in the upper 32 bits: "3/1" becomes
                  // 0x0000000300000001. BuildFlashFaults takes it apart in the same way, so the
                  // two have to change together.
                  dies.insert((v[0] << 32) | v[1]);
                }
                return true;
              },
              "dies whose every erase fails (the erase ends 51)"),
    R::Text("erase_fail_blocks", [](Slot& a) -> auto& { return a.build.eraseFailBlocks; },
            "blocks that fail their first erase and grow bad (0x34), in the form of `bad_blocks`"),
    R::Number("erase_fail_ppm", 0, 1'000'000, [](Slot& a) -> auto& { return a.f.erase.faults.eraseFailPpm; },
              "chance per million that a good block fails an erase (grown bad 0x34), the program check of a table "
              "build (0x32)"),
    R::Number("program_fail_ppm", 0, 1'000'000, [](Slot& a) -> auto& { return a.f.erase.faults.programFailPpm; },
              "chance per million that a good block fails an erase (grown bad 0x34), the program check of a table "
              "build (0x32)"),
    R::Number("fw_program_fail_ppm", 0, 1'000'000,
              [](Slot& a) -> auto& { return a.f.erase.faults.firmwareProgramFailPpm; },
              "chance per million pages that a program fails: of the firmware (the program ends 51, no valid "
              "firmware left), of a user-data write (the write is aborted, its block grows bad 0x32)"),
    R::Number("write_fail_ppm", 0, 1'000'000, [](Slot& a) -> auto& { return a.f.erase.faults.writeFailPpm; },
              "chance per million pages that a program fails: of the firmware (the program ends 51, no valid "
              "firmware left), of a user-data write (the write is aborted, its block grows bad 0x32)"),
    R::Number("page_program_us", 0, 1'000'000, [](Slot& a) -> auto& { return a.f.erase.times.pageProgramUs; },
              "firmware program from the geometry: time to program one page of the image"),
    R::Number("efuse_cut_fails", 0, 100, [](Slot& a) -> auto& { return a.d.efuse.cutFailures; },
              "how many fuse-cut commands fail before the cuts succeed"),
    // Timing windows lost or narrowed.
    R::Custom("sdll_lost_edge", "list", "none, or <duty>/<channel>/<bank>[/<die>][:<edge>]", SetLostEdges,
              "timing scan: none or a list of `<duty>/<channel>/<bank>[/<die>][:<edge>]` whose edge (rmin, the "
              "default, rmax, wmin, wmax) is not found (AA AA), on every die unless one is named"),
    R::Custom("sdll_narrow", "list", "none, or <channel>/<bank>[/<die>]:<amount>", SetNarrowed,
              "timing scan: the read and write maxima of these banks (or one die of them) lie <amount> lower at "
              "every duty"),
};
// clang-format on

}  // namespace

// Hands out a view of the table, which is otherwise private to this file. The rows are static, so
// the span never outlives them.
std::span<const KeyRow<Slot>> FaultKeyRows() { return kFaultKeys; }

// Completes the flash fault plan from what the rows could only store: it derives the seed, turns
// the erase_fail_blocks text into blocks and checks the failing dies. It needs the final geometry,
// so it must run after the slot's keys have been applied. On failure it returns false with the
// error set, and the plan may be partly filled.
bool BuildFlashFaults(SlotBuild& build, uint64_t slotSeed, std::string& error) {
  DriveState& d = build.spec.drive;
  FlashFaultPlan& faults = d.features.erase.faults;
  // The seed depends on slotSeed alone, so the same slot seed gives the same plan seed on every
  // run, and different slot seeds stay different under the XOR. It has to be set before the parser
  // below, which receives it.
  faults.seed = slotSeed ^ 0xA0761D6478BD642Full;
  // The blocks are rebuilt from the text each time, so nothing from an earlier build is left among
  // them.
  faults.eraseFailBlocks.clear();
  std::string why;
  // The text was only stored when its key was read, since block positions mean nothing without a
  // geometry. It is trimmed and put in lower case here, and the parser's reason is prefixed with
  // the key and the remembered line.
  if (!ParseBadBlockSpec(Lower(Trim(build.eraseFailBlocks.text)), d.geometry, faults.seed, faults.eraseFailBlocks,
                         why)) {
    error = At(build.eraseFailBlocks.line) + "erase_fail_blocks " + why;
    return false;
  }
  const uint64_t present = d.geometry.PresentBitmap();
  // Each key is split back into the CE and die that erase_fail_dies packed: 0x0000000300000001
  // gives CE 3 and die 1.
  for (uint64_t key : faults.failingDies) {
    const uint64_t ce = key >> 32;
    const uint64_t die = key & 0xFFFFFFFFu;
    // The CE must have its bit set in the presence bitmap and the die must be below the dies per
    // CE. With a bitmap of 0x0F and one die per CE, "3/0" passes, "3/1" fails on the die and "4/0"
    // on the CE.
    if (((present >> ce) & 1) == 0 || die >= d.geometry.diesPerCe) {
      error = At(build.eraseFailDiesLine) + "erase_fail_dies " + std::to_string(ce) + "/" + std::to_string(die) +
              ": the drive has no such die (CE positions present and dies per CE)";
      return false;
    }
  }
  return true;
}

// Checks the stored LBAs and DRAM offsets against the finished drive. It changes nothing in the
// build and stops at the first value out of range, with an error that names the line of its key.
bool CheckFeatureFaults(const SlotBuild& build, std::string& error) {
  const DriveState& d = build.spec.drive;
  const uint64_t sectors = ExportedSectors(d);
  for (const auto& [lba, byte] : d.features.corruptReads) {
    // LBAs count from 0, so the last valid one is sectors - 1, and an LBA equal to the sector
    // count is already refused.
    if (lba >= sectors) {
      error = At(build.corruptLbaLine) + "corrupt_lba " + std::to_string(lba) + " is beyond the drive's " +
              std::to_string(sectors) + " sectors";
      return false;
    }
  }
  // The size is widened before the shift. The largest allowed value, 16384 MB, is 2 to the power
  // of 34 bytes and would not fit in 32 bits.
  const uint64_t dramBytes = static_cast<uint64_t>(d.geometry.dramMB) << 20;
  for (uint64_t offset : d.features.dramFlips) {
    // Offsets count from 0 as well: with 1 MB of DRAM, 1048575 is the last one accepted and
    // 1048576 is refused.
    if (offset >= dramBytes) {
      error = At(build.dramFlipLine) + "dram_flip " + std::to_string(offset) + " is beyond the drive's " +
              std::to_string(d.geometry.dramMB) + " MB of DRAM";
      return false;
    }
  }
  return true;
}

}  // namespace sim::scenario
