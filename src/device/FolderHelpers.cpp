#include "device/FolderHelpers.h"

#include "platform/Files.h"

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveSpec(const std::string& text) {
  return text.size() == 2 && text[1] == ':' &&
         ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// One level: true when the folder exists afterwards (also when another thread or
// process created it at the same moment).
bool EnsureFolder(const std::string& folder) {
  if (plat::FolderExists(folder)) return true;
  return plat::CreateFolder(folder) || plat::FolderExists(folder);
}

}  // namespace

int MakeDirectoryPath(const std::string& path) {
  if (path.empty()) return 0;

  // Every level ends at a separator or at the end of the text.
  for (size_t end = 0; end <= path.size(); ++end) {
    if (end < path.size() && !IsSeparator(path[end])) continue;
    if (end == 0 || IsSeparator(path[end - 1])) continue;  // root or doubled separator
    std::string level = path.substr(0, end);
    if (IsDriveSpec(level)) level += '\\';  // "C:" alone is not the drive's root
    if (!EnsureFolder(level)) return 0;
  }
  return plat::FolderExists(path) ? 1 : 0;
}

uint64_t GetDirectorySize(const std::string& folder) { return plat::FolderSize(folder); }
