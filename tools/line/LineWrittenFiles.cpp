/*
 * Finds what a run wrote by comparing two walks of the tool folder, one taken on construction and
 * one in WrittenSince. The snapshot must therefore be made before the run writes its first file.
 */
#include "line/LineWrittenFiles.h"

#include <sys/stat.h>

#include <filesystem>

#include "platform/FolderRunLock.h"

namespace fs = std::filesystem;

namespace line {

// Take reads toolFolder_, so that member must stay declared ahead of before_.
FolderSnapshot::FolderSnapshot(const std::string& toolFolder) : toolFolder_(toolFolder), before_(Take()) {}

std::map<std::string, FolderSnapshot::Stamp> FolderSnapshot::Take() const {
  std::map<std::string, Stamp> files;
  const fs::path tool(toolFolder_);
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(tool, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const fs::path rel = fs::relative(it->path(), tool, ec);
    const std::string top = rel.begin()->string();
    if (top == "FW" || top == "sim-sysfs" || top == "param.ini" || top == "PC_MAC_Address.txt" ||
        top == plat::kRunLockFileName)
      continue;
    // Skips only files directly in Configuration/System; one in a folder below it is still noted.
    if (top == "Configuration" && rel.parent_path() == fs::path("Configuration") / "System") continue;
    struct stat st {};
    // A file that vanished since it was listed is passed over.
    if (::stat(it->path().c_str(), &st) != 0) continue;
    files[rel.string()] = {static_cast<uint64_t>(st.st_ino), static_cast<int64_t>(st.st_size),
                           static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
  }
  return files;
}

// Files deleted since the snapshot are not reported, as only the new walk is gone through.
std::vector<std::string> FolderSnapshot::WrittenSince() const {
  std::vector<std::string> written;
  for (const auto& [path, stamp] : Take()) {
    const auto before = before_.find(path);
    if (before == before_.end() || !(before->second == stamp)) written.push_back(path);
  }
  return written;  // the map keeps them sorted
}

}  // namespace line
