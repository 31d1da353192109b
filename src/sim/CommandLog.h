// Per-slot record of every command that reached a simulated device: the block as
// sent, direction, length, time-out, and how it ended (OS error, SCSI status, the
// fault rule that acted). Tests assert on it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Transport.h"

namespace sim {

struct LoggedCommand {
  uint64_t timeMs = 0;
  std::array<uint8_t, 16> cdb{};
  plat::DataDirection direction = plat::DataDirection::None;
  uint32_t length = 0;
  uint32_t timeoutSeconds = 0;
  uint32_t osError = 0;
  uint8_t scsiStatus = 0;
  std::string fault;        // text of the fault rule that acted; empty when none

  bool Ok() const { return osError == 0 && scsiStatus == 0; }
  bool StartsWith(std::initializer_list<uint8_t> prefix) const;
};

class CommandLog {
 public:
  explicit CommandLog(size_t capacity = 200'000) : capacity_(capacity) {}

  void Add(LoggedCommand entry);
  std::vector<LoggedCommand> Entries() const;
  size_t Size() const;
  size_t Count(const std::function<bool(const LoggedCommand&)>& predicate) const;
  // Commands whose block begins with `prefix`.
  size_t CountPrefix(std::initializer_list<uint8_t> prefix) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  size_t capacity_;
  std::vector<LoggedCommand> entries_;
  size_t dropped_ = 0;
};

// "08 F2 71 01 21 13 ..." for messages.
std::string HexBytes(const uint8_t* bytes, size_t count);

}  // namespace sim
