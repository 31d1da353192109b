// A firmware image file read whole for the settings page's checks and flash list,
// with its bytes descrambled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace settings {

enum class BinReadStatus {
  Ok,
  OpenFailed,  // missing, not a file, or not readable
  TooLarge,    // larger than the largest image file the tool reads
  Empty,       // nothing to read
};

struct BinFileContents {
  BinReadStatus status = BinReadStatus::OpenFailed;
  uint64_t fileSize = 0;
  std::vector<uint8_t> plain;  // descrambled, when Ok
};

BinFileContents ReadBinFile(const std::string& path);

}  // namespace settings
