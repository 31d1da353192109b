// The walk over one (CE slot, die) of a bad-block table that the counting, listing
// and text-file steps share, and the notes a walk leaves for the report.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/formats/BbtRecords.h"

namespace bbt {

// Problems met by one walk, each reported once at its end.
class WalkNotes {
 public:
  void Add(const std::string& line) { lines_.insert(line); }
  void Flush(CMPEngine& engine) {
    for (const std::string& line : lines_) engine.WriteReport(line, true);
    lines_.clear();
  }

 private:
  std::set<std::string> lines_;
};

// Calls f(target, row, plane, index) for every mark of a resolved target that lies
// inside a table of `tableBytes`, in block-then-plane order.
template <typename F>
inline void WalkTarget(const BbtLayout& layout, size_t tableBytes, const DieTarget& t, WalkNotes& notes, F f) {
  const uint64_t rows = layout.RowsWithin(tableBytes, t);
  if (rows < layout.RowsPerDie()) {
    notes.Add(FormatText("BBT parameter gives %u block rows, the table of %zu bytes holds %llu of them",
                         layout.RowsPerDie(), tableBytes, static_cast<unsigned long long>(rows)));
  }
  for (uint64_t row = 0; row < rows; ++row) {
    for (uint32_t p = 0; p < layout.Planes(); ++p) { f(t, row, p, layout.MarkIndex(t, row, p)); }
  }
}

// The same for (slot, die loop index); false (with a note) when the pair does not
// resolve.
template <typename F>
inline bool WalkDie(const BbtLayout& layout, size_t tableBytes, int slot, int die, WalkNotes& notes, F f) {
  DieTarget t;
  std::string why;
  if (!layout.Resolve(slot, die, t, why)) {
    notes.Add(why);
    return false;
  }
  WalkTarget(layout, tableBytes, t, notes, f);
  return true;
}

// Different (slot, die) pairs can resolve to the same die of the table (folded dies,
// CE codes that repeat): a step that walks many pairs walks each die of the table
// once and takes what that walk gathered for every pair that lands on it, so its
// work stays linear in the table. `Result` is what one walk gathers.
template <typename Result>
class DieWalkMemo {
 public:
  DieWalkMemo(const BbtLayout& layout, size_t tableBytes) : layout_(layout), tableBytes_(tableBytes) {}

  // The result of (slot, die): walked with gather(result, target, row, plane, index)
  // the first time its die of the table is asked for; nullptr (with a note) when the
  // pair does not resolve.
  template <typename Gather>
  const Result* Get(int slot, int die, WalkNotes& notes, Gather gather) {
    DieTarget t;
    std::string why;
    if (!layout_.Resolve(slot, die, t, why)) {
      notes.Add(why);
      return nullptr;
    }
    auto [it, fresh] = done_.try_emplace(std::make_pair(t.die, t.unit));
    if (fresh) {
      Result& r = it->second;
      WalkTarget(layout_, tableBytes_, t, notes, [&](const DieTarget& target, uint64_t row, uint32_t p, uint64_t at) {
        gather(r, target, row, p, at);
      });
    }
    return &it->second;
  }

 private:
  const BbtLayout& layout_;
  size_t tableBytes_;
  std::map<std::pair<uint32_t, uint32_t>, Result> done_;
};

}  // namespace bbt
