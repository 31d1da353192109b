#include "platform/IniDocument.h"

#include <cstring>

namespace plat::ini {

namespace {
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return TrimTrailingBlanks(s);
}

std::string_view TrimTrailingBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view StripMatchingQuotes(std::string_view s) {
  if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
    return s.substr(1, s.size() - 2);
  return s;
}

std::optional<std::string_view> SectionHeaderName(std::string_view line) {
  std::string_view t = TrimBlanks(line);
  if (t.empty() || t.front() != '[') return std::nullopt;
  size_t close = t.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  if (!TrimBlanks(t.substr(close + 1)).empty()) return std::nullopt;
  return TrimBlanks(t.substr(1, close - 1));
}

bool SplitKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  if (SectionHeaderName(line)) return false;
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key = TrimBlanks(line.substr(0, eq));
  value = TrimBlanks(line.substr(eq + 1));
  return true;
}

size_t FindLineBreak(std::string_view text, size_t pos) {
  if (pos >= text.size()) return std::string_view::npos;
  const char* from = text.data() + pos;
  const size_t n = text.size() - pos;
  // Two scans of the bytes (each vectorised by the C library) in place of a test of
  // every byte against both: a CR bounds the search for an LF before it.
  const void* cr = std::memchr(from, '\r', n);
  const size_t crAt = cr ? static_cast<size_t>(static_cast<const char*>(cr) - from) : n;
  const void* lf = std::memchr(from, '\n', crAt);
  if (lf) return pos + static_cast<size_t>(static_cast<const char*>(lf) - from);
  return cr ? pos + crAt : std::string_view::npos;
}

std::string SetInText(std::string_view text, std::string_view section, std::string_view key, std::string_view value) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  const std::string_view wantSection = TrimBlanks(section);
  const std::string_view k = TrimBlanks(key);
  std::string keyLine;
  keyLine.reserve(k.size() + value.size() + 3);
  keyLine.append(k).append("=").append(value).append("\r\n");
  std::string out;
  out.reserve(text.size() + keyLine.size() + wantSection.size() + 8);
  // Before the first section of the name, inside it, or past the edit.
  enum class At { Before, Inside, Done } at = At::Before;
  size_t insertAt = 0;  // in `out`: after the section's last non-blank line
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t brk = FindLineBreak(text, pos);
    const size_t end = (brk == std::string_view::npos) ? text.size() : brk;
    const std::string_view line = text.substr(pos, end - pos);
    bool written = false;
    if (at != At::Done) {
      const auto name = SectionHeaderName(line);
      if (at == At::Inside && name) {  // the section ends without the key
        out.insert(insertAt, keyLine);
        at = At::Done;
      } else if (at == At::Inside) {
        std::string_view lk, lv;
        if (SplitKeyLine(line, lk, lv) && EqualsNoCase(lk, k)) {
          out += keyLine;
          written = true;
          at = At::Done;
        }
      } else if (name && EqualsNoCase(*name, wantSection)) {
        at = At::Inside;
        out.append(line).append("\r\n");
        insertAt = out.size();
        written = true;
      }
      if (!written) {
        out.append(line).append("\r\n");
        if (at == At::Inside && !TrimBlanks(line).empty()) insertAt = out.size();
      }
    } else {
      out.append(line).append("\r\n");
    }
    if (brk == std::string_view::npos) break;
    pos = brk + 1;
    if (text[brk] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  if (at == At::Inside) out.insert(insertAt, keyLine);
  if (at == At::Before) out.append("[").append(wantSection).append("]\r\n").append(keyLine);
  return out;
}

IniDocument IniDocument::Parse(std::string_view text) {
  IniDocument doc;
  // A UTF-8 byte-order mark is no part of the first line (a file saved by an
  // editor that writes one would hide its first section); a rewrite leaves it out.
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  // LF, CR LF and a lone CR each end a line (files saved with old Mac line ends).
  size_t pos = 0;
  while (pos < text.size()) {
    size_t brk = FindLineBreak(text, pos);
    size_t end = (brk == std::string_view::npos) ? text.size() : brk;
    doc.lines_.emplace_back(text.substr(pos, end - pos));
    if (brk == std::string_view::npos) break;
    pos = brk + 1;
    if (text[brk] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return doc;
}

std::string IniDocument::Serialize() const {
  std::string out;
  size_t total = 0;
  for (const auto& l : lines_) total += l.size() + 2;
  out.reserve(total);
  for (const auto& l : lines_) {
    out += l;
    out += "\r\n";
  }
  return out;
}

std::optional<IniDocument::Range> IniDocument::FindSection(std::string_view section) const {
  std::string_view want = TrimBlanks(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto name = SectionHeaderName(lines_[i]);
    if (!name || !EqualsNoCase(*name, want)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && !SectionHeaderName(lines_[end])) ++end;
    return Range{i, i + 1, end};
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::Get(std::string_view section, std::string_view key) const {
  auto r = FindSection(section);
  if (!r) return std::nullopt;
  std::string_view want = TrimBlanks(key);
  for (size_t i = r->begin; i < r->end; ++i) {
    std::string_view k, v;
    if (SplitKeyLine(lines_[i], k, v) && EqualsNoCase(k, want)) return std::string(StripMatchingQuotes(v));
  }
  return std::nullopt;
}

std::vector<std::string> IniDocument::SectionNames() const {
  std::vector<std::string> names;
  for (const auto& l : lines_) {
    auto name = SectionHeaderName(l);
    if (!name) continue;
    bool seen = false;
    for (const auto& n : names) seen = seen || EqualsNoCase(n, *name);
    if (!seen) names.emplace_back(*name);
  }
  return names;
}

std::vector<std::string> IniDocument::Keys(std::string_view section) const {
  std::vector<std::string> keys;
  auto r = FindSection(section);
  if (!r) return keys;
  for (size_t i = r->begin; i < r->end; ++i) {
    std::string_view k, v;
    if (SplitKeyLine(lines_[i], k, v)) keys.emplace_back(k);
  }
  return keys;
}

void IniDocument::Set(std::string_view section, std::string_view key, std::string_view value) {
  std::string_view k = TrimBlanks(key);
  std::string line;
  line.reserve(k.size() + value.size() + 1);
  line.append(k).append("=").append(value);
  auto r = FindSection(section);
  if (!r) {
    lines_.push_back("[" + std::string(TrimBlanks(section)) + "]");
    lines_.push_back(std::move(line));
    return;
  }
  size_t lastNonBlank = r->header;
  for (size_t i = r->begin; i < r->end; ++i) {
    std::string_view lk, lv;
    if (SplitKeyLine(lines_[i], lk, lv) && EqualsNoCase(lk, k)) {
      lines_[i] = std::move(line);
      return;
    }
    if (!TrimBlanks(lines_[i]).empty()) lastNonBlank = i;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastNonBlank + 1), std::move(line));
}

bool IniDocument::DeleteKey(std::string_view section, std::string_view key) {
  auto r = FindSection(section);
  if (!r) return false;
  std::string_view want = TrimBlanks(key);
  bool any = false;
  std::vector<std::string> kept;
  kept.reserve(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::string_view k, v;
    if (i >= r->begin && i < r->end && SplitKeyLine(lines_[i], k, v) && EqualsNoCase(k, want)) {
      any = true;
      continue;
    }
    kept.push_back(std::move(lines_[i]));
  }
  lines_ = std::move(kept);
  return any;
}

bool IniDocument::DeleteSection(std::string_view section) {
  bool any = false;
  while (auto r = FindSection(section)) {
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(r->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(r->end));
    any = true;
  }
  return any;
}

}  // namespace plat::ini
