// A drive's flash holding a firmware image the scenario names (`flash_image`), as
// programming that image through ISP leaves it: the normal code's 16 KiB head and
// its data in 64 KiB blocks, valid firmware of the kind and name the head's tag
// gives (FirmwareImageBuilder.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/DriveState.h"

namespace sim {

// Puts the normal code of a descrambled image into the flash; false with the reason
// when the image has no normal code with a firmware tag.
bool PutImageInFlash(DriveState& state, const std::vector<uint8_t>& image, std::string& why);

// The built-in image for a drive: the simulator's own image of the firmware the
// drive is given (its burn-in firmware when it runs that, else its production
// firmware), descrambled.
std::vector<uint8_t> BuiltInImage(const DriveState& state);

// A single-image firmware file as the tool reads it, descrambled; false with the
// reason when it cannot be read.
bool ReadImageFile(const std::string& hostPath, std::vector<uint8_t>& image, std::string& why);

}  // namespace sim
