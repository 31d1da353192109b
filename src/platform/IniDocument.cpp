#include "platform/IniDocument.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

namespace {

// Whether every line of `s` ends in CR LF (no lone CR or LF, nothing after the last
// break): then the lines are written out as they stand. Sixteen bytes at a time: the
// CRs shifted on by one must be exactly the LFs.
bool EndsEveryLineWithCrLf(std::string_view s) {
  if (s.empty()) return true;
  if (s.back() != '\n') return false;
  size_t i = 0;
  unsigned carry = 0;  // the last byte before was a CR
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; i + 16 <= s.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + i));
    const auto crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
    const auto lfs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)));
    if ((((crs << 1) | carry) & 0xFFFFu) != lfs) return false;
    carry = crs >> 15;
  }
#endif
  for (; i < s.size(); ++i) {
    const bool isLf = s[i] == '\n';
    if (isLf != (carry != 0)) return false;
    carry = s[i] == '\r' ? 1 : 0;
  }
  return carry == 0;
}

// Where the line after the one ending at `brk` (a break found by FindLineBreak, or
// npos) begins.
size_t NextLine(std::string_view text, size_t brk) {
  if (brk == std::string_view::npos) return text.size();
  size_t next = brk + 1;
  if (text[brk] == '\r' && next < text.size() && text[next] == '\n') ++next;
  return next;
}

// Appends the lines of `s` to `out`, each ended by CR LF.
void AppendLines(std::string& out, std::string_view s) {
  if (EndsEveryLineWithCrLf(s)) {
    out.append(s);
    return;
  }
  for (size_t pos = 0; pos < s.size();) {
    const size_t brk = FindLineBreak(s, pos);
    out.append(s.substr(pos, (brk == std::string_view::npos ? s.size() : brk) - pos)).append("\r\n");
    pos = NextLine(s, brk);
  }
}

// The start of the first line that is the header of section `name`, or npos. Only
// lines whose first non-blank character is "[" can be headers: the search goes from
// one "[" to the next.
size_t FindSectionHeader(std::string_view text, std::string_view name) {
  for (size_t at = 0; at < text.size();) {
    const void* found = std::memchr(text.data() + at, '[', text.size() - at);
    if (!found) return std::string_view::npos;
    const size_t bracket = static_cast<size_t>(static_cast<const char*>(found) - text.data());
    size_t start = bracket;
    while (start > 0 && IsBlank(text[start - 1])) --start;
    if (start == 0 || text[start - 1] == '\r' || text[start - 1] == '\n') {
      const size_t brk = FindLineBreak(text, bracket);
      const size_t end = (brk == std::string_view::npos) ? text.size() : brk;
      const auto header = SectionHeaderName(text.substr(start, end - start));
      if (header && EqualsNoCase(*header, name)) return start;
    }
    at = bracket + 1;
  }
  return std::string_view::npos;
}

}  // namespace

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
  const size_t header = FindSectionHeader(text, wantSection);
  if (header == std::string_view::npos) {  // a new section at the end
    AppendLines(out, text);
    out.append("[").append(wantSection).append("]\r\n").append(keyLine);
    return out;
  }
  AppendLines(out, text.substr(0, header));
  // The section line by line: its key replaced, or the key put after its last
  // non-blank line; then the rest of the file, its lines ended by CR LF.
  size_t brk = FindLineBreak(text, header);
  out.append(text.substr(header, (brk == std::string_view::npos ? text.size() : brk) - header)).append("\r\n");
  size_t insertAt = out.size();
  size_t pos = NextLine(text, brk);
  while (pos < text.size()) {
    brk = FindLineBreak(text, pos);
    const std::string_view line = text.substr(pos, (brk == std::string_view::npos ? text.size() : brk) - pos);
    if (SectionHeaderName(line)) break;  // the section ends without the key
    std::string_view lk, lv;
    if (SplitKeyLine(line, lk, lv) && EqualsNoCase(lk, k)) {
      out += keyLine;
      AppendLines(out, text.substr(NextLine(text, brk)));
      return out;
    }
    out.append(line).append("\r\n");
    if (!TrimBlanks(line).empty()) insertAt = out.size();
    pos = NextLine(text, brk);
  }
  out.insert(insertAt, keyLine);
  AppendLines(out, text.substr(std::min(pos, text.size())));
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
