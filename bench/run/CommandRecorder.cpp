/*
 * Captures device traffic by wrapping a transport: handles opened through the wrapper copy each
 * request into the recorder and then pass it on unchanged. Add files the copy under the sending
 * thread's timeline, and Keep shares equal outgoing buffers. Replay starts one thread per timeline
 * and sends that list again in order. It reads the lists without taking the mutex, so recording
 * must have ended by then, and the recorder must outlive the transports and handles it wrapped.
 */
#include "run/CommandRecorder.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "platform/Clock.h"
#include "platform/ForwardingTransport.h"

namespace benchsupport {

namespace {

// The hash only picks candidates: Keep compares the bytes themselves, so a collision costs time
// but never merges different buffers. For 200 bytes the first loop mixes in bytes 0, 64, 128 and
// 192, the second bytes 136 to 199.
uint64_t HashOf(const uint8_t* bytes, uint32_t length) {
  uint64_t hash = 1469598103934665603ull ^ length;
  // Every 64th byte and the last ones: enough to tell buffers apart, cheap on large ones.
  for (uint32_t at = 0; at < length; at += 64) hash = (hash ^ bytes[at]) * 1099511628211ull;
  for (uint32_t at = length > 64 ? length - 64 : 0; at < length; ++at) hash = (hash ^ bytes[at]) * 1099511628211ull;
  return hash;
}

class RecordingHandle : public plat::ForwardingHandle {
 public:
  RecordingHandle(std::unique_ptr<plat::IDeviceHandle> inner, CommandRecorder& recorder, std::string path)
      : plat::ForwardingHandle(std::move(inner)), recorder_(recorder), path_(std::move(path)) {}
  plat::ScsiResult Send(const plat::ScsiRequest& request) override {
    RecordedCommand command;
    command.path = path_;
    std::memcpy(command.cdb, request.cdb, sizeof command.cdb);
    command.cdbLength = request.cdbLength;
    command.direction = request.direction;
    command.length = request.length;
    command.timeoutSeconds = request.timeoutSeconds;
    // Recorded before the forward, so a command is listed even when the device then fails it.
    // Bytes are handed over for Out only; a read leaves just its length.
    recorder_.Add(std::move(command), request.direction == plat::DataDirection::Out ? request.data : nullptr);
    return Inner().Send(request);
  }

 private:
  CommandRecorder& recorder_;
  std::string path_;
};

class RecordingTransport : public plat::ForwardingTransport {
 public:
  RecordingTransport(std::shared_ptr<plat::IDeviceTransport> inner, CommandRecorder& recorder)
      : plat::ForwardingTransport(std::move(inner)), recorder_(recorder) {}
  std::unique_ptr<plat::IDeviceHandle> Open(const std::string& path, uint32_t& osError) override {
    auto handle = Inner().Open(path, osError);
    // A failed open adds nothing to the recording.
    if (!handle) return nullptr;
    return std::make_unique<RecordingHandle>(std::move(handle), recorder_, path);
  }

 private:
  CommandRecorder& recorder_;
};

}  // namespace

std::shared_ptr<plat::IDeviceTransport> CommandRecorder::Wrap(std::shared_ptr<plat::IDeviceTransport> inner) {
  return std::make_shared<RecordingTransport>(std::move(inner), *this);
}

size_t CommandRecorder::Count() const {
  std::lock_guard lock(mutex_);
  size_t count = 0;
  for (const auto& [timeline, commands] : commands_) count += commands.size();
  return count;
}

// The caller must hold mutex_, as Add does, since buffers_ is both searched and extended here.
std::shared_ptr<const std::vector<uint8_t>> CommandRecorder::Keep(const uint8_t* bytes, uint32_t length) {
  const uint64_t hash = HashOf(bytes, length);
  auto [first, last] = buffers_.equal_range(hash);
  for (auto it = first; it != last; ++it) {
    const auto& kept = *it->second;
    if (kept.size() == length && std::memcmp(kept.data(), bytes, length) == 0) return it->second;
  }
  auto kept = std::make_shared<const std::vector<uint8_t>>(bytes, bytes + length);
  buffers_.emplace(hash, kept);
  return kept;
}

void CommandRecorder::Add(RecordedCommand command, const uint8_t* out) {
  // Must run on the sender's own thread, as that thread's timeline picks the list.
  const int timeline = plat::CurrentTimeline();
  std::lock_guard lock(mutex_);
  if (out && command.length) command.out = Keep(out, command.length);
  commands_[timeline].push_back(std::move(command));
}

size_t CommandRecorder::Replay(plat::IDeviceTransport& transport) const {
  std::vector<std::thread> threads;
  for (const auto& [timeline, commands] : commands_) {
    // The captured references hold because the map does not change here and every thread is joined
    // before the return.
    threads.emplace_back([&transport, timeline = timeline, &commands = commands] {
      plat::TimelineScope bound(timeline);
      std::vector<uint8_t> buffer;
      for (const RecordedCommand& command : commands) {
        uint32_t osError = 0;
        auto handle = transport.Open(command.path, osError);
        if (!handle) continue;
        plat::ScsiRequest request;
        std::memcpy(request.cdb, command.cdb, sizeof request.cdb);
        request.cdbLength = command.cdbLength;
        request.direction = command.direction;
        request.length = command.length;
        request.timeoutSeconds = command.timeoutSeconds;
        if (command.out) {
          // The tool fills its buffer before each write; so does this.
          buffer.assign(command.out->begin(), command.out->end());
        } else if (buffer.size() < command.length) {
          // Only grows: after a 4096-byte write, a 512-byte read reuses the buffer as it is, and
          // an 8192-byte read extends it.
          buffer.resize(command.length);
        }
        request.data = command.length ? buffer.data() : nullptr;
        handle->Send(request);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  size_t count = 0;
  for (const auto& [timeline, commands] : commands_) count += commands.size();
  return count;
}

}  // namespace benchsupport
