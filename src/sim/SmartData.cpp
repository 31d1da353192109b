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
      {0x01, 0x000B, 100, 0},                                                   // read error rate
      {0x05, 0x0013, 100, raw ? state.factoryBadBlocks.Count(state.geometry) : 0},  // reallocated blocks
      {0x09, 0x0012, 100, 1},                                   // power-on hours
      {0x0C, 0x0012, 100, 3},                                   // power cycles
  };
  if (state.features.smartTemperatureEntry)
    list.push_back({kSmartTemperatureId, 0x0022, 100, state.temperatureC});   // temperature, degree C
  list.push_back({0xC7, 0x003E, 100, 0});                                     // interface CRC errors
  return list;
}

void PutAttributes(std::vector<uint8_t>& page, const DriveState& state) {
  PutLe16(&page[0], 0x0010);
  size_t at = 2;
  for (const Attribute& a : Attributes(state)) {
    page[at] = a.id;
    PutLe16(&page[at + 1], a.flags);
    page[at + 3] = a.value;
    page[at + 4] = a.value;
    for (int i = 0; i < 6; ++i) page[at + 5 + i] = static_cast<uint8_t>(a.raw >> (8 * i));
    at += 12;
  }
}

}  // namespace

std::vector<uint8_t> BuildSmartData(const DriveState& state) {
  std::vector<uint8_t> page(512, 0);
  PutAttributes(page, state);
  page[362] = 0x02;  // off-line data collection capability
  page[368] = 0x03;  // SMART capability
  uint8_t sum = 0;
  for (int i = 0; i < 511; ++i) sum = static_cast<uint8_t>(sum + page[i]);
  page[511] = static_cast<uint8_t>(-sum);
  return page;
}

std::vector<uint8_t> BuildSmartEntryPage(const DriveState& state) {
  std::vector<uint8_t> page(512, 0);
  size_t at = 0;
  for (const Attribute& a : Attributes(state, false)) {
    if (at + kSmartEntryBytes > page.size()) break;
    page[at] = a.id;
    PutLe16(&page[at + kSmartEntryKindAt], a.kind);
    at += kSmartEntryBytes;
  }
  return page;
}

}  // namespace sim
