// The catalogue of the recipe keys (param.ini) the flows read, one row per
// (section, key): the kind the flows read it as, the default they take when the file
// lacks it, who writes it (the settings page, or a person editing the file by hand)
// and the files that read it. The typed accessors read a key through its row, so
// that every reader takes the same default. tests/engine/RecipeKeyCatalogueTest.cpp
// holds the catalogue to the code: every key the engine and run layers read by name
// has its row with the same kind and default, every row the page writes is in the
// page's recipes (and no hand-written row is), and the page reads a missing key as
// the flows do.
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

struct Key {
  const char* section;
  const char* key;
  Kind kind;
  const char* defaultValue;  // as text; a Number row's default is a decimal number
  Writer writer;
  const char* readers;  // the files that read it, blank-separated
};

std::span<const Key> Catalogue();

// The row of (section, key), or nullptr.
const Key* Find(std::string_view section, std::string_view key);

// The key's value with its row's default (0 or "" for a key without a row).
int Number(const char* section, const char* key);
std::string Text(const char* section, const char* key, uint32_t bufferSize = 256);

}  // namespace recipe
