// Slicing of texts with clamped bounds: a count or position beyond the text gives
// what is there (possibly nothing), never an exception or a read past the end.
// Negative counts and positions count as 0.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace mainpage {

inline std::string TextLeft(std::string_view text, long count) {
  if (count <= 0) return {};
  return std::string(text.substr(0, static_cast<size_t>(count)));
}

inline std::string TextRight(std::string_view text, long count) {
  if (count <= 0) return {};
  const size_t n = std::min(text.size(), static_cast<size_t>(count));
  return std::string(text.substr(text.size() - n));
}

inline std::string TextMid(std::string_view text, long first, long count) {
  if (first < 0) first = 0;
  if (count <= 0 || static_cast<size_t>(first) >= text.size()) return {};
  return std::string(text.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

inline std::string TextMid(std::string_view text, long first) {
  if (first < 0) first = 0;
  if (static_cast<size_t>(first) >= text.size()) return {};
  return std::string(text.substr(static_cast<size_t>(first)));
}

}  // namespace mainpage
