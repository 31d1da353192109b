// Records the device commands of a pass as the tool sends them (the path each was
// opened on, the command block, the direction, the length and the bytes sent out),
// and sends them again to another line as they were sent: each slot's commands in
// order on a thread of its own, bound to the slot's timeline, with the same bytes
// out and a buffer of the same size in. Buffers that recur (a pattern written
// again and again, the same firmware to every slot) are kept once.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Transport.h"

namespace benchsupport {

struct RecordedCommand {
  std::string path;
  uint8_t cdb[16] = {};
  uint8_t cdbLength = 16;
  plat::DataDirection direction = plat::DataDirection::None;
  uint32_t length = 0;
  uint32_t timeoutSeconds = 0;
  std::shared_ptr<const std::vector<uint8_t>> out;  // the bytes sent, for Out
};

class CommandRecorder {
 public:
  // Forwards to `inner` and records every command sent through it.
  std::shared_ptr<plat::IDeviceTransport> Wrap(std::shared_ptr<plat::IDeviceTransport> inner);

  // The commands by the timeline of the thread that sent them.
  const std::map<int, std::vector<RecordedCommand>>& Commands() const { return commands_; }
  size_t Count() const;

  // Sends every recorded command through `transport`, each opened on its own path
  // as the tool opened it; returns the number of commands sent.
  size_t Replay(plat::IDeviceTransport& transport) const;

  void Add(RecordedCommand command, const uint8_t* out);

 private:
  std::shared_ptr<const std::vector<uint8_t>> Keep(const uint8_t* bytes, uint32_t length);

  mutable std::mutex mutex_;
  std::map<int, std::vector<RecordedCommand>> commands_;
  std::unordered_multimap<uint64_t, std::shared_ptr<const std::vector<uint8_t>>> buffers_;
};

}  // namespace benchsupport
