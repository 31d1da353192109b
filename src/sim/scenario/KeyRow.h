// A scenario key as a typed row: its name, the form of its value (text, a number
// in a range, a choice of names, yes/no, milliamperes, hexadecimal, hexadecimal
// bytes, or a reader of its own), the field it sets and its help. The form reads
// the value and gives the key table's kind and range and the error text, so a row
// states each of them once:
//
//   R::Number("sata_speed", 0, 3, [](Slot& a) -> auto& { return a.d.sataSpeed; }, "0-3"),
//   R::Choice("cell", "slc, mlc, tlc", [](Slot& a, size_t i) { ... }, "geometry"),
//
// A row's field is a lambda that gives the field (-> auto&) or one that takes the
// value read (for a key that sets more than one field).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace sim::scenario {

// One `key = value` line of a section.
struct Entry {
  std::string key;
  std::string value;
  int line = 0;
};

// A text a key keeps with its line, for checks made once the slot is complete.
struct KeyText {
  std::string text;
  int line = 0;
};

enum class Form : uint8_t {
  Text,       // the value as written
  Chars,      // exactly `lo` characters
  YesNo,      // yes/no, true/false, 1/0, on/off
  Number,     // lo..hi, decimal or 0x ("wants a number from lo to hi, got ...")
  Count,      // lo..hi as [line] keys write it ("wants lo to hi" and the unit)
  Milliamps,  // a decimal fraction 0..5000
  Hex,        // hexadecimal up to hi
  Choice,     // one of the names ("a, b, c"; "a|b" takes b for a)
  HexBytes,   // lo to hi hexadecimal bytes
  Custom,     // the row reads its value itself
};

// How a row's value is written, and what it is called in texts.
struct RowForm {
  Form form = Form::Custom;
  uint64_t lo = 0;
  uint64_t hi = 0;
  const char* words = nullptr;  // Choice: the names; Count: the unit; Hex, HexBytes: what the value is;
                                // Custom: the kind
  const char* range = nullptr;  // Custom: the range text
};

// A value as its form read it.
struct Value {
  uint64_t number = 0;
  bool flag = false;
  double real = 0;
  size_t index = 0;  // Choice: the name's place
  std::string name;  // Choice: the name (not an alias)
  std::vector<uint8_t> bytes;
};

// Reads `e.value` as the form says; else the error names the line and the key.
bool ReadValue(const RowForm& form, const Entry& e, Value& value, std::string& error);
// "line N: <key> wants ..." for a value the form reads but the row refuses.
std::string WantsError(const RowForm& form, const Entry& e);
// The key table's kind ("number", "choice", ...) and range ("0..255", "slc, mlc, tlc").
std::string KindText(const RowForm& form);
std::string RangeText(const RowForm& form);
// True when `key` (lower case) is the row's name, or "name.<N>" for a row "name.N".
bool KeyMatches(const char* rowKey, const std::string& key);

template <typename Args>
struct KeyRow {
  const char* key;
  RowForm form;
  const char* help;
  void (*text)(Args&, const Entry&) = nullptr;                  // Text, Chars
  void (*flag)(Args&, bool) = nullptr;                          // YesNo
  void (*number)(Args&, uint64_t) = nullptr;                    // Number, Count, Hex
  void (*real)(Args&, double) = nullptr;                        // Milliamps
  void (*pick)(Args&, const Value&) = nullptr;                  // Choice
  bool (*bytes)(Args&, const std::vector<uint8_t>&) = nullptr;  // HexBytes; false: refused
  bool (*custom)(Args&) = nullptr;                              // Custom: sets the error itself
};

// The row makers for one kind of section (`Args`: what its keys set).
template <typename Args>
struct Rows {
  using Row = KeyRow<Args>;

  template <typename F>
  static constexpr Row Text(const char* key, F /*field*/, const char* help) {
    return Row{key, {Form::Text}, help, TextSetter<F>()};
  }
  template <typename F>
  static constexpr Row Chars(const char* key, uint64_t length, F /*field*/, const char* help) {
    return Row{key, {Form::Chars, length, length}, help, TextSetter<F>()};
  }
  template <typename F>
  static constexpr Row YesNo(const char* key, F /*field*/, const char* help) {
    Row row{key, {Form::YesNo}, help};
    row.flag = Setter<F, bool>();
    return row;
  }
  template <typename F>
  static constexpr Row Number(const char* key, uint64_t lo, uint64_t hi, F /*field*/, const char* help) {
    Row row{key, {Form::Number, lo, hi}, help};
    row.number = Setter<F, uint64_t>();
    return row;
  }
  template <typename F>
  static constexpr Row Count(const char* key, uint64_t lo, uint64_t hi, const char* unit, F /*field*/,
                             const char* help) {
    Row row{key, {Form::Count, lo, hi, unit}, help};
    row.number = Setter<F, uint64_t>();
    return row;
  }
  template <typename F>
  static constexpr Row Milliamps(const char* key, F /*field*/, const char* help) {
    Row row{key, {Form::Milliamps, 0, 5000}, help};
    row.real = Setter<F, double>();
    return row;
  }
  // `what`: the error's words for the value (null: "<bits> bits in hexadecimal").
  template <typename F>
  static constexpr Row Hex(const char* key, uint64_t max, const char* what, F /*field*/, const char* help) {
    Row row{key, {Form::Hex, 0, max, what}, help};
    row.number = Setter<F, uint64_t>();
    return row;
  }
  // `pick(Args&, size_t index)` or `pick(Args&, const std::string& name)`.
  template <typename F>
  static constexpr Row Choice(const char* key, const char* names, F /*pick*/, const char* help) {
    Row row{key, {Form::Choice, 0, 0, names}, help};
    row.pick = [](Args& a, const Value& v) {
      if constexpr (std::is_invocable_v<F, Args&, const std::string&>) {
        F{}(a, v.name);
      } else {
        F{}(a, v.index);
      }
    };
    return row;
  }
  // `store(Args&, bytes)` answers false for bytes it refuses (the error is the row's).
  static constexpr Row HexBytes(const char* key, uint64_t least, uint64_t most, const char* what,
                                bool (*store)(Args&, const std::vector<uint8_t>&), const char* help) {
    Row row{key, {Form::HexBytes, least, most, what}, help};
    row.bytes = store;
    return row;
  }
  static constexpr Row Custom(const char* key, const char* kind, const char* range, bool (*set)(Args&),
                              const char* help) {
    Row row{key, {Form::Custom, 0, 0, kind, range}, help};
    row.custom = set;
    return row;
  }

 private:
  // A setter of the value: F takes it (Args&, V), or gives the field it goes to.
  template <typename F, typename V>
  static constexpr auto Setter() {
    return +[](Args& a, V v) {
      if constexpr (std::is_invocable_v<F, Args&, V>) {
        F{}(a, v);
      } else {
        auto& field = F{}(a);
        field = static_cast<std::remove_cvref_t<decltype(field)>>(v);
      }
    };
  }
  template <typename F>
  static constexpr auto TextSetter() {
    return +[](Args& a, const Entry& e) {
      if constexpr (std::is_invocable_v<F, Args&, const std::string&>) {
        F{}(a, e.value);
      } else if constexpr (std::is_same_v<std::remove_cvref_t<decltype(F{}(a))>, KeyText>) {
        F{}(a) = KeyText{e.value, e.line};
      } else {
        F{}(a) = e.value;
      }
    };
  }
};

// Sets what the row's key sets from `e`, or answers false with the error.
template <typename Args>
bool ApplyRow(const KeyRow<Args>& row, Args& a, const Entry& e, std::string& error) {
  if (row.form.form == Form::Custom) return row.custom(a);
  Value v;
  if (!ReadValue(row.form, e, v, error)) return false;
  switch (row.form.form) {
    case Form::Text:
    case Form::Chars: row.text(a, e); return true;
    case Form::YesNo: row.flag(a, v.flag); return true;
    case Form::Number:
    case Form::Count:
    case Form::Hex: row.number(a, v.number); return true;
    case Form::Milliamps: row.real(a, v.real); return true;
    case Form::Choice: row.pick(a, v); return true;
    case Form::HexBytes:
      if (row.bytes(a, v.bytes)) return true;
      error = WantsError(row.form, e);
      return false;
    case Form::Custom: break;
  }
  return false;
}

// The row of a key (lower case) among the tables, or null.
template <typename Args>
const KeyRow<Args>* FindRow(std::initializer_list<std::span<const KeyRow<Args>>> tables, const std::string& key) {
  for (const auto& table : tables) {
    for (const KeyRow<Args>& row : table) {
      if (KeyMatches(row.key, key)) return &row;
    }
  }
  return nullptr;
}

}  // namespace sim::scenario
