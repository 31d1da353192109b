// Read-only, indexed form of a settings (INI) file for the profile reads: the file's
// text kept as one buffer and, for the first section of each name, its keys in file
// order with their values, views into the buffer, found through one open-addressed
// table of (section, key). Answers exactly as IniDocument (same line ends, headers,
// key lines, first section and first key win, names compared without regard to
// ASCII case) in time independent of where the section or key sits in the file. The
// index is made on the first lookup (a writer keeps the text it wrote, and a file
// written again before anyone reads it is never indexed), in a handful of
// allocations whatever the number of keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ini {

class IniIndex {
 public:
  explicit IniIndex(std::string text);
  IniIndex(const IniIndex&) = delete;  // the views point into text_
  IniIndex& operator=(const IniIndex&) = delete;

  // The value (trimmed, quotes removed) as IniDocument::Get gives it.
  std::optional<std::string_view> Get(std::string_view section, std::string_view key) const;
  std::vector<std::string> SectionNames() const;
  std::vector<std::string> Keys(std::string_view section) const;

  const std::string& Text() const { return text_; }

 private:
  struct Section {
    std::string_view name;
    uint32_t firstKey = 0;  // in keys_
    uint32_t keyCount = 0;
  };
  struct Key {
    std::string_view name, value;
    uint32_t section;
  };

  // Index into sections_ of the section named `name` (trimmed), or -1.
  long FindSection(std::string_view name) const;
  void AddSectionSlot() const;
  // Makes the index once (the lookups call it; thread-safe).
  void Indexed() const;
  void MakeIndex() const;

  std::string text_;
  mutable std::once_flag indexed_;
  // The index, made once by Indexed() (so mutable: the parse is shared as const).
  mutable std::vector<Section> sections_;  // first section of each name, in file order
  mutable std::vector<Key> keys_;          // their key lines in file order, section by section
  // Open addressing, a power of two long: 0 empty, else 1 + an index into
  // sections_ (sectionSlots_) or into keys_ (keySlots_, the first key of its name).
  mutable std::vector<uint32_t> sectionSlots_;
  mutable std::vector<uint32_t> keySlots_;
};

}  // namespace plat::ini
