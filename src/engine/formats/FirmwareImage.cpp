/*
 * Reads firmware files, which hold either one image or a collection of images, and checks an image
 * before use. For a collection, ParseCollection lists the records and the directory, a bin type
 * can be chosen by flash ID, and LocateImage turns that type into a byte range of the file.
 * CheckHeader then tests the image's header, size and code sums, and the PRAM size it yields is
 * what ReadSectionTable needs. Failures come back as a message for the caller, with no state kept
 * here.
 */
#include "engine/formats/FirmwareImage.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "device/ByteOrder.h"
#include "engine/FormatText.h"

namespace fwimage {
namespace {

// Header and collection fields are big-endian; the section table alone is read little-endian.
uint32_t Be32(const uint8_t* p) { return byteorder::GetBe32(p); }
uint16_t Be16(const uint8_t* p) { return byteorder::GetBe16(p); }
uint32_t Le32(const uint8_t* p) { return byteorder::GetLe32(p); }

// Takes all four bytes, including blanks or zeros, so a shorter name does not compare equal to a
// padded one.
std::string Name4(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p), 4); }

}  // namespace

// Applying it twice restores the data, since the inversion and the XOR both cancel. The key is the
// low byte of the index and repeats every 256 bytes, so a buffer handled in parts must be split at
// multiples of 256. A zero byte at index 1 becomes 0xFE.
void Descramble(uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(~data[i] ^ static_cast<uint8_t>(i));
}

uint16_t ByteSum16(const uint8_t* data, size_t size) {
  uint16_t sum = 0;
  for (size_t i = 0; i < size; ++i) sum = static_cast<uint16_t>(sum + data[i]);
  return sum;
}

// Feeds each word in from its top bit, with no bit reflection and no final inversion. From a
// register of 0, the word 1 gives 0x04C11DB7. No words return the initial value, and passing a
// result as the next initial value continues the same sum.
uint32_t Crc32Words(const uint32_t* words, size_t count, uint32_t initial) {
  uint32_t reg = initial;
  for (size_t i = 0; i < count; ++i) {
    reg ^= words[i];
    for (int bit = 0; bit < 32; ++bit) reg = (reg & 0x80000000u) ? (reg << 1) ^ 0x04C11DB7u : reg << 1;
  }
  return reg;
}

FileChecksum ComputeFileChecksum(const uint8_t* data, size_t size) {
  FileChecksum result;
  // A file that ends before the checksum text does is returned with present unset.
  if (size < kChecksumOffset + kChecksumLength) return result;
  result.present = true;
  // The text as atol reads it: blanks, an optional sign, then digits.
  const uint8_t* text = data + kChecksumOffset;
  size_t i = 0;
  while (i < kChecksumLength && std::isspace(text[i])) ++i;
  bool negative = false;
  // Either sign is stepped over, and just '-' makes the value negative. Every step is bounded by
  // the field length, because the text needs no terminator in the file.
  if (i < kChecksumLength && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < kChecksumLength && std::isdigit(text[i]); ++i) value = value * 10 + (text[i] - '0');
  result.stored = negative ? -value : value;
  // The stored text is left out of the sum, as it cannot contain its own value.
  for (size_t k = 0; k < size; ++k) {
    if (k < kChecksumOffset || k >= kChecksumOffset + kChecksumLength) result.computed += data[k];
  }
  return result;
}

bool IsSingleImage(const uint8_t* data, size_t size) {
  return size >= fwheader::kMagic + fwheader::kMagicLength && std::memcmp(data + fwheader::kMagic, "PS", 2) == 0;
}

bool ParseCollection(const uint8_t* data, size_t size, Collection& out, std::string& error) {
  out = Collection{};
  if (size < kCollectionHeadSize) {
    error = FormatText("BIN collection too short: %zu bytes !!!", size);
    return false;
  }
  const uint64_t directoryCount = Be32(data);
  const uint64_t recordCount = Be32(data + 4);
  // The counts are widened to 64 bits so that large ones cannot wrap and slip under the file size.
  // Both tables are covered by this one test, which is why the loops below read without further
  // checks.
  const uint64_t end = kCollectionHeadSize + recordCount * kFlashRecordSize + directoryCount * kDirectoryEntrySize;
  if (end > size) {
    error = FormatText(
        "BIN collection: %llu records and %llu directory entries run past the end of the file "
        "(%llu > %zu) !!!",
        static_cast<unsigned long long>(recordCount), static_cast<unsigned long long>(directoryCount),
        static_cast<unsigned long long>(end), size);
    return false;
  }
  // The pointer runs on through both loops: flash records come first and the directory follows,
  // although the head gives the directory count first.
  const uint8_t* p = data + kCollectionHeadSize;
  for (uint64_t r = 0; r < recordCount; ++r, p += kFlashRecordSize) {
    FlashBinTypeRecord record;
    record.binType = Name4(p + 4);
    for (int b = 0; b < 7; ++b) record.flashId[b] = p[8 + b];
    std::memcpy(record.bytes, p, kFlashRecordSize);
    out.records.push_back(record);
  }
  // Sizes and offsets are taken as they stand here; EntryImageSpan checks them when an entry is
  // used.
  for (uint64_t d = 0; d < directoryCount; ++d, p += kDirectoryEntrySize) {
    BinDirectoryEntry entry;
    entry.binType = Name4(p);
    entry.size = Be32(p + 8);
    entry.offset = Be32(p + 12);
    out.directory.push_back(entry);
  }
  return true;
}

bool EntryImageSpan(const BinDirectoryEntry& entry, size_t fileSize, ImageSpan& span, std::string& error) {
  span = ImageSpan{};
  if (entry.size < kEntryPrefixSize) {
    error = FormatText("BIN collection: entry %s is %u bytes, shorter than its 48-byte prefix !!!",
                       entry.binType.c_str(), entry.size);
    return false;
  }
  // In 32 bits, offset 0xFFFFFFF0 plus size 0x30 would wrap to 0x20 and pass the test.
  const uint64_t end = static_cast<uint64_t>(entry.offset) + entry.size;
  if (end > fileSize) {
    error = FormatText("BIN collection: entry %s (offset %u, size %u) runs past the end of the file (%zu bytes) !!!",
                       entry.binType.c_str(), entry.offset, entry.size, fileSize);
    return false;
  }
  span.found = true;
  // The entry's size includes its prefix, so offset 0x1000 and size 0x2030 give an image at 0x1030
  // of 0x2000 bytes.
  span.offset = static_cast<uint64_t>(entry.offset) + kEntryPrefixSize;
  span.length = entry.size - kEntryPrefixSize;
  return true;
}

bool LocateImage(const Collection& collection, size_t fileSize, const std::string& binType, ImageSpan& span,
                 std::string& error) {
  span = ImageSpan{};
  // The first entry of the type decides, even when it fails and a later one has the same name. A
  // type that is not listed is no error: the result is true with span.found unset, so callers must
  // test both.
  for (const BinDirectoryEntry& entry : collection.directory) {
    if (entry.binType != binType) continue;
    if (!EntryImageSpan(entry, fileSize, span, error)) return false;
    if (span.length > kImageBufferSize) {
      error = FormatText("BIN image %s of %llu bytes exceeds the image buffer (%zu bytes) !!!", entry.binType.c_str(),
                         static_cast<unsigned long long>(span.length), kImageBufferSize);
      return false;
    }
    return true;
  }
  return true;
}

bool FirstImageHeader(const uint8_t* data, size_t size, uint8_t (&header)[kHeaderSize], std::string& error) {
  std::memset(header, 0, kHeaderSize);
  if (size == 0) {
    error = "BIN file is empty !!!";
    return false;
  }
  uint64_t offset = 0;
  uint64_t length = size;
  if (!IsSingleImage(data, size)) {
    Collection collection;
    if (!ParseCollection(data, size, collection, error)) return false;
    if (collection.directory.empty()) {
      error = "BIN collection holds no image !!!";
      return false;
    }
    ImageSpan span;
    // The first entry matches its own type at once, so span.found needs no test after success.
    if (!LocateImage(collection, size, collection.directory.front().binType, span, error)) return false;
    offset = span.offset;
    length = span.length;
  }
  // An image shorter than a header leaves the remaining bytes zero from the memset above.
  std::memcpy(header, data + offset, static_cast<size_t>(std::min<uint64_t>(length, kHeaderSize)));
  return true;
}

std::string ChooseBinTypeByFlashId(const Collection& collection, const std::string& flashIdText) {
  for (const FlashBinTypeRecord& record : collection.records) {
    const uint8_t* id = record.flashId;
    std::string text =
        FormatText("%02x %02x %02x %02x %02x %02x %02x", id[0], id[1], id[2], id[3], id[4], id[5], id[6]);
    // The given text must be seven two-digit hex bytes with single blanks, 20 characters in all;
    // the case of the letters does not matter. The first matching record wins, and no match gives
    // an empty string.
    if (strcasecmp(text.c_str(), flashIdText.c_str()) == 0) return record.binType;
  }
  return {};
}

HeaderCheck CheckHeader(const uint8_t* image, uint64_t length, int sumSelector, bool requireRdt) {
  HeaderCheck check;
  if (length < kHeaderSize) {
    check.message = FormatText("BINHeaderCheck: Image too short for its header (%llu bytes) !!!",
                               static_cast<unsigned long long>(length));
    return check;
  }
  if (!fwheader::HasEndMark(image)) {
    check.message = "BINHeaderCheck: Invalid Header(Don't have 55AA) !!!";
    return check;
  }
  // Set before the RDT requirement is tested, so the caller learns the image's kind even when this
  // or a later check fails.
  check.rdtKnown = true;
  check.rdtImage = std::memcmp(image + fwheader::kRdtMark, "RDT", fwheader::kRdtMarkLength) == 0;
  if (requireRdt && !check.rdtImage) {
    check.message = "BINHeaderCheck: NOT RDT FW.(Byte-97~99) !!!";
    return check;
  }
  const uint16_t icType = Be16(image + fwheader::kIcType);
  if (icType != kIcType) {
    check.message = FormatText("BINHeaderCheck: IC Type on Header NOT correct -(%d) !!!", icType);
    return check;
  }
  const uint8_t* dashBytes = image + fwheader::kDash;
  if (std::toupper(dashBytes[0]) != 'S' || std::toupper(dashBytes[1]) != 'B') {
    // The two bytes have no terminator in the image, so they are copied into a small string for
    // the message.
    const char dash[3] = {static_cast<char>(dashBytes[0]), static_cast<char>(dashBytes[1]), 0};
    check.message = FormatText("BINHeaderCheck: IC dash ver. on Header NOT %s -(%s) !!!", "SB", dash);
    return check;
  }
  check.pramSize = Be32(image + fwheader::kPramSize);
  check.normalSize = Be32(image + fwheader::kNormalSize);
  check.sizesKnown = true;
  // The match must be exact. It also guarantees that the sums below, which run over pramSize and
  // normalSize bytes, stay inside the image.
  const uint64_t expected = kHeaderSize + static_cast<uint64_t>(check.pramSize) + check.normalSize;
  if (length != expected) {
    check.message = FormatText("Check File Size NOT matched: %lld != %lld+%lld !!!\n",
                               static_cast<long long>(length) - static_cast<long long>(kHeaderSize),
                               static_cast<long long>(check.pramSize), static_cast<long long>(check.normalSize));
    return check;
  }
  // Selector 0 checks the PRAM code and 1 the normal code behind it; any other value skips the
  // sums and the image passes.
  if (sumSelector == 0) {
    const uint16_t stored = Be16(image + fwheader::kPramSum);
    const uint16_t computed = ByteSum16(image + kHeaderSize, check.pramSize);
    if (stored != computed) {
      check.message = FormatText("BINHeaderCheck: PRAM Code CHKSUM NOT matched (%04x-%04x) !!!", stored, computed);
      return check;
    }
  } else if (sumSelector == 1) {
    const uint16_t stored = Be16(image + fwheader::kNormalSum);
    const uint16_t computed = ByteSum16(image + kHeaderSize + check.pramSize, check.normalSize);
    if (stored != computed) {
      check.message = FormatText("BINHeaderCheck: Normal Code CHKSUM NOT matched (%04x-%04x) !!!", stored, computed);
      return check;
    }
  }
  check.ok = true;
  return check;
}

bool ReadSectionTable(const uint8_t* image, uint64_t length, uint32_t pramSize, Section (&sections)[kSectionCount],
                      std::string& error) {
  const uint64_t pramEnd = kHeaderSize + static_cast<uint64_t>(pramSize);
  // The PRAM code must lie inside the image and reach at least to where the section data starts,
  // before any table entry is read.
  if (pramEnd > length || pramEnd < kSectionDataOffset) {
    error = FormatText("BIN image: PRAM code of %u bytes holds no section table !!!", pramSize);
    return false;
  }
  uint64_t total = 0;
  for (size_t h = 0; h < kSectionCount; ++h) {
    // Each entry takes 8 bytes, address then length, so entry 2 starts 16 bytes into the table.
    const uint8_t* e = image + kSectionTableOffset + 8 * h;
    sections[h].address = Le32(e);
    sections[h].length = Le32(e + 4);
    total += sections[h].length;
  }
  // The lengths are added up as if the sections lay back to back from kSectionDataOffset; the
  // 64-bit total cannot wrap. On failure the sections array already holds the values read.
  if (kSectionDataOffset + total > pramEnd) {
    error = FormatText("BIN image: sections of %llu bytes run past the PRAM code (%u bytes) !!!",
                       static_cast<unsigned long long>(total), pramSize);
    return false;
  }
  return true;
}

}  // namespace fwimage
