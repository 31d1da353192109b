// Firmware image files for the simulated line, built in the tool's image file
// format: a 512-byte header ending 55 AA, the PRAM code (16 KiB head with the
// section table, then the section data) and the normal code (16 KiB head, then
// the data written to flash), the file checksum text, the scrambling, and
// collections of several images with flash bin-type records and a directory.
//
// The image contents are ours. Each code's head carries a tag at head offset
// 0x100 that the simulated drive reads when the head arrives as the seed:
//   "QXFW", kind ('B' burner code in PRAM, 'M' MP firmware, 'R' burn-in firmware),
//   three zero bytes, the 8-character firmware name (blank padded).
// So a drive reports the names of the images it was given once it runs them.
//
// Behind the tag each head carries the check values the drive verifies a download
// against (all little-endian, CRC-32 as ImageCrc32 computes it):
//   PRAM code head   0x110: the CRC of each of the 7 sections' data
//   normal code head 0x110: the byte count of the data for flash, then at 0x114
//                    the CRC of each 64 KiB block of it (the last one as long as
//                    it is)
// A corrupted or incomplete download therefore fails the drive's own checks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

inline constexpr size_t kFwTagOffset = 0x100;
inline constexpr size_t kFwTagSize = 16;
inline constexpr size_t kFwTagKind = 4;  // within the tag: "QXFW", kind, 3 x 0, name
inline constexpr size_t kFwTagName = 8;
inline constexpr size_t kFwTagNameLength = 8;
inline constexpr size_t kFwChecksOffset = 0x110;
inline constexpr size_t kFwCodeHeadSize = 0x4000;
inline constexpr size_t kFwFlashBlockBytes = 0x10000;

// CRC-32 (reflected, polynomial 0xEDB88320, initial and final XOR 0xFFFFFFFF).
uint32_t ImageCrc32(const uint8_t* data, size_t size);

struct FirmwareTag {
  char kind = 0;     // 'B', 'M', 'R'
  std::string name;  // trailing blanks removed
};
// Reads the tag of a code head (at least kFwTagOffset + kFwTagSize bytes); false
// when there is none.
bool ReadFirmwareTag(const uint8_t* head, size_t size, FirmwareTag& tag);

struct FirmwareSection {
  uint32_t address = 0;
  uint32_t length = 0;  // a multiple of 512 for the tool to accept it
};

struct FirmwareImageSpec {
  std::string name = "SBFM1.03";        // firmware name once flashed and running
  std::string burnerName = "SBBM00.6";  // name of the PRAM code once it runs
  bool rdt = false;                     // burn-in firmware: "RDT" at 97 and kind 'R'
  uint16_t icType = 0x0C27;
  std::string dash = "SB";
  // Sections 0-5 program RAM, 6 the I-code section.
  std::array<FirmwareSection, 7> sections = {{{0x00000000, 0x10000}, {0x00100000, 0x8200}}};
  uint32_t normalDataBytes = 0x20400;  // written to flash after the 16 KiB head
  uint32_t seed = 1;                   // content of the code bytes
  // Header bytes 503-509: the build time as the firmware build writes it, each
  // decimal pair stored as the byte whose hex digits read the same (year 2018 is
  // 20 18, 10:30:45 is 10 30 45). All 0 unless set.
  std::array<uint8_t, 7> buildTime{};
};

// The descrambled image: header (without the file checksum text) + PRAM code +
// normal code, sums and sizes filled in.
std::vector<uint8_t> BuildImage(const FirmwareImageSpec& spec);

// Writes the file checksum text (bytes 35-47: the sum of all other bytes in
// decimal, blank padded) into descrambled file data.
void StampFileChecksum(std::vector<uint8_t>& file);
// Scrambles (or descrambles) in place: byte i becomes (NOT byte) XOR (i mod 256).
void ScrambleImageFile(std::vector<uint8_t>& file);

// A single-image file, checksummed and scrambled.
std::vector<uint8_t> BuildSingleImageFile(const FirmwareImageSpec& spec);

struct CollectionRecord {
  std::string binType;  // four characters
  std::array<uint8_t, 7> flashId{};
  // When set, the whole 64-byte flash record as stored (binType and flashId unused).
  std::optional<std::array<uint8_t, 64>> wholeRecord;
};
struct CollectionEntry {
  std::string binType;         // four characters
  std::vector<uint8_t> image;  // descrambled image (BuildImage)
};
// A collection file: the maker tag "Vortel Technology000", records, directory,
// each image behind a 48-byte prefix; checksummed and scrambled.
std::vector<uint8_t> BuildCollectionFile(const std::vector<CollectionRecord>& records,
                                         const std::vector<CollectionEntry>& entries);

// The sample set for the simulated line, written into `folder` (host path): an MP
// image, an RDT image and a collection of both; false when a file could not be
// written. `names` receives the file names written.
bool WriteSampleImages(const std::string& folder, std::vector<std::string>* names = nullptr);
// The names of the sample set's files, in the order WriteSampleImages writes them.
std::vector<std::string> SampleImageNames();

}  // namespace sim
