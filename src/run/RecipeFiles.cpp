/*
 * Checks that the recipe files look like text of the expected kind before their values are relied
 * on. RecipeFilesRefusal walks a table that pairs each path with a check, reads the file whole and
 * returns a message for the first one that fails. The checks look at form only: a section header
 * for settings files, a tab for the error list. No key or value is examined.
 */
#include "run/RecipeFiles.h"
#include "platform/Paths.h"

#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/formats/FlashDatabase.h"
#include "platform/Files.h"

namespace {

// The largest recipe file looked at whole; a larger one is refused as well.
constexpr size_t kMaxRecipeBytes = 64u << 20;

// Control characters other than tab, line feed, carriage return and the old
// end-of-file mark (0x1A) do not occur in a text file; bytes 0x80 and above do
// (texts in the PC's code page).
std::optional<std::string> NotText(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // The character is held unsigned, so bytes from 0x80 up do not compare as negative and pass as
    // text.
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != 0x1A) || c == 0x7F)
      return FormatText("byte 0x%02X at offset %zu is not text", c, i);
  }
  return std::nullopt;
}

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

// Calls `each` with every line (without its end) until it returns true.
template <typename Each>
bool AnyLine(std::string_view text, Each each) {
  // Splits at either end character, so a CR LF pair yields an extra empty line; the callers skip
  // empty lines. The views point into `text` and must not outlive it.
  while (!text.empty()) {
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = text.substr(0, end);
    if (each(line)) return true;
    // The last line has no end character. Going on would compute npos + 1, which is 0, remove
    // nothing and loop forever.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return false;
}

// A missing file is no problem, but one that exists and cannot be read whole is.
std::optional<std::string> FileProblem(const std::string& path,
                                       std::optional<std::string> (*problem)(std::string_view)) {
  if (!plat::FileExists(path)) return std::nullopt;  // missing: the defaults hold
  const std::optional<std::string> text = plat::ReadTextFile(path, kMaxRecipeBytes);
  if (!text) return std::string("it cannot be read whole");
  return problem(*text);
}

}  // namespace

std::optional<std::string> SettingsTextProblem(std::string_view text) {
  if (auto notText = NotText(text)) return notText;
  bool content = false;
  const bool header = AnyLine(text, [&](std::string_view line) {
    line = Trimmed(line);
    if (line.empty() || line.front() == ';' || line.front() == '#') return false;
    // Set before the header test, so that an empty or comment-only file, where it stays false, is
    // accepted. One header anywhere is enough, even after other lines.
    content = true;
    return line.front() == '[' && line.find(']') != std::string_view::npos;
  });
  if (content && !header) return std::string("it holds no section header (\"[name]\")");
  return std::nullopt;
}

std::optional<std::string> ErrorListTextProblem(std::string_view text) {
  if (auto notText = NotText(text)) return notText;
  bool content = false;
  const bool row = AnyLine(text, [&](std::string_view line) {
    const std::string_view trimmed = Trimmed(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#') return false;
    content = true;
    // Searches the untrimmed line, because trimming would remove a tab at either end and such a
    // row would not count.
    return line.find('\t') != std::string_view::npos;
  });
  if (content && !row) return std::string("it holds no tab-separated row");
  return std::nullopt;
}

// An empty result means that no file was refused. The table's order decides which problem is
// reported when several files have one.
std::string RecipeFilesRefusal() {
  const struct {
    std::string path;
    std::optional<std::string> (*problem)(std::string_view);
  } files[] = {
      {g_strParamIniPath.Get(), SettingsTextProblem}, {kToolSettingPath, SettingsTextProblem},
      {GetSataSettingPath(), SettingsTextProblem},    {kFlashInfoIniPath, SettingsTextProblem},
      {kErrorCodeListPath, ErrorListTextProblem},
  };
  for (const auto& file : files) {
    // A path that is not set is passed over like a missing file.
    if (file.path.empty()) continue;
    if (const std::optional<std::string> reason = FileProblem(file.path, file.problem))
      return FormatText("Recipe file %s is not a settings file: %s", plat::ShownPath(file.path).c_str(),
                        reason->c_str());
  }
  return {};
}
