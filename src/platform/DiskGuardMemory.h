// The disk guard's verdict (DiskGuard.h) per disk, kept between opens of the
// SG_IO transport while nothing it follows from may have changed. It follows from:
//   - the mount table, the swap table and the tool's folders: kept while the
//     watch (DiskGuardWatch.h) says they have not changed;
//   - disks coming, going or changing, and the names in <sysfs>/block: the
//     transport's device generation, which moves on with every report and every
//     change of the names;
//   - where the disk sits (the target of <sysfs>/block/<disk>), its attach
//     sequence number (diskseq, where the kernel has it), its partitions and
//     every device stacked on it (the holders of the disk and of its partitions,
//     and theirs in turn): read again at every open, since a disk re-attached under
//     its old name, a new partition taking a mounted device's old number, or a
//     device-mapper table or RAID array taking in a disk come without a new name
//     in <sysfs>/block and their reports come late.
// When any of them differs the verdict is worked out again from fresh facts, so a
// disk that has just become the home of a mounted file system or of swap is
// refused at its very next open.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/DiskGuard.h"
#include "platform/DiskGuardWatch.h"

namespace plat {

class DiskGuardMemory {
 public:
  DiskGuardMemory(std::string sysfsRoot, std::shared_ptr<IDiskGuardChanges> changes);
  // ProtectedDiskReason(sysfsRoot, diskName, CurrentDiskGuardFacts()).
  std::string Reason(const std::string& diskName, uint64_t deviceGeneration);

 private:
  struct Kept {
    std::string reason;
    std::string place;
    std::string layout;
  };
  const std::string sysfsRoot_;
  const std::shared_ptr<IDiskGuardChanges> changes_;
  std::mutex mutex_;
  bool haveFacts_ = false;
  uint64_t factsGeneration_ = 0;  // the watch's number when facts_ were read
  DiskGuardFacts facts_;
  uint64_t deviceGeneration_ = 0;
  std::unordered_map<std::string, Kept> kept_;
};

// The disk's attach sequence number, then "<name>:<holder>,...;" for the disk, each
// of its partitions and each device stacked on them in turn, in a fixed order.
std::string DiskLayoutText(const std::string& sysfsRoot, const std::string& diskName);

}  // namespace plat
