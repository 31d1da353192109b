// Per-slot record of every command that reached a simulated device: the block as
// sent, direction, length, time-out, and how it ended (OS error, SCSI status, the
// fault rule that acted). Tests assert on it.
//
// The log keeps the newest `capacity` entries (0: it keeps none). Entries are
// stored compactly (about 40 bytes, the fault rule's text once per log) and
// handed out whole.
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
  std::string fault;  // text of the fault rule that acted; empty when none

  bool Ok() const { return osError == 0 && scsiStatus == 0; }
  bool StartsWith(std::initializer_list<uint8_t> prefix) const;
};

// What the tests get (the newest 200,000 commands of each slot); the program keeps
// a smaller log (SimTransportFactory.h).
inline constexpr size_t kFullCommandLog = 200'000;

class CommandLog {
 public:
  explicit CommandLog(size_t capacity = kFullCommandLog) : capacity_(capacity) {}

  void SetCapacity(size_t capacity);
  size_t Capacity() const;
  void Add(const LoggedCommand& entry);
  std::vector<LoggedCommand> Entries() const;
  size_t Size() const;
  size_t Count(const std::function<bool(const LoggedCommand&)>& predicate) const;
  // Commands whose block begins with `prefix`.
  size_t CountPrefix(std::initializer_list<uint8_t> prefix) const;
  void Clear();
  // Bytes one stored entry takes (for the memory figures).
  static size_t EntryBytes();

 private:
  struct Stored {
    uint64_t timeMs;
    std::array<uint8_t, 16> cdb;
    uint32_t length;
    uint32_t timeoutSeconds;
    uint32_t osError;
    uint16_t fault;  // 0: none, else 1 + index into faults_
    uint8_t direction;
    uint8_t scsiStatus;
  };
  LoggedCommand Expand(const Stored& stored) const;
  std::vector<Stored> Ordered() const;  // oldest first

  mutable std::mutex mutex_;
  size_t capacity_;
  std::vector<Stored> entries_;  // a ring once full: oldest_ is the oldest entry
  size_t oldest_ = 0;
  std::vector<std::string> faults_;  // the texts of the rules that acted, each once
};

// "08 F2 71 01 21 13 ..." for messages.
std::string HexBytes(const uint8_t* bytes, size_t count);

}  // namespace sim
