// Firmware image files (MP BIN, RDT BIN and collections of several images): the
// descrambling, the file checksum, the collection's records and directory, the
// 512-byte image header and its check, and the two sums the tool computes.
//
// Every offset and length read from a file is checked against the data it points
// into, in 64-bit arithmetic, before anything is copied or summed: a short, cut or
// forged file is refused with a message, never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/layouts/FirmwareHeaderLayout.h"

namespace fwimage {

inline constexpr size_t kHeaderSize = fwheader::kBytes;
inline constexpr size_t kImageBufferSize = 2u << 20;  // the engine's image buffer
inline constexpr size_t kCodeHeadSize = 0x4000;       // seed ahead of each code
inline constexpr size_t kSectionTableOffset = 512;    // 7 x (address, length)
inline constexpr size_t kSectionCount = 7;
inline constexpr size_t kSectionDataOffset = 0x4200;  // 512 + 16 KiB
// The file checksum text: in a single image's header, and at the same place in a
// collection's head.
inline constexpr size_t kChecksumOffset = fwheader::kFileChecksum;
inline constexpr size_t kChecksumLength = fwheader::kFileChecksumLength;
inline constexpr size_t kCollectionHeadSize = 48;
inline constexpr size_t kFlashRecordSize = 64;
inline constexpr size_t kDirectoryEntrySize = 16;
inline constexpr size_t kEntryPrefixSize = 48;
inline constexpr uint16_t kIcType = fwheader::kIcTypeQX7310;
// Largest file the loader reads (a collection holds several images).
inline constexpr uint64_t kMaxFileSize = 64u << 20;

// Each byte at file position i becomes (NOT byte) XOR (i mod 256); the same
// operation scrambles and descrambles.
void Descramble(uint8_t* data, size_t size);

// 16-bit sum of unsigned bytes, wrapping modulo 65536.
uint16_t ByteSum16(const uint8_t* data, size_t size);

// Word-wise CRC-32, polynomial 0x04C11DB7, most significant bit first, not
// reflected, no final XOR, from `initial`.
uint32_t Crc32Words(const uint32_t* words, size_t count, uint32_t initial);

// The file checksum: bytes 35-47 read as a decimal number (leading blanks and a
// sign as atol takes them, stopping at the first non-digit) against the sum of
// every other byte, both in 64 bits. A file shorter than 48 bytes has none.
struct FileChecksum {
  bool present = false;
  int64_t stored = 0;
  uint64_t computed = 0;
  bool Matches() const { return present && stored >= 0 && static_cast<uint64_t>(stored) == computed; }
};
FileChecksum ComputeFileChecksum(const uint8_t* data, size_t size);

// True for a single image (descrambled data begins "PS").
bool IsSingleImage(const uint8_t* data, size_t size);

struct FlashBinTypeRecord {
  std::string binType;  // four characters
  uint8_t flashId[7] = {};
  uint8_t bytes[kFlashRecordSize] = {};  // the whole 64-byte flash record as stored
};
struct BinDirectoryEntry {
  std::string binType;  // four characters
  uint32_t size = 0;    // prefix (48 bytes) + image
  uint32_t offset = 0;  // of the prefix in the file
};
struct Collection {
  std::vector<FlashBinTypeRecord> records;
  std::vector<BinDirectoryEntry> directory;
};

// Reads the counts, records and directory; false with a message when they do not
// fit in the file.
bool ParseCollection(const uint8_t* data, size_t size, Collection& out, std::string& error);

struct ImageSpan {
  bool found = false;
  uint64_t offset = 0;
  uint64_t length = 0;
};

// The image of one directory entry: `length` bytes from `offset`, behind the
// entry's 48-byte prefix. False with a message when the entry is shorter than its
// prefix or runs past the end of the file.
bool EntryImageSpan(const BinDirectoryEntry& entry, size_t fileSize, ImageSpan& span, std::string& error);

// The image of the first directory entry named exactly `binType`: found false when
// no entry matches (nothing else is wrong then). An entry that matches but whose
// image lies outside the file or exceeds the image buffer is an error (false, with
// a message).
bool LocateImage(const Collection& collection, size_t fileSize, const std::string& binType, ImageSpan& span,
                 std::string& error);

// The 512-byte header of the file's image, from descrambled file data: a single
// image's own header, or the header of a collection's first directory entry. An
// image shorter than its header gives the bytes it has, the rest 0. False with a
// message when the file is empty or the collection's first image cannot be found.
bool FirstImageHeader(const uint8_t* data, size_t size, uint8_t (&header)[kHeaderSize], std::string& error);

// The bin type of the first record whose flash ID, formatted
// "%02x %02x %02x %02x %02x %02x %02x", equals flashIdText ignoring case; empty
// when none does.
std::string ChooseBinTypeByFlashId(const Collection& collection, const std::string& flashIdText);

// The header check. sumSelector 0 checks the PRAM code sum, 1 the normal code sum,
// anything else neither.
struct HeaderCheck {
  bool ok = false;
  bool rdtImage = false;  // bytes 97-99 "RDT" (recorded even when a later rule fails)
  bool rdtKnown = false;  // the RDT rule was reached
  uint32_t pramSize = 0;
  uint32_t normalSize = 0;
  bool sizesKnown = false;  // the size rule was reached
  std::string message;      // when not ok
};
HeaderCheck CheckHeader(const uint8_t* image, uint64_t length, int sumSelector, bool requireRdt);

// One entry of the PRAM code's section table.
struct Section {
  uint32_t address = 0;
  uint32_t length = 0;
};
// The seven sections of an image that passed the header check; false when the
// table's lengths run past the PRAM code.
bool ReadSectionTable(const uint8_t* image, uint64_t length, uint32_t pramSize, Section (&sections)[kSectionCount],
                      std::string& error);

}  // namespace fwimage
