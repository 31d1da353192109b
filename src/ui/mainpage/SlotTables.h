// The tables that tell which drive sits in which slot, shared by the page's
// threads (UI, port mapping, identify) and read by the runs:
//
//   the slot table   49 entries by slot number (entry 0 unused): the drive index of
//                    the slot, 0 for none. Tester mode: the tester's PhysicalDrive
//                    number; U2A mode: 1 + the disk's index in g_RootDevice's
//                    mapping table.
//   g_SlotPort       25 entries by slot number: the U2A drive index of slots 1..24,
//                    which Start and the bar-code dialog read.
//
// Writers build a whole new table and publish it in one swap under the table's
// lock, so a reader sees either the old or the new table, never a half-cleared one.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>

namespace mainpage {

inline constexpr int kSlotTableSize = 49;
inline constexpr int kSlotPortSize = 25;

template <size_t N>
class PublishedTable {
 public:
  using Values = std::array<int, N>;

  int Get(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= N) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return values_[static_cast<size_t>(index)];
  }
  Values Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
  }
  void Publish(const Values& values) {
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = values;
  }
  void Clear() { Publish(Values{}); }

 private:
  mutable std::mutex mutex_;
  Values values_{};
};

using SlotTable = PublishedTable<kSlotTableSize>;
using SlotPortTable = PublishedTable<kSlotPortSize>;

extern SlotPortTable g_SlotPort;

}  // namespace mainpage
