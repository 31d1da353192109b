#include "line/LineRunFolder.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace line {

bool RunFolder::Open(const std::string& named, const char* scratchName, std::string& error) {
  std::error_code ec;
  if (named.empty()) {
    std::string pattern = (fs::temp_directory_path(ec) / (std::string(scratchName) + "-XXXXXX")).string();
    if (ec || !::mkdtemp(pattern.data())) {
      error = "cannot make a scratch folder";
      return false;
    }
    path_ = normal_ = pattern;
    made_.push_back(path_);
    scratch_ = true;
    return true;
  }
  path_ = fs::absolute(named, ec).string();
  // The folders that are missing, from the named one up (by the folder's plain
  // name: "DIR/" and "DIR/." are DIR).
  fs::path normal = fs::path(path_).lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
  normal_ = normal.string();
  std::vector<std::string> missing;
  for (fs::path at = normal; at.has_filename() && !fs::exists(at, ec); at = at.parent_path())
    missing.push_back(at.string());
  // Made unless it is there; another runner started at once may make it first, and
  // then its lock refuses this one, naming it. A folder this run did not make
  // itself is never removed by it.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (fs::create_directory(*it, ec)) made_.insert(made_.begin(), *it);
  if (!fs::is_directory(path_, ec)) {
    error = "cannot make " + path_;
    return false;
  }
  return true;
}

bool RunFolder::Lock(const std::string& program, std::string& error) {
  std::error_code ec;
  const bool lockThere = fs::exists(fs::path(path_) / plat::kRunLockFileName, ec);
  if (!lock_.Take(path_, program, error)) return false;
  lockMade_ = !lockThere;
  return true;
}

RunFolder::~RunFolder() {
  // A named folder only under its lock: a folder another run holds is that run's.
  // No other run knows a new scratch folder.
  if (kept_ || (!lock_.Held() && !scratch_)) return;
  std::error_code ec;
  size_t above = 0;
  if (!made_.empty() && made_.front() == normal_) {
    fs::remove_all(normal_, ec);
    above = 1;
  } else if (lockMade_) {
    fs::remove(fs::path(normal_) / plat::kRunLockFileName, ec);
  }
  // The folders above it this run made, as long as nothing else came into them.
  for (size_t i = above; i < made_.size(); ++i)
    if (!fs::remove(made_[i], ec)) break;
  lock_.Release();
}

}  // namespace line
