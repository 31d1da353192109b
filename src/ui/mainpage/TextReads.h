// The pieces a line-by-line read of a text file gives when each read takes at
// most `maxChars` characters: up to and including a line feed, so a longer line
// comes back in several pieces.
#pragma once

#include <string_view>
#include <vector>

namespace mainpage {

inline std::vector<std::string_view> SplitReads(std::string_view text, size_t maxChars) {
  std::vector<std::string_view> pieces;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t len = 0;
    while (pos + len < text.size() && len < maxChars) {
      ++len;
      if (text[pos + len - 1] == '\n') break;
    }
    pieces.push_back(text.substr(pos, len));
    pos += len;
  }
  return pieces;
}

}  // namespace mainpage
