// The mount(2) call that mounts a file system again as the mount table shows it:
// the options of the mount ("ro", "nosuid", "noatime", ...) and of the file
// system ("sync", "dirsync", ...) become flags, every other option of the file
// system ("errors=remount-ro", "uid=1000") goes to the file system as its data.
#pragma once

#include <string>

#include "platform/VolumeTable.h"

namespace plat {

struct MountCall {
  unsigned long flags = 0;
  std::string data;  // comma-separated, in table order; empty for none
};

MountCall RemountCallOf(const MountEntry& entry);

}  // namespace plat
