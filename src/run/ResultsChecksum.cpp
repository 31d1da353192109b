/*
 * Runs one CRC register over the kept lines of a text, each fed without its ending; the file
 * variant reads and delegates.
 */
#include "run/ResultsChecksum.h"

#include "device/Crc16.h"
#include "platform/Files.h"

uint16_t ResultsChecksumOfText(std::string_view text) {
  uint16_t crc = 0;
  CCrc16::Init(crc);
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without a newline gives npos: the whole rest is taken and the loop ends.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.starts_with("//")) continue;
    CCrc16::UpdateString(crc, line);
  }
  return crc;
}

std::optional<uint16_t> ResultsChecksumOfFile(const std::string& path) {
  std::optional<std::string> text = plat::ReadTextFile(path);
  if (!text) return std::nullopt;
  return ResultsChecksumOfText(*text);
}
