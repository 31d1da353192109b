// The kernel's tables of mounts, swaps and RAID sets, opened to be polled:
// poll() on such a descriptor reports POLLPRI | POLLERR once after every change,
// without the table having to be read.
#pragma once

#include <string>

namespace plat {

// Opens `path` read-only when it is a file of the proc file system; -1 when it
// cannot be opened or lies elsewhere (a test's own table on disk, which the
// kernel never marks changed).
int OpenKernelTable(const std::string& path);

}  // namespace plat
