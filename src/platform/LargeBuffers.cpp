#include "platform/LargeBuffers.h"

#include <malloc.h>

#include <mutex>

namespace plat {

void KeepLargeBuffersOutOfArenas() {
  static std::once_flag once;
  // Setting the threshold also keeps malloc from moving it, or the trim threshold, later.
  std::call_once(once, [] { mallopt(M_MMAP_THRESHOLD, 128 * 1024); });
}

}  // namespace plat
