#include "platform/Paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>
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
// matching existing names without regard to case. `complete` (when given) tells
// whether every component existed.
std::string Resolve(std::string base, std::string_view rest, bool* complete = nullptr) {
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
  if (complete) *complete = lookup && Exists(path);
  return path;
}

// Remembered translations: folder + NUL + rest -> host path.
struct Memory {
  std::shared_mutex mutex;
  std::unordered_map<std::string, std::string> paths;
};
Memory& Remembered() {
  static auto* memory = new Memory;
  return *memory;
}
constexpr size_t kMaxRemembered = 4096;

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

namespace {

// The folder a system path is taken from (empty for network names, which are only
// turned) and the rest below it; `driveLetter` is set when the folder is a drive
// root, which must exist.
struct Split {
  std::string base;
  std::string rest;
  char driveLetter = 0;
  bool network = false;
};

Split SplitSystemPath(std::string_view systemPath) {
  Split p;
  auto turned = [](std::string_view text) {
    std::string t(text);
    std::replace(t.begin(), t.end(), '\\', '/');
    return t;
  };
  bool hostAbsolute = systemPath.front() == '/';
  p.network = systemPath.size() >= 2 && systemPath[0] == '\\' && systemPath[1] == '\\';
  if (p.network) {
    p.rest = turned(systemPath);
  } else if (systemPath.size() >= 2 && IsLetter(systemPath[0]) && systemPath[1] == ':') {
    p.driveLetter = systemPath[0];
    p.rest = turned(systemPath.substr(2));
  } else if (hostAbsolute) {
    p.base = "/";
    p.rest = turned(systemPath);
  } else if (systemPath.front() == '\\') {
    p.driveLetter = ToolDriveLetter();
    p.rest = turned(systemPath);
  } else {
    p.base = CurrentFolder();
    p.rest = turned(systemPath);
  }
  if (p.driveLetter) p.base = DriveRoot(p.driveLetter);
  return p;
}

}  // namespace

std::string ToHostPath(std::string_view systemPath) { return ToHostPathRemembered(systemPath, true, nullptr); }

std::string ToHostPathRemembered(std::string_view systemPath, bool fresh, bool* remembered) {
  if (remembered) *remembered = false;
  if (systemPath.empty()) return {};
  Split p = SplitSystemPath(systemPath);
  if (p.network) return p.rest;
  // A drive's root folder always exists: it is made (one level) on first use.
  auto makeRoot = [&p] {
    if (p.driveLetter && !p.base.empty()) ::mkdir(p.base.c_str(), 0777);
  };
  if (!remembered) {
    makeRoot();
    return Resolve(p.base, p.rest);
  }
  std::string key = p.base;
  key.push_back('\0');
  key += p.rest;
  Memory& memory = Remembered();
  if (!fresh) {
    std::shared_lock lock(memory.mutex);
    auto it = memory.paths.find(key);
    if (it != memory.paths.end()) {
      *remembered = true;
      return it->second;
    }
  }
  makeRoot();
  bool complete = false;
  std::string host = Resolve(p.base, p.rest, &complete);
  std::unique_lock lock(memory.mutex);
  if (!complete) {
    memory.paths.erase(key);
  } else {
    if (memory.paths.size() >= kMaxRemembered) memory.paths.clear();
    memory.paths[key] = host;
  }
  return host;
}

}  // namespace plat
