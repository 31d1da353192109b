// Large buffers (data-path transfers, firmware images, the simulated drives'
// copies) come and go by the hundreds of KiB on every slot's thread. By default
// malloc raises its mmap threshold to the largest buffer freed so far; from then
// on such buffers are carved from the threads' arenas and stay there, resident,
// once freed. A fixed threshold gives each of them back to the system as it goes.
#pragma once

namespace plat {

// Fixes malloc's mmap threshold at 128 KiB for the process; once is enough, a
// second call changes nothing.
void KeepLargeBuffersOutOfArenas();

}  // namespace plat
