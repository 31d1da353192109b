// What a slot's status box shows once its drive is identified: the capacity line
// and the identity lines (model, serial, version), "*" separating the lines.
#pragma once

#include <cstdint>
#include <string>

namespace mainpage {

inline constexpr const char* kIdentifyError = "Error";

// The running code, as the running-code check sorted it.
struct RunningCode {
  bool bootCode = false;        // the drive runs its boot code
  bool firmware = false;        // it runs firmware from flash ...
  bool burnInFirmware = false;  // ... which is a burn-in or self-test firmware
};

// Whether the capacity line shows the chosen capacity: normal firmware runs and
// the slot's identify was asked for by a Scan.
bool ShowsChosenCapacity(const RunningCode& code, bool identifyPending);

// The capacity line of a drive of `sizeMb` MB; `chosen` is the chosen capacity in
// GB (used only when ShowsChosenCapacity).
std::string CapacityLine(int64_t sizeMb, int slotNumber, const RunningCode& code, bool identifyPending, int chosen);

// The whole text from the 512-byte identity page (ATA string order) and the
// capacity line. The slot count decides how many lines the model takes (four of
// 10 characters with 8 slots, else two) and whether the version line shows.
std::string IdentityText(const uint8_t* page512, int slotNumber, const std::string& capacityLine);

// One slot's identify, as its thread runs it: opens drive index `port` through a
// probe engine, reads size, running code, system information (when the chosen
// capacity shows) and the identity page. `u2aMode` asks for ATA IDENTIFY DEVICE,
// else the controller's firmware-name page. Gives "Error" when the drive cannot be
// opened or a read fails, at once for port 0.
struct IdentifyRequest {
  int port = 0;  // drive index (U2A: mapping index + 1)
  // U2A: the location code of the slot's port. When given, the drive index is
  // looked up again when the identify starts, so an enumeration that moved the
  // disk to another index since the slot was placed still reaches that disk.
  std::string portCode;
  bool identifyPending = false;
  int slotNumber = 8;  // "SlotNumber" of the tool settings
  bool u2aMode = true;
};
std::string IdentifySlot(const IdentifyRequest& request);

}  // namespace mainpage
