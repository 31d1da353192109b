// Tells when the facts the disk guard works from (DiskGuard.h) may have changed,
// so that the SG_IO transport can keep its verdicts in between
// (DiskGuardMemory.h).
#pragma once

#include <cstdint>
#include <memory>

namespace plat {

class IDiskGuardChanges {
 public:
  virtual ~IDiskGuardChanges() = default;
  // A number that moves on whenever the facts may differ from what they were at
  // the previous call (at every call when it cannot tell). Safe from any thread:
  // a caller that gets the same number as an earlier one may use what it worked
  // out then.
  virtual uint64_t Generation() = 0;
};

// The PC's facts: the mount table and the swap table, whose every change the
// kernel signals through poll() on the open table, and the tool's folders with
// the device numbers of their file systems, read again at each call. While a
// source of facts other than the PC's is installed (SwapDiskGuardFactsSource) it
// moves on at every call. Null when a table cannot be watched (it cannot be opened,
// or the platform settings name a file in its place that is not one of the
// kernel's tables): the guard then reads everything at every open.
std::shared_ptr<IDiskGuardChanges> MakeDiskGuardChangeWatch();

}  // namespace plat
