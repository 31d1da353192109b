#include "platform/IniIndex.h"

#include "platform/IniDocument.h"

namespace plat::ini {

size_t IniIndex::NoCaseHash::operator()(std::string_view s) const {
  size_t h = 14695981039346656037ull;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    h = (h ^ u) * 1099511628211ull;
  }
  return h;
}

bool IniIndex::NoCaseEqual::operator()(std::string_view a, std::string_view b) const {
  return EqualsNoCase(a, b);
}

IniIndex::IniIndex(std::string text) : text_(std::move(text)) {
  std::string_view all = text_;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (all.substr(0, kBom.size()) == kBom) all.remove_prefix(kBom.size());
  Section* current = nullptr;  // null before the first header and in repeated sections
  size_t pos = 0;
  while (pos < all.size()) {
    size_t brk = all.find_first_of("\r\n", pos);
    size_t end = (brk == std::string_view::npos) ? all.size() : brk;
    std::string_view line = all.substr(pos, end - pos);
    if (auto name = SectionHeaderName(line)) {
      bool added = byName_.try_emplace(*name, sections_.size()).second;
      if (added) sections_.push_back(Section{*name, {}, {}});
      current = added ? &sections_.back() : nullptr;
    } else if (current) {
      std::string_view k, v;
      if (SplitKeyLine(line, k, v)) {
        current->keys.push_back(k);
        current->values.try_emplace(k, StripMatchingQuotes(v));
      }
    }
    if (brk == std::string_view::npos) break;
    pos = brk + 1;
    if (all[brk] == '\r' && pos < all.size() && all[pos] == '\n') ++pos;
  }
}

const IniIndex::Section* IniIndex::Find(std::string_view section) const {
  auto it = byName_.find(TrimBlanks(section));
  return it == byName_.end() ? nullptr : &sections_[it->second];
}

std::optional<std::string_view> IniIndex::Get(std::string_view section, std::string_view key) const {
  const Section* s = Find(section);
  if (!s) return std::nullopt;
  auto it = s->values.find(TrimBlanks(key));
  if (it == s->values.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> IniIndex::SectionNames() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const auto& s : sections_) names.emplace_back(s.name);
  return names;
}

std::vector<std::string> IniIndex::Keys(std::string_view section) const {
  const Section* s = Find(section);
  if (!s) return {};
  return {s->keys.begin(), s->keys.end()};
}

}  // namespace plat::ini
