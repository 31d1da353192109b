#include "line/walk/WalkHistory.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <set>
#include <sstream>

namespace walk {
namespace {

// A small deterministic generator: the same seed draws the same history on every
// machine and library (no std distributions).
class Draw {
 public:
  explicit Draw(uint64_t seed) : state_(seed ^ 0x9E3779B97F4A7C15ull) {}
  uint64_t Next() {  // splitmix64
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return n <= 0 ? 0 : static_cast<int>(Next() % static_cast<uint64_t>(n)); }
  int Between(int lo, int hi) { return lo + Below(hi - lo + 1); }
  bool Chance(int percent) { return Below(100) < percent; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(Below(static_cast<int>(items.size())))];
  }

 private:
  uint64_t state_;
};

using Keys = std::vector<std::pair<std::string, std::string>>;

struct Family {
  const char* name;
  std::vector<std::string> keys;  // every key the family may write
  std::function<Keys(Draw&)> draw;
};

std::string BurnInBadList(Draw& d) {
  // Burn-in bad blocks on one plane of one CE: a few, or more than the scan allows.
  // The walk's drives have four CEs, all on channel 0 (a channel serves eight), and
  // the log names the same blocks the table marks. The CE is drawn as two halves.
  const int count = d.Chance(50) ? d.Between(1, 20) : d.Between(120, 160);
  const int high = d.Below(2), low = d.Below(2), plane = d.Below(2), type = d.Between(2, 8);
  const int ce = high * 2 + low, channel = 0;
  std::string list;
  for (int i = 0; i < count; ++i)
    list += (i ? "," : "") + std::to_string(ce) + "/" + std::to_string(channel) + "/" + std::to_string(plane) + "/" +
            std::to_string(type);
  return list;
}

const std::vector<Family>& Families() {
  static const std::vector<Family> kFamilies = {
      {"bad-blocks",
       {"bad_blocks"},
       [](Draw& d) {
         if (d.Chance(50)) return Keys{{"bad_blocks", "seed:" + std::to_string(d.Between(2, 40))}};
         return Keys{{"bad_blocks", "list:" + std::to_string(d.Below(4)) + "/0." + std::to_string(d.Below(2)) + "x" +
                                        std::to_string(d.Between(100, 160))}};
       }},
      {"later-bad",
       {"later_bad_blocks"},
       [](Draw& d) {
         return Keys{{"later_bad_blocks", "list:" + std::to_string(d.Below(4)) + "/" +
                                              std::to_string(d.Between(5, 900)) + ":e," + std::to_string(d.Below(4)) +
                                              "/" + std::to_string(d.Between(5, 900)) + ":p"}};
       }},
      {"burnin-bad",
       {"burnin_bad"},
       [](Draw& d) {
         return Keys{{"burnin_bad", BurnInBadList(d)}};
       }},
      {"burnin-result",
       {"burnin_result"},
       [](Draw& d) {
         // Codes 1-9 the judgement lets pass; 17-21 it fails (a flash test that
         // timed out, bad blocks over the limit, other or missing flash IDs, a
         // system-block error).
         return Keys{{"burnin_result", std::to_string(d.Chance(50) ? d.Between(1, 9) : d.Between(17, 21))}};
       }},
      {"burnin-dram",
       {"burnin_dram"},
       [](Draw&) {
         return Keys{{"burnin_dram", "fail"}};
       }},
      {"erase",
       {"erase_fail_dies", "erase_outcome", "erase_outcome_times", "erase_fail_ppm"},
       [](Draw& d) {
         switch (d.Below(4)) {
           case 0: return Keys{{"erase_fail_dies", std::to_string(d.Below(4)) + "/0"}};
           case 1: return Keys{{"erase_outcome", "refused"}};
           case 2: return Keys{{"erase_outcome", "refused"}, {"erase_outcome_times", std::to_string(d.Between(1, 3))}};
           default: return Keys{{"erase_fail_ppm", std::to_string(d.Between(100, 3000))}};
         }
       }},
      {"program",
       {"fw_program_fail_ppm", "write_fail_ppm", "program_fail_ppm"},
       [](Draw& d) {
         switch (d.Below(3)) {
           case 0: return Keys{{"fw_program_fail_ppm", d.Chance(50) ? "1000000" : std::to_string(d.Between(1, 200))}};
           case 1: return Keys{{"write_fail_ppm", "1000000"}};
           default: return Keys{{"program_fail_ppm", std::to_string(d.Between(100, 3000))}};
         }
       }},
      {"data",
       {"corrupt_lba"},
       [](Draw& d) {
         static const std::vector<std::string> kLbas = {"0x35:1", "0x37E6898:7", "0x3800003:1", "0x0:0"};
         return Keys{{"corrupt_lba", d.Pick(kLbas)}};
       }},
      {"dram",
       {"dram_flip"},
       [](Draw&) {
         return Keys{{"dram_flip", "0x50004D2"}};
       }},
      {"smart",
       {"smart_status"},
       [](Draw&) {
         return Keys{{"smart_status", "exceeded"}};
       }},
      {"current",
       {"idle_ma"},
       [](Draw& d) {
         return Keys{{"idle_ma", std::to_string(d.Between(480, 600))}};
       }},
      {"short",
       {"short"},
       [](Draw& d) {
         static const std::vector<std::string> kRails = {"5v", "3v3", "both"};
         return Keys{{"short", d.Pick(kRails)}};
       }},
      {"access-key",
       {"key_refused"},
       [](Draw&) {
         return Keys{{"key_refused", "yes"}};
       }},
      {"ce-lost",
       {"ce_map", "ce_count"},
       [](Draw&) {
         return Keys{{"ce_map", "0B"}, {"ce_count", "3"}};
       }},
      {"link",
       {"fault"},
       [](Draw& d) {
         if (d.Chance(50)) return Keys{{"fault", "any times=" + std::to_string(d.Between(1, 3)) + " -> oserror=31"}};
         return Keys{{"fault", "vendor=0x13 at=2 -> disconnect=30000"}};
       }},
      {"slow-start",
       {"boot_ms", "start_51"},
       [](Draw&) {
         return Keys{{"boot_ms", "12000"}, {"start_51", "yes"}};
       }},
      {"sticky",
       {"start_status", "restart_status", "sticky_status"},
       [](Draw& d) {
         if (d.Chance(50)) return Keys{{"start_status", "51"}, {"sticky_status", "yes"}};
         return Keys{{"restart_status", d.Chance(50) ? "D0" : "51"}};
       }},
      {"efuse",
       {"efuse_cut_fails"},
       [](Draw& d) {
         return Keys{{"efuse_cut_fails", std::to_string(d.Between(1, 3))}};
       }},
      {"timing",
       {"sdll_narrow", "sdll_lost_edge"},
       [](Draw& d) {
         if (d.Chance(50)) return Keys{{"sdll_narrow", "1/1:100"}};
         return Keys{{"sdll_lost_edge", "0/0/1/0:wmax"}};
       }},
  };
  return kFamilies;
}

// The families a drive may come down with at a late step: what goes wrong in a
// drive that worked before. Not its make (geometry, factory bad blocks, the CEs
// it has) nor the burn-in plan, which the drive carries from its start.
const std::set<std::string>& LateFamilies() {
  static const std::set<std::string> kLate = {"later-bad",  "erase",   "program", "data",       "dram",
                                              "smart",      "current", "short",   "access-key", "link",
                                              "slow-start", "sticky",  "efuse",   "timing"};
  return kLate;
}

// The named moments a stop may come at: the report lines that end a step.
const std::vector<std::string>& Moments() {
  static const std::vector<std::string> kMoments = {"Check IO State OK",   "Serial Number write to infoblock",
                                                    "ISP Program PRAM OK", "Erase All Block OK",
                                                    "Scan Bad Process OK", "GoodCard Mark OK",
                                                    "[ Error End ]",       "[ End ]"};
  return kMoments;
}

bool Allowed(const GenerateOptions& o, const std::string& name) { return !o.without.count(name); }

// The line's own order, from the history's start.
std::vector<std::string> LineOrder(bool fresh) {
  if (fresh) return {"EraseAll", "RDT", "BurnIn", "RDTResult", "MP", "QC", "FQC"};
  return {"RDTResult", "MP", "QC", "FQC"};
}

const std::vector<std::string> kRework = {"ReMP", "EraseMP", "UpdateFW", "QC", "FQC", "MP", "RDT"};
const std::vector<std::string> kAnyStation = {"EraseAll", "RDT", "BurnIn", "RDTResult", "MP",
                                              "QC",       "FQC", "ReMP",   "EraseMP",   "UpdateFW"};

}  // namespace

std::vector<std::string> FaultFamilies() {
  std::vector<std::string> names;
  for (const Family& f : Families()) names.push_back(f.name);
  return names;
}

std::vector<std::string> FaultKeys() {
  std::vector<std::string> keys;
  for (const Family& f : Families()) keys.insert(keys.end(), f.keys.begin(), f.keys.end());
  return keys;
}

History Generate(uint64_t seed, const GenerateOptions& options) {
  Draw d(seed);
  History h;
  h.seed = seed;
  h.u2a = options.u2a.value_or(d.Chance(50));
  h.slots = d.Between(2, std::max(2, options.maxSlots));
  h.fresh = d.Chance(50);

  std::vector<const Family*> families;
  for (const Family& f : Families())
    if (Allowed(options, f.name)) families.push_back(&f);
  for (int slot = 1; slot <= h.slots && !families.empty(); ++slot) {
    if (!d.Chance(55)) continue;
    const Family& f = *d.Pick(families);
    h.faults.push_back({slot, f.name, f.draw(d)});
  }

  std::vector<std::string> order = LineOrder(h.fresh);
  if (Allowed(options, "out-of-order")) {
    // Out of the line's order: a station left out, two swapped, a station anywhere.
    if (d.Chance(25) && order.size() > 2) order.erase(order.begin() + d.Below(static_cast<int>(order.size())));
    if (d.Chance(25) && order.size() > 2) {
      const int at = d.Below(static_cast<int>(order.size()) - 1);
      std::swap(order[static_cast<size_t>(at)], order[static_cast<size_t>(at) + 1]);
    }
    if (d.Chance(30)) order.insert(order.begin() + d.Below(static_cast<int>(order.size()) + 1), d.Pick(kAnyStation));
    // Drives reach the rack from a station: a history never begins with it.
    if (order.front() == "BurnIn") std::swap(order[0], order[1]);
  }
  if (Allowed(options, "rework")) {
    const int rework = d.Below(4);
    for (int i = 0; i < rework; ++i) {
      const std::string& station = d.Pick(kRework);
      if (station == "RDT") {
        // A drive sent back to the burn-in goes through the rack and the result again.
        order.insert(order.end(), {"RDT", "BurnIn", "RDTResult"});
      } else {
        order.push_back(station);
      }
    }
  }

  std::set<int> out;  // slots whose drive is out of its socket
  for (const std::string& station : order) {
    Step step;
    step.station = station;
    for (int slot = 1; slot <= h.slots; ++slot) {
      if (out.count(slot)) {
        if (Allowed(options, "refill") && d.Chance(40)) {
          step.refill.push_back(slot);
          out.erase(slot);
        }
      } else if (Allowed(options, "empty") && d.Chance(7)) {
        step.empty.push_back(slot);
        out.insert(slot);
      }
    }
    if (station != "BurnIn" && Allowed(options, "stop") && d.Chance(15))
      step.stop = StopAt{d.Between(1, h.slots), d.Pick(Moments()), 1};
    h.steps.push_back(step);
  }

  // Late faults, drawn after the rest so that a history keeps what it drew
  // before: a slot's drive goes wrong at one step of a station (not the rack)
  // and stays so, in a family the slot's fault from the start does not share.
  std::vector<const Family*> late;
  for (const Family* f : families)
    if (LateFamilies().count(f->name)) late.push_back(f);
  if (Allowed(options, "late") && !late.empty() && h.steps.size() >= 2) {
    for (int slot = 1; slot <= h.slots; ++slot) {
      if (!d.Chance(35)) continue;
      const Family& f = *d.Pick(late);
      const size_t at = static_cast<size_t>(d.Between(1, static_cast<int>(h.steps.size()) - 1));
      Keys keys = f.draw(d);
      // The drive was made by then, maybe smaller than the scenario's (a capacity
      // chosen for its bad blocks): its data goes wrong where every drive has data.
      if (std::string(f.name) == "data") keys = {{"corrupt_lba", d.Chance(50) ? "0x35:1" : "0x0:0"}};
      // A drive with a CE lost is another make: no late fault is laid on it.
      bool shared = h.steps[at].station == "BurnIn";
      for (const Fault& other : h.faults)
        shared = shared || (other.slot == slot && (other.family == f.name || other.family == "ce-lost"));
      if (!shared) h.faults.push_back({slot, f.name, keys, at});
    }
  }
  return h;
}

std::string AssemblySerial(int slot) {
  char text[32];
  std::snprintf(text, sizeof text, "QXW%02d000001", slot);
  return text;
}

std::string ScenarioText(const History& h, const std::set<int>& out, size_t step) {
  std::ostringstream s;
  s << "[line]\nname = walk\ndescription = a line of the line walk\nslots = " << h.slots
    << "\nmode = auto\nseed = " << (h.seed % 1000000 + 1) << "\n\n[defaults]\ntester_kind = 4\ntester_fw = 3.08\n";
  if (h.fresh) {
    s << "state = boot\nburnin = run\nburnin_ms = 14400000\n";
  } else {
    s << "state = burnin\nburnin = finished\n";
  }
  s << "serial = QXW{slot}000001\nmodel = QX7310 SATA SSD 60GB\nce_count = 4\ndies = 1\nplanes = 2\n"
       "blocks_per_die = 4096\npages_per_block = 256\npage_kb = 16\ncell = tlc\ndram_mb = 256\n"
       "flash_id = 98 3C 98 B3 76 72 08\nbad_blocks = seed:2\nidle_ma = 150\nmax_ma = 420\nboot_ms = 1500\n";
  for (int slot = 1; slot <= h.slots; ++slot) {
    s << "\n[slot " << slot << "]\n";
    if (out.count(slot) != 0) s << "drive = empty\n";
    for (const Fault& f : h.faults)
      if (f.slot == slot && (step == SIZE_MAX || f.fromStep <= step))
        for (const auto& [key, value] : f.keys) s << key << " = " << value << "\n";
  }
  return s.str();
}

std::string Describe(const History& h) {
  std::ostringstream s;
  s << "seed " << h.seed << ", " << (h.u2a ? "u2a" : "tester") << " mode, " << h.slots << " slots, drives "
    << (h.fresh ? "fresh from assembly" : "back from the burn-in") << "\n";
  for (const Fault& f : h.faults) {
    s << "  slot " << f.slot << " fault " << f.family;
    if (f.fromStep != 0) s << " from step " << f.fromStep + 1;
    s << ":";
    for (const auto& [key, value] : f.keys)
      s << " " << key << " = " << (value.size() > 60 ? value.substr(0, 60) + "..." : value) << ";";
    s << "\n";
  }
  int n = 1;
  for (const Step& step : h.steps) {
    s << "  " << n++ << ". ";
    for (int slot : step.empty) s << "empty slot " << slot << ", ";
    for (int slot : step.refill) s << "refill slot " << slot << ", ";
    s << step.station;
    if (step.stop)
      s << ", stop after slot " << step.stop->slot << " wrote \"" << step.stop->line << "\" (" << step.stop->occurrence
        << ")";
    s << "\n";
  }
  return s.str();
}

namespace {

// The history without slot `slot`: its faults, moves and stops go, later slots move down.
History WithoutSlot(const History& h, int slot) {
  History c = h;
  c.slots = h.slots - 1;
  auto renumber = [slot](std::vector<int>& slots) {
    std::vector<int> kept;
    for (int s : slots)
      if (s != slot) kept.push_back(s > slot ? s - 1 : s);
    slots = kept;
  };
  c.faults.clear();
  for (Fault f : h.faults) {
    if (f.slot == slot) continue;
    if (f.slot > slot) --f.slot;
    c.faults.push_back(f);
  }
  for (Step& step : c.steps) {
    renumber(step.empty);
    renumber(step.refill);
    if (step.stop && step.stop->slot == slot) step.stop.reset();
    if (step.stop && step.stop->slot > slot) --step.stop->slot;
  }
  return c;
}

// The history without its steps [first, last): a late fault comes at the same
// station as before, or at the first step after the cut when its own is cut;
// one that would come after the last step is left out.
History WithoutSteps(const History& h, size_t first, size_t last) {
  History c = h;
  c.steps.erase(c.steps.begin() + static_cast<long>(first), c.steps.begin() + static_cast<long>(last));
  c.faults.clear();
  for (Fault f : h.faults) {
    if (f.fromStep >= last) f.fromStep -= last - first;
    else if (f.fromStep > first) f.fromStep = first;
    if (f.fromStep != 0 && f.fromStep >= c.steps.size()) continue;
    c.faults.push_back(f);
  }
  return c;
}

// Whether a slot's drive is out of its socket somewhere: a refill needs its emptying.
bool MovesHold(const History& h) {
  std::set<int> out;
  for (const Step& step : h.steps) {
    for (int s : step.refill)
      if (!out.erase(s)) return false;
    for (int s : step.empty)
      if (!out.insert(s).second) return false;
  }
  return true;
}

}  // namespace

std::vector<History> Shrinks(const History& h) {
  std::vector<History> out;
  auto add = [&](History c) {
    if (MovesHold(c)) out.push_back(std::move(c));
  };
  // Whole halves of the steps first, then single steps from the end.
  const size_t n = h.steps.size();
  if (n >= 4) {
    add(WithoutSteps(h, n / 2, n));
    add(WithoutSteps(h, 0, n / 2));
  }
  for (size_t i = n; i-- > 0;) add(WithoutSteps(h, i, i + 1));
  if (h.slots > 1)
    for (int slot = h.slots; slot >= 1; --slot) add(WithoutSlot(h, slot));
  for (size_t i = 0; i < h.faults.size(); ++i) {
    History c = h;
    c.faults.erase(c.faults.begin() + static_cast<long>(i));
    add(c);
  }
  for (size_t i = 0; i < n; ++i) {
    if (h.steps[i].stop) {
      History c = h;
      c.steps[i].stop.reset();
      add(c);
    }
    if (!h.steps[i].empty.empty() || !h.steps[i].refill.empty()) {
      History c = h;
      c.steps[i].empty.clear();
      c.steps[i].refill.clear();
      add(c);
    }
  }
  return out;
}

}  // namespace walk
