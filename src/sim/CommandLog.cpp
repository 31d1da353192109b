/*
 * Keeps a bounded command history under one mutex. Add packs an entry into a small record and
 * replaces the fault text with a number into faults_; Expand turns it back when entries are read.
 * The vector grows to its capacity and then becomes a ring, which Ordered unrolls wherever age
 * matters.
 */
#include "sim/CommandLog.h"

#include <algorithm>
#include <cstdio>

namespace sim {

bool LoggedCommand::StartsWith(std::initializer_list<uint8_t> prefix) const {
  return prefix.size() <= cdb.size() && std::equal(prefix.begin(), prefix.end(), cdb.begin());
}

size_t CommandLog::EntryBytes() { return sizeof(Stored); }

void CommandLog::SetCapacity(size_t capacity) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Unrolled first, so the oldest entries stand in front and the cut below drops them: five
  // entries and a new capacity of 3 lose the first two. With oldest_ back at 0, a log that has
  // room again can simply append.
  std::vector<Stored> kept = Ordered();
  if (kept.size() > capacity) kept.erase(kept.begin(), kept.end() - static_cast<std::ptrdiff_t>(capacity));
  entries_ = std::move(kept);
  entries_.shrink_to_fit();
  oldest_ = 0;
  capacity_ = capacity;
  // Only safe because no entry is left; otherwise the stored fault numbers would point at removed
  // texts.
  if (capacity_ == 0) faults_.clear();
}

size_t CommandLog::Capacity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return capacity_;
}

// The caller holds mutex_; taking it here would deadlock, as it isn't recursive.
std::vector<CommandLog::Stored> CommandLog::Ordered() const {
  std::vector<Stored> out;
  out.reserve(entries_.size());
  out.insert(out.end(), entries_.begin() + static_cast<std::ptrdiff_t>(oldest_), entries_.end());
  out.insert(out.end(), entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(oldest_));
  return out;
}

void CommandLog::Add(const LoggedCommand& entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (capacity_ == 0) return;
  Stored stored{};
  stored.timeMs = entry.timeMs;
  stored.cdb = entry.cdb;
  stored.length = entry.length;
  stored.timeoutSeconds = entry.timeoutSeconds;
  stored.osError = entry.osError;
  stored.direction = static_cast<uint8_t>(entry.direction);
  stored.scsiStatus = entry.scsiStatus;
  if (!entry.fault.empty()) {
    auto found = std::find(faults_.begin(), faults_.end(), entry.fault);
    // The limit keeps index + 1 within 16 bits: the first text gets number 1, the last possible
    // one 65,535, and 0 stays free for no fault.
    if (found == faults_.end() && faults_.size() < 0xFFFF) found = faults_.insert(faults_.end(), entry.fault);
    // Past 65,535 different rule texts the last one stands for the rest.
    stored.fault = static_cast<uint16_t>(found == faults_.end() ? faults_.size() : (found - faults_.begin()) + 1);
  }
  if (entries_.size() < capacity_) {
    entries_.push_back(stored);
  } else {
    // Full: the newest entry takes the oldest one's place.
    entries_[oldest_] = stored;
    // With three entries oldest_ runs 0, 1, 2, 0. The size can't be 0 here, since a zero capacity
    // returned above.
    oldest_ = (oldest_ + 1) % entries_.size();
  }
}

LoggedCommand CommandLog::Expand(const Stored& stored) const {
  LoggedCommand entry;
  entry.timeMs = stored.timeMs;
  entry.cdb = stored.cdb;
  entry.direction = static_cast<plat::DataDirection>(stored.direction);
  entry.length = stored.length;
  entry.timeoutSeconds = stored.timeoutSeconds;
  entry.osError = stored.osError;
  entry.scsiStatus = stored.scsiStatus;
  if (stored.fault != 0) entry.fault = faults_[stored.fault - 1u];
  return entry;
}

std::vector<LoggedCommand> CommandLog::Entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<LoggedCommand> out;
  out.reserve(entries_.size());
  for (const Stored& stored : Ordered()) out.push_back(Expand(stored));
  return out;
}

size_t CommandLog::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

// The predicate runs with the lock held, so it must not call back into this log. It sees entries
// in storage order, not by age.
size_t CommandLog::Count(const std::function<bool(const LoggedCommand&)>& predicate) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const Stored& stored : entries_) n += predicate(Expand(stored)) ? 1 : 0;
  return n;
}

// Compares the stored blocks directly, which spares the expansion and the copy of the fault text.
// An empty prefix counts every entry.
size_t CommandLog::CountPrefix(std::initializer_list<uint8_t> prefix) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const Stored& stored : entries_) {
    if (prefix.size() <= stored.cdb.size() && std::equal(prefix.begin(), prefix.end(), stored.cdb.begin())) ++n;
  }
  return n;
}

void CommandLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  oldest_ = 0;
  faults_.clear();
}

std::string HexBytes(const uint8_t* bytes, size_t count) {
  std::string out;
  // Room for a space, two digits and the terminating zero.
  char buf[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(buf, sizeof buf, i == 0 ? "%02X" : " %02X", bytes[i]);
    out += buf;
  }
  return out;
}

}  // namespace sim
