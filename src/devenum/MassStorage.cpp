#include "devenum/MassStorage.h"

#include <cstddef>
#include <cstring>

namespace tarnel {

namespace {

struct DescriptionRow {
  const char* text;  // bytes in the system code page (936 and 949 rows carry their own bytes)
  size_t compared;
};

// Rows 2, 3, 5, 6: "mass storage (device)" in code page 936; rows 9, 10: the same in 949.
const DescriptionRow kRows[] = {
    {"USB Mass Storage Device", 23},
    {"USB \xB4\xF3\xC8\xDD\xC1\xBF\xB4\xE6\xB4\xA2\xC9\xE8\xB1\xB8", 11},
    {"USB \xB4\xF3\xC8\xDD\xC1\xBF", 7},
    {"USB Attached SCSI (UAS) \xB4\xF3\xC8\xDD\xC1\xBF", 27},
    {"USB Attached SCSI (UAS) \xB4\xF3\xC8\xDD\xC1\xBF\xB4\xE6\xB4\xA2\xC9\xE8\xB1\xB8", 31},
    {"USB Attached SCSI (UAS)\xB4\xF3\xC8\xDD\xC1\xBF\xB4\xE6\xB4\xA2\xC9\xE8\xB1\xB8", 30},
    {"USB Attached SCSI (UAS) Mass Storage Device", 44},
    {"USB Attached SCSI (UAS)Mass Storage Device", 43},
    {"USB \xB4\xEB\xBF\xEB\xB7\xAE \xC0\xFA\xC0\xE5 \xC0\xE5\xC4\xA1", 13},
    {"USB Attached SCSI (UAS) \xB4\xEB\xBF\xEB\xB7\xAE \xC0\xFA\xC0\xE5 \xC0\xE5\xC4\xA1", 33},
};

}  // namespace

bool IsMassStorageDescription(const std::string& description) {
  // strncmp stops at the first terminator, so a count beyond a text's length
  // compares its terminating zero too.
  for (const DescriptionRow& row : kRows) {
    if (std::strncmp(description.c_str(), row.text, row.compared) == 0) return true;
  }
  return false;
}

}  // namespace tarnel
