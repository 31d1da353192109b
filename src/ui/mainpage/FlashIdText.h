// Texts of the Flash ID dialog: the identity strings decoded from IDENTIFY DEVICE
// data, and the per-CE flash IDs of the scan-all table with the channels' mismatch
// texts.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace mainpage {

struct IdentifyTexts {
  std::string serial, firmware, model;  // as shown in SN, FW Name, Model Name
};

// Serial (bytes 20-39), firmware revision (46-53), model (54-93), byte pairs
// swapped and trimmed; firmware "SBFS..." shows " - -"; an empty serial shows
// "Not ROM Mode" in all three.
IdentifyTexts DecodeIdentifyTexts(std::span<const uint8_t, 512> identify);

struct FlashIdTable {
  std::array<std::string, 16> ids;  // "%02X ..." of CE 0-15
  std::string error;                // "CH0: ...CH1: ..." or empty
};

// `driveFlashId`: the drive's own flash ID text; `flashName(ce)`: the CE's flash
// name, empty when unknown. Absent CEs (all zero) and IDs equal to the drive's
// (case ignored) are no mismatch.
FlashIdTable BuildFlashIdTable(std::span<const uint8_t, 512> table, const std::string& driveFlashId,
                               const std::function<std::string(int)>& flashName);

}  // namespace mainpage
