/*
 * Builds two 512-byte pages from a drive's state. Both walk the one list that Attributes()
 * returns, so the ids and their order agree between them. BuildSmartData lays out values, flags
 * and raw counts and closes the page with a checksum; BuildSmartEntryPage keeps just the id and
 * the kind.
 */
#include "sim/SmartData.h"

#include "sim/SimBytes.h"

namespace sim {
namespace {

struct Attribute {
  uint8_t id;
  uint16_t flags;
  uint8_t value;
  uint64_t raw;
  uint16_t kind = 0;  // the entry page's kind (none of the default attributes has one)
};

// The raw values are left 0 unless asked for (the entry page has none).
std::vector<Attribute> Attributes(const DriveState& state, bool raw = true) {
  std::vector<Attribute> list = {
      {0x01, 0x000B, 100, 0},                                                       // read error rate
      {0x05, 0x0013, 100, raw ? state.factoryBadBlocks.Count(state.geometry) : 0},  // reallocated blocks
      {0x09, 0x0012, 100, 1},                                                       // power-on hours
      {0x0C, 0x0012, 100, 3},                                                       // power cycles
  };
  // Pushed at this point so that the ids stay ascending: 0xC2 falls between 0x0C and 0xC7.
  if (state.features.smartTemperatureEntry)
    list.push_back({kSmartTemperatureId, 0x0022, 100, state.temperatureC});  // temperature, degree C
  list.push_back({0xC7, 0x003E, 100, 0});                                    // interface CRC errors
  return list;
}

void PutAttributes(std::vector<uint8_t>& page, const DriveState& state) {
  PutLe16(&page[smart::kVersion], 0x0010);
  size_t at = smart::kAttributes;
  // The page end is not tested here: the list has six entries at most and the page has room for
  // 30.
  for (const Attribute& a : Attributes(state)) {
    page[at + smart::kAttrId] = a.id;
    PutLe16(&page[at + smart::kAttrFlags], a.flags);
    page[at + smart::kAttrValue] = a.value;
    page[at + smart::kAttrWorst] = a.value;
    // Low byte first: a raw value of 300 (0x012C) is stored as 2C 01 and then zeros.
    for (size_t i = 0; i < smart::kAttrRawBytes; ++i)
      page[at + smart::kAttrRaw + i] = static_cast<uint8_t>(a.raw >> (8 * i));
    at += smart::kAttributeBytes;
  }
}

}  // namespace

std::vector<uint8_t> BuildSmartData(const DriveState& state) {
  std::vector<uint8_t> page(smart::kPageBytes, 0);
  PutAttributes(page, state);
  page[smart::kOfflineCapability] = 0x02;
  page[smart::kSmartCapability] = 0x03;
  uint8_t sum = 0;
  // Must come after every other write to the page. The last byte makes all 512 bytes add up to 0
  // modulo 256: a sum of 0x30 gives 0xD0.
  for (size_t i = 0; i < smart::kChecksum; ++i) sum = static_cast<uint8_t>(sum + page[i]);
  page[smart::kChecksum] = static_cast<uint8_t>(-sum);
  return page;
}

std::vector<uint8_t> BuildSmartEntryPage(const DriveState& state) {
  std::vector<uint8_t> page(smart::kPageBytes, 0);
  size_t at = 0;
  for (const Attribute& a : Attributes(state, false)) {
    if (at + kSmartEntryBytes > page.size()) break;
    page[at + smart::kEntryId] = a.id;
    PutLe16(&page[at + kSmartEntryKindAt], a.kind);
    at += kSmartEntryBytes;
  }
  return page;
}

}  // namespace sim
