// Shared pieces of the command-builder tests: the transport mode for a test's
// scope, the access key pinned to its built-in pattern, and caller buffers.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "device/DriveCommand.h"

namespace buildertest {

// Drive index every builder test uses (PhysicalDrive number in tester mode,
// mapping position in U2A mode).
inline constexpr int kDrive = 1;
// The link of kDrive's mapping entry in U2A mode.
inline constexpr const char* kDriveLink = "sysfs/devices/usb1/1-3/block/sdb#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

// The transport mode of a test's command objects (CDriveCommand command(kDrive,
// mode.Mode())), and in U2A mode a mapping entry for kDrive for the scope; an
// empty mapping comes back afterwards.
class ScopedMode {
 public:
  explicit ScopedMode(bool u2a);
  ~ScopedMode();
  ScopedMode(const ScopedMode&) = delete;
  ScopedMode& operator=(const ScopedMode&) = delete;

  TransportMode Mode() const { return mode_; }

 private:
  TransportMode mode_;
};

// Sets the "AccessKey" platform setting for the scope (an empty text means the
// built-in pattern, whatever ferrodan-platform.ini says).
class ScopedAccessKeySetting {
 public:
  explicit ScopedAccessKeySetting(const std::string& value = "");
  ~ScopedAccessKeySetting();
  ScopedAccessKeySetting(const ScopedAccessKeySetting&) = delete;
  ScopedAccessKeySetting& operator=(const ScopedAccessKeySetting&) = delete;

 private:
  std::optional<std::string> previous_;
};

// Caller buffers: `out` holds a recognisable pattern (what write builders must
// send), `in` receives replies.
struct Buffers {
  static constexpr size_t kSize = 1u << 20;
  std::vector<uint8_t> in = std::vector<uint8_t>(kSize, 0);
  std::vector<uint8_t> out = Pattern();

  static std::vector<uint8_t> Pattern() {
    std::vector<uint8_t> bytes(kSize);
    for (size_t i = 0; i < kSize; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256 + 1);
    return bytes;
  }
};

}  // namespace buildertest
