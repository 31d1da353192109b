/*
 * Answers lookups in a settings text through hash tables that are built once, on first use. Get,
 * SectionNames and Keys each call Indexed() before touching the index, and MakeIndex then walks
 * the text line by line, filling sections_ and keys_ with views into text_. The section table
 * grows during that walk, while the key table is built after it. A lookup finds the section's
 * index first and then uses it as the seed of the key's hash.
 */
#include "platform/IniIndex.h"

#include <algorithm>

#include "platform/IniDocument.h"

namespace plat::ini {

namespace {

// FNV-1a over the name with ASCII capitals folded, so that names differing only in case start at
// the same slot. The seed spreads equal key names of different sections. The last shift mixes high
// bits into the low ones, which are all that the slot masks keep.
uint64_t NoCaseHash(std::string_view s, uint64_t seed) {
  uint64_t h = 14695981039346656037ull ^ seed;
  for (char c : s) {
    auto u = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    h = (h ^ u) * 1099511628211ull;
  }
  return h ^ (h >> 29);
}

// A table length, a power of two, at least twice `entries`.
size_t TableSize(size_t entries) {
  // Half the slots or more stay empty, so a probe for an absent name ends. Nine entries give 32,
  // since 16 < 18; eight still fit 16.
  size_t size = 16;
  while (size < entries * 2) size *= 2;
  return size;
}

}  // namespace

IniIndex::IniIndex(std::string text) : text_(std::move(text)) {}

void IniIndex::Indexed() const {
  std::call_once(indexed_, [this] { MakeIndex(); });
}

void IniIndex::MakeIndex() const {
  std::string_view all = text_;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (all.substr(0, kBom.size()) == kBom) all.remove_prefix(kBom.size());
  // The table needs slots before the first header: AddSectionSlot grows it by doubling, and
  // doubling zero would leave it empty.
  sectionSlots_.assign(16, 0);
  keys_.reserve(static_cast<size_t>(std::count(all.begin(), all.end(), '\n')) + 1);
  Section* current = nullptr;  // null before the first header and in repeated sections
  size_t pos = 0;
  while (pos < all.size()) {
    size_t brk = FindLineBreak(all, pos);
    size_t end = (brk == std::string_view::npos) ? all.size() : brk;
    std::string_view line = all.substr(pos, end - pos);
    if (auto name = SectionHeaderName(line)) {
      // FindSection works on the half-built table and must not call Indexed(), since this code
      // already runs inside its call_once.
      const bool added = FindSection(*name) < 0;
      if (added) {
        sections_.push_back(Section{*name, static_cast<uint32_t>(keys_.size()), 0});
        AddSectionSlot();
      }
      // Taken again after each push_back, which may move the sections.
      current = added ? &sections_.back() : nullptr;
    } else if (current) {
      std::string_view k, v;
      if (SplitKeyLine(line, k, v)) {
        // A non-null current is the last section, so its keys lie side by side from firstKey, as
        // Keys() relies on.
        keys_.push_back(Key{k, StripMatchingQuotes(v), static_cast<uint32_t>(sections_.size() - 1)});
        ++current->keyCount;
      }
    }
    if (brk == std::string_view::npos) break;
    pos = brk + 1;
    // A CR LF pair counts as one line break.
    if (all[brk] == '\r' && pos < all.size() && all[pos] == '\n') ++pos;
  }
  keySlots_.assign(TableSize(keys_.size()), 0);
  const size_t mask = keySlots_.size() - 1;
  for (size_t i = 0; i < keys_.size(); ++i) {
    const Key& key = keys_[i];
    for (size_t slot = NoCaseHash(key.name, key.section) & mask;; slot = (slot + 1) & mask) {
      if (keySlots_[slot] == 0) {
        keySlots_[slot] = static_cast<uint32_t>(i + 1);
        break;
      }
      const Key& there = keys_[keySlots_[slot] - 1];
      // The later duplicate gets no slot but stays in keys_, so Keys() still lists it.
      if (there.section == key.section && EqualsNoCase(there.name, key.name)) break;  // the first one wins
    }
  }
}

// Enters the last section of sections_ in the section table, which doubles (and is
// filled again) when it would be more than half full.
void IniIndex::AddSectionSlot() const {
  size_t from = sections_.size() - 1;
  // The ninth section gives 18 > 16, so the table becomes 32 long and all nine are entered anew,
  // because the mask has changed.
  if (sections_.size() * 2 > sectionSlots_.size()) {
    sectionSlots_.assign(sectionSlots_.size() * 2, 0);
    from = 0;
  }
  const size_t mask = sectionSlots_.size() - 1;
  for (size_t i = from; i < sections_.size(); ++i) {
    size_t slot = NoCaseHash(sections_[i].name, 0) & mask;
    while (sectionSlots_[slot] != 0) slot = (slot + 1) & mask;
    sectionSlots_[slot] = static_cast<uint32_t>(i + 1);
  }
}

long IniIndex::FindSection(std::string_view name) const {
  if (sectionSlots_.empty()) return -1;
  const size_t mask = sectionSlots_.size() - 1;
  for (size_t slot = NoCaseHash(name, 0) & mask; sectionSlots_[slot] != 0; slot = (slot + 1) & mask) {
    const uint32_t i = sectionSlots_[slot] - 1;
    if (EqualsNoCase(sections_[i].name, name)) return static_cast<long>(i);
  }
  return -1;
}

// The view returned points into text_ and is valid only as long as this object.
std::optional<std::string_view> IniIndex::Get(std::string_view section, std::string_view key) const {
  Indexed();
  const long s = FindSection(TrimBlanks(section));
  if (s < 0) return std::nullopt;
  const std::string_view want = TrimBlanks(key);
  const size_t mask = keySlots_.size() - 1;
  for (size_t slot = NoCaseHash(want, static_cast<uint64_t>(s)) & mask; keySlots_[slot] != 0;
       slot = (slot + 1) & mask) {
    const Key& k = keys_[keySlots_[slot] - 1];
    // Keys of other sections can share the probe run, so the section is compared as well as the
    // name.
    if (k.section == static_cast<uint32_t>(s) && EqualsNoCase(k.name, want)) return k.value;
  }
  return std::nullopt;
}

std::vector<std::string> IniIndex::SectionNames() const {
  Indexed();
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const auto& s : sections_) names.emplace_back(s.name);
  return names;
}

std::vector<std::string> IniIndex::Keys(std::string_view section) const {
  Indexed();
  const long s = FindSection(TrimBlanks(section));
  if (s < 0) return {};
  const Section& found = sections_[static_cast<size_t>(s)];
  std::vector<std::string> keys;
  keys.reserve(found.keyCount);
  for (uint32_t i = 0; i < found.keyCount; ++i) keys.emplace_back(keys_[found.firstKey + i].name);
  return keys;
}

}  // namespace plat::ini
