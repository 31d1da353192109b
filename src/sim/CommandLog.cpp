#include "sim/CommandLog.h"

#include <algorithm>
#include <cstdio>

namespace sim {

bool LoggedCommand::StartsWith(std::initializer_list<uint8_t> prefix) const {
  return prefix.size() <= cdb.size() && std::equal(prefix.begin(), prefix.end(), cdb.begin());
}

void CommandLog::Add(LoggedCommand entry) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (entries_.size() >= capacity_) {
    // Keep the newest entries: drop the oldest half at once.
    size_t drop = capacity_ / 2 + 1;
    entries_.erase(entries_.begin(), entries_.begin() + static_cast<std::ptrdiff_t>(drop));
    dropped_ += drop;
  }
  entries_.push_back(std::move(entry));
}

std::vector<LoggedCommand> CommandLog::Entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

size_t CommandLog::Size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

size_t CommandLog::Count(const std::function<bool(const LoggedCommand&)>& predicate) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(), predicate));
}

size_t CommandLog::CountPrefix(std::initializer_list<uint8_t> prefix) const {
  return Count([&](const LoggedCommand& e) { return e.StartsWith(prefix); });
}

void CommandLog::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  dropped_ = 0;
}

std::string HexBytes(const uint8_t* bytes, size_t count) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(buf, sizeof buf, i == 0 ? "%02X" : " %02X", bytes[i]);
    out += buf;
  }
  return out;
}

}  // namespace sim
