// The keys of what a slot's flash holds: the firmware image and information block,
// the bad-block tables' marks, the burn-in's logs or its plan; and what they build
// once the slot is complete.
#include <filesystem>

#include "sim/BadBlockPlan.h"
#include "sim/BurnInBlocks.h"
#include "sim/BurnInLogs.h"
#include "sim/FlashImage.h"
#include "sim/scenario/SlotBuild.h"

namespace sim::scenario {
namespace {

using R = SlotRows;

// The burn-in rows below share this one text, so a change to what one of those keys takes has to
// be made here too.
constexpr const char* kBurnInHelp =
    "burn-in: none; finished or running (the logs of the plan are on the drive, with both marks or the start mark "
    "only); run (the drive runs its burn-in for `burnin_ms` at a start with power on the burn-in firmware, once each "
    "time that firmware is programmed); the plan: `burnin_ms` flash time, `burnin_result` info record result code, "
    "`burnin_dram` pass, fail or none, `burnin_bad` `<ce>/<channel>/<plane>/<type>` items, `burnin_stl` "
    "`<ce>/<channel>/<type>/<kind>` items";

// The list is emptied first, so a second call replaces the earlier items and "none" leaves it
// empty. Items read before a refused one stay in the list, so the plan is not to be used after a
// false answer.
bool SetBurnInBad(Slot& a) {
  auto& list = a.d.burnInRun.plan.badBlocks;
  list.clear();
  if (a.t == "none") return true;
  const char* wants = "none or a list of <ce>/<channel>/<plane>/<type> (ce 0-31, channel 0-3, plane 0-3, type 1-8)";
  if (!ListItems(a.v, a.items)) return a.wrong(wants);
  for (const std::string& item : a.items) {
    uint64_t v[4] = {};
    // Exactly four numbers are needed, and the ranges are tested before the casts below narrow
    // them. `3/1/0/2` gives ce 3, channel 1, plane 0, type 2; `3/1/0` and `3/1/0/9` are refused.
    if (!SlashNumbers(item, v, 4) || v[0] > 31 || v[1] > 3 || v[2] > 3 || v[3] < 1 || v[3] > 8) return a.wrong(wants);
    BurnInBadBlock b;
    b.ce = static_cast<int>(v[0]);
    b.channel = static_cast<int>(v[1]);
    b.plane = static_cast<int>(v[2]);
    b.type = static_cast<int>(v[3]);
    // The key names no block, so an item gets one by its place: size() is read before push_back,
    // which gives 0x100 to the first item and 0x101 to the second.
    b.block = static_cast<uint16_t>(0x100 + list.size());
    list.push_back(b);
  }
  return true;
}

bool SetBurnInStl(Slot& a) {
  auto& list = a.d.burnInRun.plan.stl;
  list.clear();
  if (a.t == "none") return true;
  const char* wants = "none or a list of <ce>/<channel>/<type>/<kind> (kind 27, 28 or 29)";
  if (!ListItems(a.v, a.items)) return a.wrong(wants);
  for (const std::string& item : a.items) {
    uint64_t v[4] = {};
    // Only the kind has a narrow range; the other three need just fit 0 to 255. `0/2/5/28` passes,
    // `0/2/5/30` does not.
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
}

// One row a key, most rows one line (the formatter would break every row).
// clang-format off
const KeyRow<Slot> kImageKeys[] = {
    R::Text("flash_image", [](Slot& a) -> auto& { return a.build.flashImage; },
            "none, builtin, or a single-image firmware file (relative to the scenario's folder): the flash holds its "
            "normal code"),
    R::YesNo("info_block", [](Slot& a) -> auto& { return a.build.infoBlock; }, "yes / no"),
    R::Text("bad_blocks", [](Slot& a) -> auto& { return a.build.badBlocks; },
            "factory bad blocks: none, seed:<per mille> (drawn, never stored), list:<item>,... (BadBlockPlan.h)"),
    R::Text("later_bad_blocks", [](Slot& a) -> auto& { return a.build.laterBadBlocks; },
            "later bad blocks (0x30), burn-in bad blocks (0x40), in the form of `bad_blocks`"),
    R::Text("rdt_bad_blocks", [](Slot& a) -> auto& { return a.build.rdtBadBlocks; },
            "later bad blocks (0x30), burn-in bad blocks (0x40), in the form of `bad_blocks`"),
    R::Hex("rdt_ce_map", 0xFFFF, "a 16-bit CE map in hexadecimal",
           [](Slot& a, uint64_t map) {
             // The Hex form has already refused values above 0xFFFF, so the cast loses nothing.
             // The lambda takes the value instead of giving a field because the bit below must be
             // set along with the map.
             a.d.bbt.rdtCeMap = static_cast<uint16_t>(map);
             a.d.bbt.rdtDynamicCe = true;
           },
           "the burn-in record's CE map (hexadecimal), with its dynamic-CE bit set"),
    R::Choice("burnin", "none, finished, running, run", [](Slot& a, const std::string& name) { a.build.burnIn = name; },
              kBurnInHelp),
    R::Number("burnin_ms", 1000, 86'400'000, [](Slot& a) -> auto& { return a.d.burnInRun.plan.flashMs; }, kBurnInHelp),
    R::Number("burnin_result", 0, 255, [](Slot& a) -> auto& { return a.d.burnInRun.plan.result; }, kBurnInHelp),
    R::Choice("burnin_dram", "pass, fail, none",
              [](Slot& a, size_t i) {
                // i is the place in "pass, fail, none", so the order of the names matters: pass
                // (0) is tested and passed, fail (1) tested only, none (2) neither.
                a.d.burnInRun.plan.dramTested = i != 2;
                a.d.burnInRun.plan.dramPassed = i == 0;
              },
              kBurnInHelp),
    R::Custom("burnin_bad", "list", "none, or <ce>/<channel>/<plane>/<type>", SetBurnInBad, kBurnInHelp),
    R::Custom("burnin_stl", "list", "none, or <ce>/<channel>/<type>/<kind>", SetBurnInStl, kBurnInHelp),
};
// clang-format on

}  // namespace

std::span<const KeyRow<Slot>> ImageKeyRows() { return kImageKeys; }

// Turns the three bad-block texts into the drive's factory blocks and table marks. It needs the
// final geometry and stops at the first text it cannot read, with the drive then partly filled.
bool BuildBadBlockMarks(SlotBuild& build, uint64_t slotSeed, std::string& error) {
  DriveState& d = build.spec.drive;
  // A row ties a key to its mark and to a salt for the slot's seed. The salts differ so that the
  // same text under two keys does not draw from the same seed; the factory key's salt of 0 leaves
  // the slot's seed as it is.
  struct Key {
    const char* name;
    const KeyText& text;
    uint8_t mark;
    uint64_t salt;
  } keys[] = {
      {"bad_blocks", build.badBlocks, 0x80, 0},
      {"later_bad_blocks", build.laterBadBlocks, 0x30, 0x9E3779B97F4A7C15ull},
      {"rdt_bad_blocks", build.rdtBadBlocks, 0x40, 0xC2B2AE3D27D4EB4Full},
  };
  // Marks already in the table are dropped here, so a step that adds its own, as the burn-in does,
  // has to run after this one.
  d.factoryBadBlocks.Clear();
  d.bbt.marks.clear();
  for (const Key& k : keys) {
    const std::string text = Lower(Trim(k.text.text));
    // Only the factory key takes this short way; a `seed:` text of the other two goes to
    // ParseBadBlockSpec and ends as stored marks.
    if (k.mark == 0x80 && text.rfind("seed:", 0) == 0) {
      // Drawn factory marks are a function of the seed, never stored (FactoryBadBlocks.h).
      double permille = 0;
      if (!ToDouble(text.substr(5), permille) || permille < 0 || permille > 1000) {
        error = At(k.text.line) + "bad_blocks seed:<per mille> wants 0 to 1000";
        return false;
      }
      d.factoryBadBlocks.SetDraw(slotSeed, permille);
      continue;
    }
    std::map<uint64_t, uint8_t> blocks;
    std::string why;
    if (!ParseBadBlockSpec(text, d.geometry, slotSeed ^ k.salt, blocks, why)) {
      error = At(k.text.line) + k.name + " " + why;
      return false;
    }
    for (const auto& [block, cause] : blocks) {
      if (k.mark == 0x80) {
        // The map's key packs two numbers: 0x200000010 splits into 2 from the upper 32 bits and
        // 0x10 from the lower.
        d.factoryBadBlocks.Add(static_cast<int>(block >> 32), static_cast<uint32_t>(block));
        // A factory block gets a table entry only if it has a cause, and the entry then holds the
        // cause without 0x80.
        if (cause != 0) d.bbt.marks[block] |= cause;
      } else {
        // The bits are merged, not replaced: a block named under both later keys without a cause
        // ends as 0x30 | 0x40 = 0x70.
        d.bbt.marks[block] |= static_cast<uint8_t>(k.mark | cause);
      }
    }
  }
  return true;
}

bool BuildFlashImage(SlotBuild& build, const std::string& folder, std::string& error) {
  const std::string& text = build.flashImage.text;
  // No image asked for counts as success, and the flash is left as it is.
  if (text.empty() || Lower(text) == "none") return true;
  DriveState& d = build.spec.drive;
  std::vector<uint8_t> image;
  std::string why;
  if (Lower(text) == "builtin") {
    image = BuiltInImage(d);
  } else {
    std::filesystem::path file(text);
    // With an empty folder a relative path stays as written and is resolved from the process's
    // working directory.
    if (file.is_relative() && !folder.empty()) file = std::filesystem::path(folder) / file;
    if (!ReadImageFile(file.string(), image, why)) {
      error = At(build.flashImage.line) + "flash_image " + why;
      return false;
    }
  }
  if (!PutImageInFlash(d, image, why)) {
    error = At(build.flashImage.line) + "flash_image " + text + " " + why;
    return false;
  }
  return true;
}

bool BuildBurnIn(SlotBuild& build, std::string& error) {
  DriveState& d = build.spec.drive;
  BurnInRun& run = d.burnInRun;
  // Both laid states need logs now; "run" only plans them, and "none" leaves the drive untouched.
  const bool laid = build.burnIn == "finished" || build.burnIn == "running";
  if (!laid && build.burnIn != "run") return true;
  // The log and the table name the same blocks (BurnInBlocks.h); logs laid now
  // come with their marks in the table.
  if (!LayBurnInBlocks(d, laid, error)) return false;
  if (laid) {
    d.burnIn = BuildBurnInLogs(run.plan, d);
    // 0x30 holds the 0x20 of a running burn-in and one bit more, so the two states differ in a
    // single bit.
    d.burnInMarks = build.burnIn == "finished" ? 0x30 : 0x20;
  } else {
    run.planned = true;
    // `burnin_ms` sets flashMs alone; the whole run lasts longer by the plan's dramMs.
    run.durationMs = run.plan.flashMs + run.plan.dramMs;
  }
  return true;
}

}  // namespace sim::scenario
