/*
 * Keeps the guard's verdict per disk and hands it out again while the evidence it rests on is
 * unchanged. Reason compares two generation numbers, one from the watch and one from the caller,
 * then the disk's link target and its layout text as read from sysfs just now. A difference in any
 * of them leads to a new call of ProtectedDiskReason. The facts are kept apart from the verdicts,
 * so several disks can be judged from one reading of the tables.
 */
#include "platform/DiskGuardMemory.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <vector>

namespace plat {

namespace {

// The entries of a folder, sorted; with `foldersStartingWith`, only the folders
// (or entries of unknown type) whose names start with it.
std::vector<std::string> Entries(const std::string& path, const std::string* foldersStartingWith = nullptr) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (foldersStartingWith) {
      if (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) continue;
      // The `<=` also drops an entry named exactly like the disk, as a partition's name is longer.
      if (name.size() <= foldersStartingWith->size() ||
          name.compare(0, foldersStartingWith->size(), *foldersStartingWith) != 0)
        continue;
    }
    names.push_back(name);
  }
  ::closedir(dir);
  // readdir() promises no order, and the layout text is compared as a whole, so unsorted names
  // could look like a change.
  std::sort(names.begin(), names.end());
  return names;
}

// Where <sysfs>/block/<disk> leads; empty when it is not a link.
std::string PlaceOf(const std::string& sysfsRoot, const std::string& diskName) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink((sysfsRoot + "/block/" + diskName).c_str(), target, sizeof target);
  // readlink() cuts a long target without an error, so a completely filled buffer counts as no
  // answer.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return {};
  return std::string(target, static_cast<size_t>(n));
}

}  // namespace

// With sequence number 7 and dm-0 stacked on sdb1, the text is "7", a line break, then
// "sdb:;sdb1:dm-0;dm-0:;".
std::string DiskLayoutText(const std::string& sysfsRoot, const std::string& diskName) {
  const std::string disk = sysfsRoot + "/block/" + diskName;
  std::string text;
  if (FILE* seq = std::fopen((disk + "/diskseq").c_str(), "re")) {
    char line[32] = {};
    if (std::fgets(line, sizeof line, seq)) text = line;
    std::fclose(seq);
  }
  std::vector<std::pair<std::string, std::string>> pending{{diskName, disk}};
  for (const std::string& partition : Entries(disk, &diskName)) pending.emplace_back(partition, disk + "/" + partition);
  std::set<std::string> seen;
  // The list grows while it is walked, hence the index instead of iterators. `seen` queues each
  // holder once even if several partitions share it, and the limit bounds the work.
  for (size_t i = 0; i < pending.size() && i < 256; ++i) {
    text += pending[i].first + ":";
    const std::vector<std::string> holders = Entries(pending[i].second + "/holders");
    for (size_t h = 0; h < holders.size(); ++h) {
      text += (h ? "," : "") + holders[h];
      if (seen.insert(holders[h]).second) pending.emplace_back(holders[h], sysfsRoot + "/block/" + holders[h]);
    }
    text += ";";
  }
  return text;
}

DiskGuardMemory::DiskGuardMemory(std::string sysfsRoot, std::shared_ptr<IDiskGuardChanges> changes)
    : sysfsRoot_(std::move(sysfsRoot)), changes_(std::move(changes)) {}

std::string DiskGuardMemory::Reason(const std::string& diskName, uint64_t deviceGeneration) {
  // All read before the verdict is worked out: a change in between makes the
  // next open differ.
  const uint64_t factsGeneration = changes_->Generation();
  const std::string place = PlaceOf(sysfsRoot_, diskName);
  const std::string layout = DiskLayoutText(sysfsRoot_, diskName);
  std::lock_guard lock(mutex_);
  // Tests for a difference, not for a larger number: a thread that arrives late with an older
  // number merely causes another reading.
  if (factsGeneration != factsGeneration_) {
    haveFacts_ = false;
    kept_.clear();
    factsGeneration_ = factsGeneration;
  }
  // Only the verdicts go here; the facts depend on the watch's number alone and stay.
  if (deviceGeneration != deviceGeneration_) {
    kept_.clear();
    deviceGeneration_ = deviceGeneration;
  }
  const auto it = kept_.find(diskName);
  if (it != kept_.end() && it->second.place == place && it->second.layout == layout) return it->second.reason;
  if (!haveFacts_) {
    facts_ = CurrentDiskGuardFacts();
    haveFacts_ = true;
  }
  std::string reason = ProtectedDiskReason(sysfsRoot_, diskName, facts_);
  if (place.empty()) {
    kept_.erase(diskName);  // nothing to tell this disk from another of its name later
  } else {
    kept_[diskName] = Kept{reason, place, layout};
  }
  return reason;
}

}  // namespace plat
