/*
 * Gives each value form its behaviour: how a text is read and checked, and how its kind, range and
 * error are worded. ReadValue fills the Value member that belongs to the form, and ApplyRow in the
 * header hands that member to the row's setter. When a text does not fit, ReadValue takes its
 * message from WantsError, which ApplyRow also calls for bytes a row refuses. The functions share
 * no state, but each switches over the same forms, so a new form needs a case in all of them.
 */
#include "sim/scenario/KeyRow.h"

#include <bit>
#include <cstdio>

#include "sim/scenario/Values.h"

namespace sim::scenario {
namespace {

// The names of a choice ("a, b|c": a, and b also taken as c) as written.
std::vector<std::vector<std::string>> ChoiceNames(const char* names) {
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> items;
  // The names must have no empty item: ListItems stops at one, and its answer is not looked at
  // here.
  ListItems(names, items);
  for (const std::string& item : items) {
    std::vector<std::string> spellings;
    size_t start = 0;
    // The loop ends by the break, after the part behind the last bar is stored. For "b|c" the bar
    // is at 1, "b" is stored and start becomes 2; no further bar is found, so "c" is stored and
    // the loop ends.
    for (size_t bar = item.find('|');; bar = item.find('|', start)) {
      spellings.push_back(item.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
      if (bar == std::string::npos) break;
      start = bar + 1;
    }
    out.push_back(std::move(spellings));
  }
  return out;
}

// "a, b or c" of the names (aliases left out).
std::string ChoiceWords(const char* names, const char* lastJoin) {
  std::string text;
  const auto all = ChoiceNames(names);
  for (size_t i = 0; i < all.size(); ++i) {
    // The last join stands only before the final name: "pass, fail, none" with " or " becomes
    // "pass, fail or none".
    if (i > 0) text += i + 1 == all.size() ? lastJoin : ", ";
    text += all[i].front();
  }
  return text;
}

std::string HexText(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
  return buf;
}

std::string CountWord(uint64_t n) {
  static const char* const kWords[] = {"no", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
  // The table has ten words, 0 to 9, so the test must stay in step with it; 10 comes out as "10".
  return n < 10 ? kWords[n] : std::to_string(n);
}

}  // namespace

std::string WantsError(const RowForm& form, const Entry& e) {
  std::string wants;
  switch (form.form) {
    case Form::Text:
    case Form::Custom: wants = "a value"; break;
    case Form::Chars: wants = CountWord(form.lo) + " characters"; break;
    case Form::YesNo: wants = "yes or no"; break;
    case Form::Number:
      wants =
          "a number from " + std::to_string(form.lo) + " to " + std::to_string(form.hi) + ", got \"" + e.value + "\"";
      break;
    case Form::Count:
      wants = std::to_string(form.lo) + " to " + std::to_string(form.hi);
      if (form.words != nullptr) wants += std::string(" ") + form.words;
      break;
    case Form::Milliamps: wants = "milliamperes from 0 to " + std::to_string(form.hi); break;
    case Form::Hex:
      // Without words of its own the row's limit gives the width: 0xFFFF becomes "16 bits in
      // hexadecimal".
      wants = form.words != nullptr ? form.words : std::to_string(std::bit_width(form.hi)) + " bits in hexadecimal";
      break;
    case Form::Choice: wants = ChoiceWords(form.words, " or "); break;
    // HexBytes has no fallback wording, so its row must give words; a null pointer must not be
    // assigned to a string.
    case Form::HexBytes: wants = form.words; break;
  }
  return At(e.line) + e.key + " wants " + wants;
}

// On false the value may already hold what was parsed, for instance a number out of range, so it
// counts only after true.
bool ReadValue(const RowForm& form, const Entry& e, Value& value, std::string& error) {
  bool ok = true;
  switch (form.form) {
    case Form::Text:
    // Nothing is read for these two: ApplyRow passes Text on from the entry and runs a Custom row
    // before it gets here.
    case Form::Custom: break;
    case Form::Chars: ok = e.value.size() == form.lo; break;
    case Form::YesNo: ok = ToBool(e.value, value.flag); break;
    case Form::Number:
    case Form::Count: ok = ToUint(e.value, value.number) && value.number >= form.lo && value.number <= form.hi; break;
    case Form::Milliamps:
      ok = ToDouble(e.value, value.real) && value.real >= 0 && value.real <= static_cast<double>(form.hi);
      break;
    case Form::Hex: ok = ToHex(e.value, value.number) && value.number <= form.hi; break;
    case Form::Choice: {
      const std::string t = Lower(e.value);
      const auto all = ChoiceNames(form.words);
      ok = false;
      for (size_t i = 0; i < all.size() && !ok; ++i) {
        for (const std::string& spelling : all[i]) {
          // The value was lowered but the spelling was not, so names in a row must be written in
          // lower case to be found.
          if (t != spelling) continue;
          value.index = i;
          // An alias gives the place and name of its first spelling: with "a, b|c" the value "C"
          // yields index 1 and name "b".
          value.name = all[i].front();
          ok = true;
        }
      }
      break;
    }
    case Form::HexBytes: ok = ToHexBytes(e.value, form.lo, form.hi, value.bytes); break;
  }
  if (!ok) error = WantsError(form, e);
  return ok;
}

std::string KindText(const RowForm& form) {
  switch (form.form) {
    case Form::Text:
    case Form::Chars: return "text";
    case Form::YesNo: return "yes/no";
    case Form::Number:
    case Form::Count: return "number";
    case Form::Milliamps: return "mA";
    case Form::Hex: return "hex";
    case Form::Choice: return "choice";
    case Form::HexBytes: return "hex bytes";
    case Form::Custom: return form.words;
  }
  return {};
}

std::string RangeText(const RowForm& form) {
  switch (form.form) {
    case Form::Text:
    case Form::YesNo: return {};
    case Form::Chars: return std::to_string(form.lo) + " characters";
    case Form::Number:
    case Form::Count:
    case Form::Milliamps: return std::to_string(form.lo) + ".." + std::to_string(form.hi);
    // The limit is shown in hexadecimal without a prefix, so 0xFFFF reads "0..FFFF".
    case Form::Hex: return form.hi == UINT64_MAX ? "64 bits" : "0.." + HexText(form.hi);
    case Form::Choice: return ChoiceWords(form.words, ", ");
    case Form::HexBytes:
      return form.lo == form.hi ? std::to_string(form.lo) + " bytes"
                                : std::to_string(form.lo) + ".." + std::to_string(form.hi) + " bytes";
    case Form::Custom: return form.range;
  }
  return {};
}

bool KeyMatches(const char* rowKey, const std::string& key) {
  const std::string name = rowKey;
  if (name.size() > 2 && name.compare(name.size() - 2, 2, ".N") == 0) {
    // Only the N is cut off and the dot stays: "pin.N" compares "pin.", so "pin.3" fits and "pins"
    // does not.
    return key.rfind(name.substr(0, name.size() - 1), 0) == 0;
  }
  return key == name;
}

}  // namespace sim::scenario
