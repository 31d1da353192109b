// The user area of a simulated drive. What the host writes is kept as descriptors:
// runs of sectors that repeat one written buffer (the pattern) from a given sector
// of it on. A write of the buffer written last, right behind its run, only
// lengthens the run, so a write-read burn-in that writes one pattern over the
// whole drive costs one pattern and one run, and a write about one comparison of
// the data. Zeros are not kept (unwritten sectors read as zero), and equal buffers
// share one pattern, also with the other drives of the process (BytePool.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace sim {

class PatternStore {
 public:
  static constexpr uint32_t kSectorBytes = 512;

  void Read(uint64_t lba, uint32_t sectors, uint8_t* out) const;
  void Write(uint64_t lba, uint32_t sectors, const uint8_t* data);
  void Clear();

  // The runs as they stand, in sector order, for keeping the store in a file, and
  // one run put back (false when it does not fit: empty, overlapping an earlier
  // run, a pattern that is not whole sectors, a phase outside it).
  struct StoredRun {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t phase = 0;
    std::shared_ptr<const std::vector<uint8_t>> pattern;
  };
  std::vector<StoredRun> StoredRuns() const;
  bool RestoreRun(uint64_t start, uint64_t end, uint64_t phase, const std::vector<uint8_t>& pattern);

  bool Empty() const { return runs_.empty(); }
  size_t Runs() const { return runs_.size(); }
  size_t Patterns() const;      // distinct patterns the runs hold
  size_t PatternBytes() const;  // their bytes
  // Bytes of every buffer the store keeps: the runs' patterns and the buffer
  // written last (kept for the next write's comparison until a clearing write
  // leaves no run holding it).
  size_t HeldBytes() const;

 private:
  using Pattern = std::shared_ptr<const std::vector<uint8_t>>;
  struct Run {
    uint64_t end = 0;  // one past the last sector
    Pattern pattern;
    uint64_t phase = 0;  // pattern sector of the run's first sector
  };
  uint64_t PatternSectors(const Run& run) const { return run.pattern->size() / kSectorBytes; }
  // The kept pattern equal to `data` (made from it when none is), which the
  // caller already found to differ from the buffer written last; it becomes last_.
  Pattern Find(const uint8_t* data, size_t bytes);
  // Makes [lba, end) hold `pattern` from sector `phase` on (nullptr: zeros).
  void Assign(uint64_t lba, uint64_t end, const Pattern& pattern, uint64_t phase);
  size_t BytesKept(bool withLast) const;

  std::map<uint64_t, Run> runs_;  // by first sector; never overlapping
  Pattern last_;
};

}  // namespace sim
