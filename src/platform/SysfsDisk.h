// What the tool reads about one disk from sysfs. `blockDir` is the disk's block
// directory: "<sysfs root>/block/sdb" or the path it resolves to
// ("<sysfs root>/devices/.../block/sdb").
#pragma once

#include <cstdint>
#include <string>

#include "platform/Transport.h"

namespace plat {

// The SCSI generic node of the disk ("sg2"); empty when it has none (not a SCSI
// disk, or the sg driver is not loaded).
std::string ScsiGenericNameOf(const std::string& blockDir);

// Largest transfer of one request in bytes (queue/max_hw_sectors_kb, else
// queue/max_sectors_kb); 0 when unknown.
uint64_t MaxTransferBytesOf(const std::string& blockDir);

// Disk size in bytes (the "size" file counts 512-byte sectors); -1 when unknown.
int64_t DiskSizeBytesOf(const std::string& blockDir);

// queue/logical_block_size; 512 when unknown.
uint32_t LogicalBlockSizeOf(const std::string& blockDir);

bool IsRemovableDisk(const std::string& blockDir);

// "major:minor" of the disk's SCSI generic node `sg` as sysfs gives it; empty
// when sysfs does not list that node for the disk.
std::string ScsiGenericDeviceNumberOf(const std::string& blockDir, const std::string& sg);

// Where the disk sits and what it is: the canonical path of its device folder and
// the model text of that device (blanks trimmed). Empty when the disk has no device.
DiskIdentity IdentityOfDisk(const std::string& blockDir);

}  // namespace plat
