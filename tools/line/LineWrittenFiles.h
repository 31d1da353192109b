// The files a run wrote below its tool folder: what the folder held before the
// pass is noted, and afterwards only the files that are new or were written again
// (another inode, size or modification time) are named. A folder that goes on
// keeps the files of the runs before; they are not this run's, and neither is a
// file the run tried and failed to write.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace line {

class FolderSnapshot {
 public:
  explicit FolderSnapshot(const std::string& toolFolder);
  // Paths relative to the tool folder, sorted; the tool folder's inputs (the laid
  // recipe set, the firmware images, the simulated sysfs tree, the run lock) are
  // never named.
  std::vector<std::string> WrittenSince() const;

 private:
  struct Stamp {
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::map<std::string, Stamp> Take() const;

  std::string toolFolder_;
  std::map<std::string, Stamp> before_;
};

}  // namespace line
