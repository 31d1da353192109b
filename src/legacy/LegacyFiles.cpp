/*
 * Cuts fields out of delimited text and rewrites small text files for the legacy page; the
 * functions share no state, and the two that write tell the caller nothing about a failure.
 */
#include "legacy/LegacyFiles.h"

#include <optional>

#include "engine/FormatText.h"
#include "legacy/Base64.h"
#include "platform/Files.h"

namespace legacy {

std::string GetDelimitedField(const std::string& text, char separator, int index) {
  if (index < 0 || text.find(separator) == std::string::npos) return {};
  size_t start = 0;
  for (int field = 0;; ++field) {
    const size_t end = text.find(separator, start);
    // In "a, b," field 1 runs from 2 to 4 and trims to "b". Field 2 starts at 5, the text's size,
    // which substr still accepts and returns as empty.
    if (field == index) return TrimText(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

bool IsDirectory(const std::string& path) { return plat::FolderExists(path); }

void EncodeTextFileBase64(const std::string& source, const std::string& target) {
  const std::string from = TrimText(source);
  if (from.empty()) return;
  if (plat::FileExists(target)) plat::DeleteFile(target);
  const std::optional<std::string> text = plat::ReadTextFile(from);
  if (!text) return;
  std::string encoded;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string line = TrimText(text->substr(start, end - start));
    if (!line.empty()) encoded += Base64EncodeLine(line) + "\r\n";
    // A last line without a line end has `end` at the text's size, so this steps past it and ends
    // the loop.
    start = end + 1;
  }
  plat::WriteFileAtomic(target, encoded);
}

void WriteCardCountFile(const std::string& path, const std::string& total, const std::string& good,
                        const std::string& bad) {
  if (!plat::FileExists(path)) return;
  plat::WriteFileAtomic(path,
                        "Total Card :: " + total + "\r\nGood Card  :: " + good + "\r\nBad Card   :: " + bad + "\r\n");
}

}  // namespace legacy
