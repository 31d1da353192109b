// The mass-storage decision by device description: ten fixed descriptions, each
// compared over a fixed number of leading bytes (a count one above the text's
// length takes in the terminating zero, so the whole text must match).
#pragma once

#include <string>

namespace tarnel {

bool IsMassStorageDescription(const std::string& description);

// Descriptions the Linux topology source gives a mass-storage interface by its driver.
inline constexpr const char* kUsbStorageDescription = "USB Mass Storage Device";
inline constexpr const char* kUasDescription = "USB Attached SCSI (UAS) Mass Storage Device";

}  // namespace tarnel
