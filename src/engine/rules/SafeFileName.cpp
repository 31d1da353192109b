#include "engine/rules/SafeFileName.h"

#include <cstring>

std::string SafeFileNamePart(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|", c) != nullptr) out += '_';
    else out += c;
  }
  // No ".." anywhere: every dot of a run of dots becomes '_', and so does a lone ".".
  std::string result = out;
  for (size_t i = 0; i < out.size(); ++i) {
    bool dotRun = out[i] == '.' && ((i + 1 < out.size() && out[i + 1] == '.') || (i > 0 && out[i - 1] == '.'));
    if (dotRun) result[i] = '_';
  }
  // assign(1, ...) rather than = "_": GCC 12 warns falsely (-Wrestrict) on the
  // literal form in the sanitizer build.
  if (result == ".") result.assign(1, '_');
  out = result;
  return out;
}

bool NameLeavesFolder(const std::string& text) {
  return text.find_first_of("/\\:") != std::string::npos || text == "." || text == "..";
}
