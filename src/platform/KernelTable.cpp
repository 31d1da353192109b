/*
 * Opens a file and returns its descriptor, which the caller must close, only if fstatfs on that
 * same descriptor reports proc.
 */
#include "platform/KernelTable.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace plat {

namespace {
constexpr long kProcFileSystem = 0x9fa0;  // PROC_SUPER_MAGIC
}  // namespace

int OpenKernelTable(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct statfs where {};
  if (::fstatfs(fd, &where) != 0 || where.f_type != kProcFileSystem) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace plat
