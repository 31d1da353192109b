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

// Appends to `out` the components of `rest` (separated by '/' or '\') joined by
// '/': empty and "." components dropped, ".." applied to the text (a leading ".."
// is kept); `out` up to `floor` is a prefix that ".." does not reach. `trailing`
// tells whether `rest` ended in a separator.
void AppendNormalised(std::string_view rest, std::string& out, size_t floor, bool* trailing) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  *trailing = !rest.empty() && separator(rest.back());
  const char* p = rest.data();
  const char* const end = p + rest.size();
  while (p < end) {
    const char* q = p;
    while (q < end && !separator(*q)) ++q;
    std::string_view c(p, static_cast<size_t>(q - p));
    p = q + 1;
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      size_t last = out.rfind('/');
      size_t from = last == std::string::npos || last < floor ? floor : last + 1;
      if (out.size() > floor && std::string_view(out).substr(from) != "..") {
        out.resize(from > floor ? from - 1 : floor);
        continue;
      }
    }
    if (out.size() > floor) out.push_back('/');
    out.append(c);
  }
}

// Appends the components of `rest` to the absolute folder `base`, matching existing
// names without regard to case. `complete` (when given) tells whether every
// component existed.
std::string Resolve(std::string base, std::string_view rest, bool* complete = nullptr) {
  bool trailing = false;
  std::string normalised;
  AppendNormalised(rest, normalised, 0, &trailing);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string path = base == "/" ? "" : base;
  bool lookup = true;
  size_t pos = 0;
  while (pos < normalised.size()) {
    size_t slash = normalised.find('/', pos);
    if (slash == std::string::npos) slash = normalised.size();
    std::string part = normalised.substr(pos, slash - pos);
    pos = slash + 1;
    std::string next = path + "/" + part;
    if (lookup && part != ".." && !Exists(next)) {
      if (auto found = FindNoCase(path, part)) next = path + "/" + *found;
      else lookup = false;  // nothing below a missing folder exists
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

namespace {

// The root folder of drive letter `l` (a valid upper-case letter) as configured,
// possibly relative to the current folder.
std::string DriveRootSetting(char l) {
  {
    std::lock_guard lock(Config().mutex);
    if (const auto& r = Config().roots[static_cast<size_t>(l - 'A')]) return *r;
  }
  std::string key = "DriveRoot_";
  key.push_back(l);
  std::string configured = PlatformSetting(key, "");
  if (!configured.empty()) return configured;
  std::string folder = "drive_";
  folder.push_back(static_cast<char>(l - 'A' + 'a'));
  return folder;
}

}  // namespace

std::string DriveRoot(char letter) {
  char l = Upper(letter);
  if (!IsLetter(l)) return {};
  return Absolute(DriveRootSetting(l));
}

std::string DriveRootIn(char letter, const std::string& hostFolder) {
  char l = Upper(letter);
  if (!IsLetter(l)) return {};
  std::string root = DriveRootSetting(l);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (!root.empty() && root.front() == '/') return root;
  return hostFolder + (hostFolder.empty() || hostFolder.back() == '/' ? "" : "/") + root;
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

// Where a system path is taken from and the rest below it (still with the
// system's separators). `folder` is the drive root as configured (possibly
// relative to the current folder), "/" for host paths, empty for the current
// folder; network names are only turned.
struct Split {
  std::string folder;
  std::string_view rest;
  char driveLetter = 0;
  bool network = false;
  bool currentFolder = false;
};

Split SplitSystemPath(std::string_view systemPath) {
  Split p;
  p.rest = systemPath;
  if (systemPath.size() >= 2 && systemPath[0] == '\\' && systemPath[1] == '\\') {
    p.network = true;
  } else if (systemPath.size() >= 2 && IsLetter(systemPath[0]) && systemPath[1] == ':') {
    p.driveLetter = Upper(systemPath[0]);
    p.rest = systemPath.substr(2);
  } else if (systemPath.front() == '/') {
    p.folder.assign(1, '/');
  } else if (systemPath.front() == '\\') {
    p.driveLetter = ToolDriveLetter();
  } else {
    p.currentFolder = true;
  }
  if (p.driveLetter) p.folder = DriveRootSetting(p.driveLetter);
  return p;
}

std::string Turned(std::string_view text) {
  std::string t(text);
  std::replace(t.begin(), t.end(), '\\', '/');
  return t;
}

// The absolute folder the rest of `p` is resolved in.
std::string BaseFolder(const Split& p) { return p.currentFolder ? CurrentFolder() : Absolute(p.folder); }

}  // namespace

std::string ToHostPath(std::string_view systemPath) { return ToHostPathRemembered(systemPath, true, nullptr); }

std::string ToHostPathRemembered(std::string_view systemPath, bool fresh, bool* remembered) {
  if (remembered) *remembered = false;
  if (systemPath.empty()) return {};
  Split p = SplitSystemPath(systemPath);
  if (p.network) return Turned(p.rest);
  std::string base = BaseFolder(p);
  // A drive's root folder always exists: it is made (one level) on first use.
  auto makeRoot = [&p, &base] {
    if (p.driveLetter && !base.empty()) ::mkdir(base.c_str(), 0777);
  };
  if (!remembered) {
    makeRoot();
    return Resolve(base, p.rest);
  }
  std::string key = base;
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
  std::string host = Resolve(base, p.rest, &complete);
  std::unique_lock lock(memory.mutex);
  if (!complete) {
    memory.paths.erase(key);
  } else {
    if (memory.paths.size() >= kMaxRemembered) memory.paths.clear();
    memory.paths[key] = host;
  }
  return host;
}

std::string ExactHostPath(std::string_view systemPath) {
  std::string path;
  ExactHostPath(systemPath, path);
  return path;
}

void ExactHostPath(std::string_view systemPath, std::string& path) {
  path.clear();
  if (systemPath.empty()) return;
  Split p = SplitSystemPath(systemPath);
  if (p.network) {
    path = Turned(p.rest);
    return;
  }
  std::string& folder = p.folder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  path += folder;
  bool belowFolder = !folder.empty() && folder != "/";
  if (belowFolder) path.push_back('/');
  size_t floor = path.size();
  bool trailing = false;
  AppendNormalised(p.rest, path, floor, &trailing);
  if (path.size() == floor) {  // nothing below the folder
    if (belowFolder) path.pop_back();
    if (path.empty()) path.push_back('.');
  }
  if (trailing && path.back() != '/') path.push_back('/');
}

}  // namespace plat
