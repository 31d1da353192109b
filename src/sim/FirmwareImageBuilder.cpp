/*
 * Builds firmware image files in memory and writes a sample set to a folder. BuildImage lays out a
 * header, the PRAM code and the normal code in one buffer, with random content from a seeded
 * generator, so the same spec gives the same bytes. A file is finished in two steps whose order
 * matters: StampFileChecksum sums the plain bytes, then ScrambleImageFile changes the whole file,
 * checksum included. BuildCollectionFile packs several plain images behind its tables and finishes
 * them together as one file.
 */
#include "sim/FirmwareImageBuilder.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include "device/ByteOrder.h"
#include "device/layouts/FirmwareHeaderLayout.h"
#include "platform/HostFiles.h"

namespace sim {
namespace {

constexpr size_t kHeader = fwheader::kBytes;
constexpr size_t kCodeHead = 0x4000;
constexpr size_t kChecksumAt = fwheader::kFileChecksum;  // also in a collection's head
constexpr size_t kChecksumLen = fwheader::kFileChecksumLength;
constexpr size_t kEntryPrefix = 48;

using byteorder::PutBe16;
using byteorder::PutBe32;
using byteorder::PutLe32;
// Adds bytes modulo 65536: 258 bytes of 0xFF make 65790, which wraps to 254.
uint16_t Sum16(const uint8_t* p, size_t n) {
  uint16_t s = 0;
  for (size_t i = 0; i < n; ++i) s = static_cast<uint16_t>(s + p[i]);
  return s;
}

// The name is cut or padded with spaces to its fixed length; ReadFirmwareTag takes the padding off
// again. `head` must reach past the end of the tag.
void PutTag(uint8_t* head, char kind, const std::string& name) {
  uint8_t* t = head + kFwTagOffset;
  std::memcpy(t, "QXFW", 4);
  t[kFwTagKind] = static_cast<uint8_t>(kind);
  t[kFwTagKind + 1] = t[kFwTagKind + 2] = t[kFwTagKind + 3] = 0;
  for (size_t i = 0; i < kFwTagNameLength; ++i)
    t[kFwTagName + i] = static_cast<uint8_t>(i < name.size() ? name[i] : ' ');
}

void FillBytes(uint8_t* p, size_t n, std::mt19937& rng) {
  // The standard fixes the output of mt19937, so taking the top byte of each draw gives the same
  // content on every platform.
  for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(rng() >> 24);
}

}  // namespace

// The usual reflected CRC-32, bit by bit. `0u - (crc & 1u)` is all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch. Empty input gives 0.
uint32_t ImageCrc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Returns false and leaves `tag` alone when the head is too short or the marker is absent.
bool ReadFirmwareTag(const uint8_t* head, size_t size, FirmwareTag& tag) {
  if (size < kFwTagOffset + kFwTagSize) return false;
  const uint8_t* t = head + kFwTagOffset;
  if (std::memcmp(t, "QXFW", 4) != 0) return false;
  tag.kind = static_cast<char>(t[kFwTagKind]);
  tag.name.assign(reinterpret_cast<const char*>(t + kFwTagName), kFwTagNameLength);
  while (!tag.name.empty() && (tag.name.back() == ' ' || tag.name.back() == '\0')) tag.name.pop_back();
  return true;
}

std::vector<uint8_t> BuildImage(const FirmwareImageSpec& spec) {
  uint64_t sectionBytes = 0;
  for (const auto& s : spec.sections) sectionBytes += s.length;
  const uint32_t pramSize = static_cast<uint32_t>(kCodeHead + sectionBytes);
  const uint32_t normalSize = static_cast<uint32_t>(kCodeHead + spec.normalDataBytes);
  // Starts zeroed, so the parts of the heads not written below read as 0.
  std::vector<uint8_t> image(kHeader + pramSize + normalSize, 0);
  std::mt19937 rng(spec.seed * 2654435761u + static_cast<uint32_t>(spec.name.size()));

  uint8_t* h = image.data();
  if (h == nullptr) return image;
  std::memcpy(h + fwheader::kMagic, "PS", fwheader::kMagicLength);
  PutBe16(h + fwheader::kIcType, spec.icType);
  PutBe32(h + fwheader::kPramSize, pramSize);
  PutBe32(h + fwheader::kNormalSize, normalSize);
  for (size_t i = 0; i < fwheader::kDashLength; ++i)
    h[fwheader::kDash + i] = static_cast<uint8_t>(i < spec.dash.size() ? spec.dash[i] : ' ');
  std::memset(h + kChecksumAt, ' ', kChecksumLen);
  // Each name is cut at 8 characters, so the text has at most 17, such as "SBBM00.6/SBFM1.03",
  // plus the terminating zero.
  std::snprintf(reinterpret_cast<char*>(h + fwheader::kNames), fwheader::kNamesLength, "%.8s/%.8s",
                spec.burnerName.c_str(), spec.name.c_str());
  if (spec.rdt) std::memcpy(h + fwheader::kRdtMark, "RDT", fwheader::kRdtMarkLength);
  static_assert(std::tuple_size_v<decltype(spec.buildTime)> == fwheader::kBuildTimeLength);
  std::memcpy(h + fwheader::kBuildTime, spec.buildTime.data(), fwheader::kBuildTimeLength);
  h[fwheader::kEndMark] = fwheader::kEndMark0;
  h[fwheader::kEndMark + 1] = fwheader::kEndMark1;

  // PRAM code: head (section table, tag), then the sections end to end.
  uint8_t* pram = h + kHeader;
  // Each section takes 8 bytes from the start of the head: for section 2 the address is at 16 and
  // the length at 20, both little-endian.
  for (size_t i = 0; i < spec.sections.size(); ++i) {
    PutLe32(pram + 8 * i, spec.sections[i].address);
    PutLe32(pram + 8 * i + 4, spec.sections[i].length);
  }
  PutTag(pram, 'B', spec.burnerName);
  FillBytes(pram + kCodeHead, pramSize - kCodeHead, rng);
  // Follows the sections through the filled area, so the CRC list has the order of the section
  // table. The random content has to be in place by now.
  size_t at = kCodeHead;
  for (size_t i = 0; i < spec.sections.size(); ++i) {
    PutLe32(pram + kFwChecksOffset + 4 * i, ImageCrc32(pram + at, spec.sections[i].length));
    at += spec.sections[i].length;
  }
  // Taken last, because the sum also covers the table, the tag and the CRCs in the head.
  PutBe16(h + fwheader::kPramSum, Sum16(pram, pramSize));

  // Normal code: head (tag), then the data written to flash.
  uint8_t* normal = pram + pramSize;
  PutTag(normal, spec.rdt ? 'R' : 'M', spec.name);
  FillBytes(normal + kCodeHead, normalSize - kCodeHead, rng);
  // The list starts with the data length, followed by one CRC per flash block. Data of two and a
  // half blocks gives three CRCs, the last over the half block only.
  PutLe32(normal + kFwChecksOffset, spec.normalDataBytes);
  for (size_t k = 0, done = 0; done < spec.normalDataBytes; ++k, done += kFwFlashBlockBytes) {
    const size_t n = std::min<size_t>(kFwFlashBlockBytes, spec.normalDataBytes - done);
    if (kFwChecksOffset + 4 + 4 * (k + 1) > kCodeHead) break;  // more blocks than the head lists
    PutLe32(normal + kFwChecksOffset + 4 + 4 * k, ImageCrc32(normal + kCodeHead + done, n));
  }
  PutBe16(h + fwheader::kNormalSum, Sum16(normal, normalSize));
  return image;
}

// The checksum field itself is left out of the sum, so its earlier content doesn't matter and
// stamping again gives the same text. A sum of 1234567 is written as those digits followed by
// spaces, without a terminating zero. A file too short for the field stays unchanged.
void StampFileChecksum(std::vector<uint8_t>& file) {
  if (file.size() < kChecksumAt + kChecksumLen) return;
  uint64_t sum = 0;
  for (size_t i = 0; i < file.size(); ++i)
    if (i < kChecksumAt || i >= kChecksumAt + kChecksumLen) sum += file[i];
  char text[32];
  std::snprintf(text, sizeof text, "%-13llu", static_cast<unsigned long long>(sum));
  std::memcpy(file.data() + kChecksumAt, text, kChecksumLen);
}

// Inverts each byte and XORs it with the low 8 bits of its offset. A second pass restores the
// file: 00 at offset 5 becomes FA, and FA at offset 5 becomes 00.
void ScrambleImageFile(std::vector<uint8_t>& file) {
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(~file[i] ^ static_cast<uint8_t>(i));
}

std::vector<uint8_t> BuildSingleImageFile(const FirmwareImageSpec& spec) {
  std::vector<uint8_t> file = BuildImage(spec);
  StampFileChecksum(file);
  ScrambleImageFile(file);
  return file;
}

std::vector<uint8_t> BuildCollectionFile(const std::vector<CollectionRecord>& records,
                                         const std::vector<CollectionEntry>& entries) {
  const size_t head = 48;
  // Head, 64 bytes per record, 16 per entry, then the images, each behind its prefix. With two
  // records and two entries the tables end at 208, and the first image starts at 256.
  const size_t tables = head + 64 * records.size() + 16 * entries.size();
  size_t total = tables;
  for (const auto& e : entries) total += kEntryPrefix + e.image.size();
  std::vector<uint8_t> file(total, 0);
  uint8_t* base = file.data();
  if (base == nullptr) return file;
  PutBe32(base, static_cast<uint32_t>(entries.size()));
  PutBe32(base + 4, static_cast<uint32_t>(records.size()));
  std::memcpy(base + 8, "Vortel Technology000", 20);
  std::memset(base + kChecksumAt, ' ', kChecksumLen);

  // `r` runs on from the records into the entries, so the entry table begins right where the last
  // record ends.
  uint8_t* r = base + head;
  for (const auto& rec : records) {
    // A ready-made record is copied as it stands and must hold 64 bytes.
    if (rec.wholeRecord) {
      std::memcpy(r, rec.wholeRecord->data(), 64);
      r += 64;
      continue;
    }
    PutBe32(r, 0x40);
    for (size_t i = 0; i < 4; ++i) r[4 + i] = static_cast<uint8_t>(i < rec.binType.size() ? rec.binType[i] : ' ');
    std::memcpy(r + 8, rec.flashId.data(), 7);
    r += 64;
  }
  size_t offset = tables;
  for (const auto& e : entries) {
    for (size_t i = 0; i < 4; ++i) r[i] = static_cast<uint8_t>(i < e.binType.size() ? e.binType[i] : ' ');
    // Length and offset both include the 48-byte prefix, so the image itself starts 48 bytes after
    // the offset listed.
    PutBe32(r + 8, static_cast<uint32_t>(kEntryPrefix + e.image.size()));
    PutBe32(r + 12, static_cast<uint32_t>(offset));
    r += 16;
    uint8_t* prefix = base + offset;
    // `r` has already moved on, so r - 16 is the entry just written; its padded type is repeated
    // at the start of the prefix.
    std::memcpy(prefix, r - 16, 4);
    std::memcpy(prefix + kEntryPrefix, e.image.data(), e.image.size());
    offset += kEntryPrefix + e.image.size();
  }
  StampFileChecksum(file);
  ScrambleImageFile(file);
  return file;
}

// WriteSampleImages picks these by position: single image, RDT image, collection.
std::vector<std::string> SampleImageNames() {
  return {"QX7310_MP_SBFM1.03.bin", "QX7310_RDT_RDTS1.03.bin", "QX7310_Collection.bin"};
}

// Stops at the first file that can't be written. Files written before it stay, and their names
// have already been added to `names`, which may be null and isn't cleared first.
bool WriteSampleImages(const std::string& folder, std::vector<std::string>* names) {
  FirmwareImageSpec mp;
  mp.name = "SBFM1.03";
  mp.burnerName = "SBBM00.6";
  FirmwareImageSpec rdt;
  rdt.name = "RDTS1.03";
  rdt.burnerName = "SBBM00.6";
  rdt.rdt = true;
  // BuildImage feeds only the length of the name to the generator, and both names have 8
  // characters, so the seed has to set the random content apart.
  rdt.seed = 2;

  const std::vector<CollectionRecord> records = {
      {"AD01", {0x98, 0x3C, 0x98, 0xB3, 0x76, 0x72, 0x08}},
      {"AD03", {0x2C, 0xA4, 0x64, 0x32, 0xAA, 0x04, 0x00}},
  };
  // Takes the plain output of BuildImage, since the collection is stamped and scrambled as a
  // whole.
  const std::vector<CollectionEntry> entries = {{"AD01", BuildImage(mp)}, {"AD02", BuildImage(rdt)}};

  const std::vector<std::string> fileNames = SampleImageNames();
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
      {fileNames[0], BuildSingleImageFile(mp)},
      {fileNames[1], BuildSingleImageFile(rdt)},
      {fileNames[2], BuildCollectionFile(records, entries)},
  };
  for (const auto& [name, data] : files) {
    if (!plat::detail::WriteHostFile(folder + "/" + name, O_CREAT | O_TRUNC, data.data(), data.size())) return false;
    if (names) names->push_back(name);
  }
  return true;
}

}  // namespace sim
