// The catalogue of the recipe keys (param.ini) the flows and the settings page read
// or write, one row per (section, key): the kind the flows read it as, the default
// they take when the file lacks it, who writes it (the settings page, or a person
// editing the file by hand), the files of the flows that read it, the stations whose
// own section holds it, whether the page shows it, the stations that cannot run
// without it and the values it may hold. The typed accessors read a key through its
// row, so that every reader takes the same default; the settings page reads and
// writes its keys only through the named rows of RecipePageKeys.h. A key the flows
// read from the running station's own section ("04_MP", ...) has a station row
// (stationSections set) and is read through recipe::station.
// tests/engine/RecipeKeyCatalogueTest.cpp holds the catalogue to the flows (every
// key the engine and run layers read by name has its row with the same kind and
// default); tests/ui/settings/RecipePageKeysTest.cpp holds it to the page (a save
// writes the page rows and no other, a missing key reads as the row's default).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace recipe {

enum class Kind : uint8_t {
  Number,  // read as a number (a text read of it is taken as a number, empty = 0)
  Text,
};

enum class Writer : uint8_t {
  Page,    // the settings page writes it
  ByHand,  // not on the page: set by editing the file
};

// One condition of a conditional need: `key` (read where the station's flows read
// it, with its row's default) equal to `value` (as a number for a number row, else
// as text with case ignored).
struct Condition {
  const char* key = "";
  const char* value = "";
};

struct Key {
  const char* section;
  const char* key;
  Kind kind;
  const char* defaultValue;  // as text; a Number row's default is a decimal number
  Writer writer;
  const char* readers;  // the files of the flows that read it, blank-separated
  // The stations (StationBit) whose own section ("02_RDT", "04_MP", ...) holds the
  // key in place of `section`; an empty `section` means the other stations have
  // no place for it.
  uint16_t stationSections = 0;
  bool pageReads = false;  // the settings page shows it
  // The stations (StationBit) that cannot run without the key: its default would
  // fail every drive, or pass drives the recipe meant to fail. Start refuses a
  // recipe that lacks it where the station reads it (FlowSection).
  uint16_t neededBy = 0;
  // The values the key may hold, blank-separated: a word ("0", "none", case
  // ignored) or a range of whole numbers ("1..3", "1.." without a top; an empty
  // value is read as 0); or kHexValues, or kEraseTypes. Empty: any text for a text
  // row, a whole number of 0 or more for a number row (the flows read text that is
  // no number as 0, and no count or size is negative). Start refuses a recipe whose
  // value (trimmed) the row does not take, and the settings page offers only values
  // its row takes.
  const char* values = "";
  // The stations (StationBit) that also need the key while other keys of their
  // flows hold values: every condition of `when` that names a key holds. Start
  // refuses a recipe that lacks the key there only while they hold.
  uint16_t neededWhenBy = 0;
  Condition when[2] = {};
};

constexpr uint16_t StationBit(int station) { return static_cast<uint16_t>(1u << station); }

// The values of a key read as a hexadecimal byte from its first two characters:
// empty, or text whose first two characters (or its only one) are hex digits.
inline constexpr const char* kHexValues = "<hex>";
// The erase types of the flows, as one or two hexadecimal digits: 01, 04, 05, 09,
// 0B, 0D, 11 or 21; or empty or 0 (the flow's own type).
inline constexpr const char* kEraseTypes = "<erase>";
// The values of a number row that names none.
inline constexpr const char* kAnyCount = "0..";

// Whether the row takes `value` (trimmed), and the values it takes in words
// ("0 or 1", "an empty value or hexadecimal digits").
bool TakesValue(const Key& row, std::string_view value);
std::string ValuesText(const Key& row);

// The section that holds the row's key for `station` ("" where the station has none).
std::string SectionOf(const Key& row, int station);

std::span<const Key> Catalogue();

// The section `station`'s flows read the row's key from: the station's own
// section for a station row (stationSections set), whatever section the settings
// page keeps it in; else the row's section.
std::string FlowSection(const Key& row, int station);

// The row of the key a condition of `row`'s need names: its station row, else its
// row in `row`'s section, else its first row; nullptr for a condition that names
// no key, or a key without a row.
const Key* WhenRow(const Key& row, const Condition& condition);
// Whether `value` (trimmed), read for the condition's key, meets it.
bool WhenHolds(const Key& row, const Condition& condition, std::string_view value);

// The row of (section, key), or nullptr.
const Key* Find(std::string_view section, std::string_view key);

// The key's value with its row's default (0 or "" for a key without a row).
int Number(const char* section, const char* key);
std::string Text(const char* section, const char* key, uint32_t bufferSize = 256);

// The keys a station reads from its own section ("02_RDT", "04_MP", ...), by
// station number, with their station row's default.
namespace station {

// The station row of `key` (stationSections set), or nullptr.
const Key* Find(std::string_view key);
int Number(int station, const char* key);
std::string Text(int station, const char* key, uint32_t bufferSize = 256);

}  // namespace station

// The tool settings the flows read (MPToolSetting.ini, section "General Info"),
// one row per key, with the same columns; `section` is "General Info".
namespace tool {

std::span<const Key> Catalogue();
const Key* Find(std::string_view key);
int Number(const char* key);
std::string Text(const char* key, uint32_t bufferSize = 256);

}  // namespace tool

}  // namespace recipe
