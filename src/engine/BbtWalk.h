// The walk over one (CE slot, die) of a bad-block table that the counting, listing
// and text-file steps share, and the notes a walk leaves for the report.
#pragma once

#include <cstddef>
#include <set>
#include <string>

#include "engine/BbtRecords.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"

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

// Calls f(target, row, plane, index) for every mark of (slot, die loop index) that
// lies inside a table of `tableBytes`, in block-then-plane order; false when the
// pair does not resolve.
template <typename F>
inline bool WalkDie(const BbtLayout& layout, size_t tableBytes, int slot, int die, WalkNotes& notes, F f) {
  DieTarget t;
  std::string why;
  if (!layout.Resolve(slot, die, t, why)) {
    notes.Add(why);
    return false;
  }
  const uint64_t rows = layout.RowsWithin(tableBytes, t);
  if (rows < layout.RowsPerDie()) {
    notes.Add(FormatText("BBT parameter gives %u block rows, the table of %zu bytes holds %llu of them",
                         layout.RowsPerDie(), tableBytes, static_cast<unsigned long long>(rows)));
  }
  for (uint64_t row = 0; row < rows; ++row) {
    for (uint32_t p = 0; p < layout.Planes(); ++p) {
      f(t, row, p, layout.MarkIndex(t, row, p));
    }
  }
  return true;
}

}  // namespace bbt
