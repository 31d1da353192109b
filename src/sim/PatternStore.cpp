/*
 * Keeps sector contents as an ordered map of runs, each pointing at a shared pattern buffer. A
 * write chooses its pattern (the last one, none for zeros, or a pooled one), then Assign cuts the
 * range out of the old runs before it lays and joins the new one. Reads walk the runs in order and
 * fill the gaps. last_ carries a buffer from one write to the next, and RestoreRun replaces it
 * too, through Find.
 */
#include "sim/PatternStore.h"

#include "sim/BytePool.h"
#include "sim/ChunkBytes.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace sim {

void PatternStore::Read(uint64_t lba, uint32_t sectors, uint8_t* out) const {
  const uint64_t end = lba + sectors;
  // Sectors from `filled` on are not laid yet; the gaps between runs read as zero.
  uint64_t filled = lba;
  auto zeroUpTo = [&](uint64_t to) {
    if (to > filled)
      std::memset(out + (filled - lba) * kSectorBytes, 0, static_cast<size_t>(to - filled) * kSectorBytes);
  };
  auto it = runs_.upper_bound(lba);
  // The run before may start below lba and still reach into the range; one that ends too early is
  // skipped in the loop.
  if (it != runs_.begin()) --it;
  for (; it != runs_.end() && it->first < end; ++it) {
    const uint64_t start = it->first;
    const Run& run = it->second;
    if (run.end <= lba) continue;
    const uint64_t from = std::max(start, lba), to = std::min(run.end, end);
    zeroUpTo(from);
    const uint64_t period = PatternSectors(run);
    // A run from sector 100 with phase 2 and period 8, read from 109, starts at (2 + 9) % 8 = 3:
    // five sectors are copied, then the pattern wraps to 0.
    uint64_t at = (run.phase + (from - start)) % period;
    for (uint64_t s = from; s < to;) {
      const uint64_t n = std::min(to - s, period - at);
      std::memcpy(out + (s - lba) * kSectorBytes, run.pattern->data() + at * kSectorBytes,
                  static_cast<size_t>(n) * kSectorBytes);
      s += n;
      at = 0;
    }
    filled = to;
  }
  zeroUpTo(end);
}

PatternStore::Pattern PatternStore::Find(const uint8_t* data, size_t bytes) {
  return last_ = PoolBytes(data, bytes, HashBytes(data, bytes));
}

void PatternStore::Write(uint64_t lba, uint32_t sectors, const uint8_t* data) {
  if (sectors == 0) return;
  const size_t bytes = static_cast<size_t>(sectors) * kSectorBytes;
  // Tried first because it needs no hash. Reusing the same pointer also lets Assign join runs, as
  // it compares patterns by address.
  if (last_ && last_->size() == bytes && std::memcmp(last_->data(), data, bytes) == 0) {
    Assign(lba, lba + sectors, last_, 0);
  } else if (AllZeroBytes(data, bytes)) {
    Assign(lba, lba + sectors, nullptr, 0);
  } else {
    Assign(lba, lba + sectors, Find(data, bytes), 0);
  }
}

void PatternStore::Assign(uint64_t lba, uint64_t end, const Pattern& pattern, uint64_t phase) {
  // Cut what lies in [lba, end) out of the runs, keeping their parts outside.
  auto it = runs_.upper_bound(lba);
  if (it != runs_.begin()) {
    auto before = std::prev(it);
    if (before->second.end > lba) it = before;
  }
  while (it != runs_.end() && it->first < end) {
    const uint64_t start = it->first;
    // Copied before the erase, which destroys the map's entry; the copy's parts outside the range
    // go back in.
    Run run = it->second;
    it = runs_.erase(it);
    if (start < lba) runs_.emplace(start, Run{lba, run.pattern, run.phase});
    if (run.end > end) {
      // Cutting [5, 10) out of a run [0, 20) with phase 0 and period 8 leaves [0, 5) and a tail
      // from 10 with phase 2.
      const uint64_t tailPhase = (run.phase + (end - start)) % PatternSectors(run);
      it = runs_.emplace(end, Run{run.end, run.pattern, tailPhase}).first;
      break;
    }
  }
  if (!pattern) {
    // A clearing write: the buffer written last is let go once no run holds it.
    if (last_ && std::none_of(runs_.begin(), runs_.end(), [&](const auto& r) { return r.second.pattern == last_; }))
      last_.reset();
    return;
  }

  // The new run, joined with a neighbour that continues the same pattern seamlessly.
  const uint64_t period = pattern->size() / kSectorBytes;
  uint64_t start = lba;
  Run run{end, pattern, phase % period};
  auto next = runs_.lower_bound(end);
  if (next != runs_.begin()) {
    auto prev = std::prev(next);
    // Touching is not enough: behind a run [0, 6) with phase 0 and period 8, the new run must
    // begin at phase 6 to be joined.
    if (prev->second.end == lba && prev->second.pattern == pattern &&
        (prev->second.phase + (lba - prev->first)) % period == run.phase) {
      start = prev->first;
      run.phase = prev->second.phase;
      runs_.erase(prev);
    }
  }
  // Uses the start and phase as the join above may have moved them, so one write can close the gap
  // between two runs.
  if (next != runs_.end() && next->first == end && next->second.pattern == pattern &&
      (run.phase + (end - start)) % period == next->second.phase) {
    run.end = next->second.end;
    runs_.erase(next);
  }
  runs_.emplace(start, std::move(run));
}

std::vector<PatternStore::StoredRun> PatternStore::StoredRuns() const {
  std::vector<StoredRun> runs;
  runs.reserve(runs_.size());
  for (const auto& [start, run] : runs_) runs.push_back({start, run.end, run.phase, run.pattern});
  return runs;
}

bool PatternStore::RestoreRun(uint64_t start, uint64_t end, uint64_t phase, const std::vector<uint8_t>& pattern) {
  if (end <= start || pattern.empty() || pattern.size() % kSectorBytes != 0) return false;
  if (phase >= pattern.size() / kSectorBytes) return false;
  // Runs never overlap and are sorted, so checking the two neighbours is enough.
  auto next = runs_.lower_bound(start);
  if (next != runs_.end() && next->first < end) return false;
  if (next != runs_.begin() && std::prev(next)->second.end > start) return false;
  runs_.emplace(start, Run{end, Find(pattern.data(), pattern.size()), phase});
  return true;
}

void PatternStore::Clear() {
  runs_.clear();
  last_.reset();
}

size_t PatternStore::Patterns() const {
  std::unordered_set<const void*> seen;
  for (const auto& [start, run] : runs_) seen.insert(run.pattern.get());
  return seen.size();
}

size_t PatternStore::PatternBytes() const { return BytesKept(false); }

size_t PatternStore::HeldBytes() const { return BytesKept(true); }

// Counts each buffer once by address, however many runs share it.
size_t PatternStore::BytesKept(bool withLast) const {
  std::unordered_set<const void*> seen;
  size_t bytes = 0;
  for (const auto& [start, run] : runs_) {
    if (seen.insert(run.pattern.get()).second) bytes += run.pattern->size();
  }
  if (withLast && last_ && seen.insert(last_.get()).second) bytes += last_->size();
  return bytes;
}

}  // namespace sim
