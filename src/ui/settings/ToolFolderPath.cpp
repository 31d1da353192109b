/*
 * Turns a chosen file into a `.\`-prefixed path by resolving it and the tool folder and taking the
 * lexical path between them; on a resolve error, or a file not below the folder, the chosen text
 * comes back unchanged.
 */
#include "ui/settings/ToolFolderPath.h"

#include <filesystem>
#include <system_error>

#include "platform/Paths.h"

namespace settings {

namespace fs = std::filesystem;

std::string PathInToolFolder(const std::string& chosen, const std::string& toolFolder) {
  std::error_code error;
  const fs::path file = fs::weakly_canonical(plat::ToHostPath(chosen), error);
  if (error) return chosen;
  const fs::path folder = fs::weakly_canonical(plat::ToHostPath(toolFolder), error);
  if (error) return chosen;
  const fs::path below = file.lexically_relative(folder);
  if (below.empty() || *below.begin() == ".." || below.is_absolute()) return chosen;
  std::string text = ".\\";
  for (const fs::path& part : below) {
    // The first part follows the prefix directly, so a\b becomes .\a\b.
    if (text.size() > 2) text += '\\';
    text += part.string();
  }
  return text;
}

}  // namespace settings
