// In-memory form of a settings (INI) file: its lines as read, with the lookup and
// edit rules of the profile functions. Pure text work, no file access.
//
// A line is a section header only when, after leading blanks, it is "[name]" with
// nothing but blanks after the first "]"; any other line with "=" is a key line
// (keys may themselves begin with "["). Lines before the first header, lines
// without "=" and comments are kept as they are and never match a key.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::ini {

// ASCII case-insensitive comparison (bytes above 0x7F compare exactly).
bool EqualsNoCase(std::string_view a, std::string_view b);
// Blanks are space and tab.
std::string_view TrimBlanks(std::string_view s);
std::string_view TrimTrailingBlanks(std::string_view s);
// Removes one pair of matching single or double quotes around the whole text.
std::string_view StripMatchingQuotes(std::string_view s);

class IniDocument {
 public:
  IniDocument() = default;
  // Splits at LF, CR LF or a lone CR; a UTF-8 byte-order mark at the start is dropped.
  static IniDocument Parse(std::string_view text);
  // Every line followed by CR LF.
  std::string Serialize() const;

  // Value of the first `key` in the first section named `section` (trimmed, quotes
  // removed); nullopt when the section or key is missing.
  std::optional<std::string> Get(std::string_view section, std::string_view key) const;
  std::vector<std::string> SectionNames() const;                  // in file order, first spelling of each
  std::vector<std::string> Keys(std::string_view section) const;  // of the first such section

  // Replaces the first key line in place, or adds "key=value" after the last
  // non-blank line of the section, or appends the section and the key at the end.
  void Set(std::string_view section, std::string_view key, std::string_view value);
  // Removes every line of `key` in the first section named `section`; false when none.
  bool DeleteKey(std::string_view section, std::string_view key);
  // Removes every section named `section` with its lines; false when none.
  bool DeleteSection(std::string_view section);

  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  struct Range {
    size_t header, begin, end;
  };  // header line, first and past-last body line
  std::optional<Range> FindSection(std::string_view section) const;

  std::vector<std::string> lines_;
};

// Position of the first CR or LF at or after `pos` in `text`; npos when there is none.
size_t FindLineBreak(std::string_view text, size_t pos);

// The text IniDocument::Parse(text), then Set(section, key, value), then Serialize()
// give, made in one pass over the text without splitting it into lines.
std::string SetInText(std::string_view text, std::string_view section, std::string_view key, std::string_view value);

// Section name when `line` is a section header.
std::optional<std::string_view> SectionHeaderName(std::string_view line);
// Key and raw value (both trimmed) when `line` is a key line.
bool SplitKeyLine(std::string_view line, std::string_view& key, std::string_view& value);

}  // namespace plat::ini
