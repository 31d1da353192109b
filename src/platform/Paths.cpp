#include "platform/Paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/IniDocument.h"
#include "platform/PlatformConfig.h"
#include "platform/SystemFacts.h"

namespace plat {

namespace {

struct Overrides {
  std::mutex mutex;
  std::array<std::optional<std::string>, 26> roots;
  char toolDrive = 0;
};
Overrides& Config() {
  static auto* config = new Overrides;
  return *config;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return (Upper(c) >= 'A' && Upper(c) <= 'Z'); }

std::string Absolute(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder.empty() || folder.front() != '/') {
    std::string cwd = CurrentFolder();
    folder = folder.empty() ? cwd : (cwd == "/" ? "/" : cwd + "/") + folder;
  }
  return folder;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// The name in `folder` equal to `name` ignoring case (first in byte order), if any.
std::optional<std::string> FindNoCase(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.empty() ? "/" : folder.c_str());
  if (!dir) return std::nullopt;
  std::optional<std::string> best;
  while (dirent* e = ::readdir(dir)) {
    std::string_view n = e->d_name;
    if (ini::EqualsNoCase(n, name) && (!best || n < *best)) best = std::string(n);
  }
  ::closedir(dir);
  return best;
}

// Appends the components of `rest` ('/'-separated) to the absolute folder `base`,
// matching existing names without regard to case.
std::string Resolve(std::string base, std::string_view rest) {
  bool trailing = !rest.empty() && rest.back() == '/';
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t slash = rest.find('/', pos);
    if (slash == std::string_view::npos) slash = rest.size();
    std::string_view c = rest.substr(pos, slash - pos);
    pos = slash + 1;
    if (c.empty() || c == ".") continue;
    if (c == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    parts.emplace_back(c);
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string path = base == "/" ? "" : base;
  bool lookup = true;
  for (const auto& part : parts) {
    std::string next = path + "/" + part;
    if (lookup && part != ".." && !Exists(next)) {
      if (auto found = FindNoCase(path, part))
        next = path + "/" + *found;
      else
        lookup = false;  // nothing below a missing folder exists
    }
    path = std::move(next);
  }
  if (path.empty()) path.push_back('/');
  if (trailing && path.back() != '/') path += '/';
  return path;
}

}  // namespace

namespace {
// A drive's root folder always exists: it is made (one level) on first use.
std::string ExistingDriveRoot(char letter) {
  std::string root = DriveRoot(letter);
  if (!root.empty()) ::mkdir(root.c_str(), 0777);
  return root;
}
}  // namespace

std::string DriveRoot(char letter) {
  char l = Upper(letter);
  if (!IsLetter(l)) return {};
  {
    std::lock_guard lock(Config().mutex);
    if (const auto& r = Config().roots[static_cast<size_t>(l - 'A')]) return Absolute(*r);
  }
  std::string configured = PlatformSetting(std::string("DriveRoot_") + l, "");
  if (!configured.empty()) return Absolute(configured);
  return Absolute(std::string("drive_") + static_cast<char>(l - 'A' + 'a'));
}

void SetDriveRoot(char letter, const std::string& hostFolder) {
  char l = Upper(letter);
  if (!IsLetter(l)) return;
  std::lock_guard lock(Config().mutex);
  Config().roots[static_cast<size_t>(l - 'A')] = hostFolder;
}

char ToolDriveLetter() {
  {
    std::lock_guard lock(Config().mutex);
    if (Config().toolDrive) return Config().toolDrive;
  }
  std::string configured = PlatformSetting("ToolDrive", "C");
  char l = configured.empty() ? 'C' : Upper(configured.front());
  return IsLetter(l) ? l : 'C';
}

void SetToolDriveLetter(char letter) {
  char l = Upper(letter);
  std::lock_guard lock(Config().mutex);
  Config().toolDrive = IsLetter(l) ? l : 0;
}

void ResetPathConfig() {
  std::lock_guard lock(Config().mutex);
  for (auto& r : Config().roots) r.reset();
  Config().toolDrive = 0;
}

std::string ToHostPath(std::string_view systemPath) {
  if (systemPath.empty()) return {};
  std::string s(systemPath);
  bool hostAbsolute = s.front() == '/';
  bool network = s.size() >= 2 && s[0] == '\\' && s[1] == '\\';
  std::replace(s.begin(), s.end(), '\\', '/');
  if (network) return s;
  if (s.size() >= 2 && IsLetter(s[0]) && s[1] == ':')
    return Resolve(ExistingDriveRoot(s[0]), std::string_view(s).substr(2));
  if (hostAbsolute) return Resolve("/", s);
  if (s.front() == '/') return Resolve(ExistingDriveRoot(ToolDriveLetter()), s);
  return Resolve(CurrentFolder(), s);
}

}  // namespace plat
