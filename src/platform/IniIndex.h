// Read-only, indexed form of a settings (INI) file for the profile reads: the file's
// text kept as one buffer and, for the first section of each name, its keys in file
// order and a table from key to value, both views into the buffer. Answers exactly
// as IniDocument (same line ends, headers, key lines, first section and first key
// win, names compared without regard to ASCII case) in time independent of where
// the section or key sits in the file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
  struct NoCaseHash {
    size_t operator()(std::string_view s) const;
  };
  struct NoCaseEqual {
    bool operator()(std::string_view a, std::string_view b) const;
  };
  using Table = std::unordered_map<std::string_view, std::string_view, NoCaseHash, NoCaseEqual>;
  struct Section {
    std::string_view name;
    std::vector<std::string_view> keys;
    Table values;
  };

  const Section* Find(std::string_view section) const;

  std::string text_;
  std::vector<Section> sections_;  // first section of each name, in file order
  std::unordered_map<std::string_view, size_t, NoCaseHash, NoCaseEqual> byName_;
};

}  // namespace plat::ini
