// What the Later Bad Result page hands to the later-bad scan it starts: a run flag
// and the page's bad-block limit text ("" or "0" no limit, a number of bad blocks
// per plane, or a number followed by "%" of the blocks per CE). The page sets both
// before its thread starts; the scan applies the limit once and clears the flag,
// and the page's thread clears it again at its end.
#pragma once

#include <mutex>
#include <string>

class CLaterBadResultRequest {
 public:
  void Set(const std::string& limitText) {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = true;
    limit_ = limitText;
  }
  bool Active() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
  }
  std::string Limit() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return limit_;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = false;
  }

 private:
  mutable std::mutex mutex_;
  bool active_ = false;
  std::string limit_;
};

extern CLaterBadResultRequest g_LaterBadResult;
