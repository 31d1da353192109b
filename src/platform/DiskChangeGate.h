// Tells in one cheap step whether anything an open of a disk was checked against
// may have changed since an earlier open: the SG_IO transport keeps what it found
// and checked at a drive's open (the disk, its generic node, its identity and the
// disk guard's verdict) and uses it again without reading sysfs or the PC's
// tables while the gate stays where it was (SgIoTransport.h).
//
// The kernel's gate moves on:
//   - at every report of the kernel's own device event socket (any device coming,
//     going or changing: disks, partitions, generic nodes, device-mapper tables
//     made live, arrays), read at once, not after udev has worked on it; a lost
//     report (the socket's buffer overflowed) counts as a change;
//   - at every change of the mount table and the swap table (and of the RAID
//     status table, where the kernel has one), which the kernel signals on the
//     open tables;
//   - when the current folder (the tool's folder) is another one;
//   - at every call while a source of guard facts other than the PC's is
//     installed (DiskGuardFactsInjected).
// Everything is asked with one epoll_wait() and one getcwd() per call, and
// nothing else; the tables themselves are not read. Each calling thread asks a set
// of sources of its own (the tables opened for it, the shared event socket), so
// callers on many threads never wait on one another; only a change takes a lock.
// A thread's set is closed when the thread ends, or at its next question once the
// gate has ended.
//
// It answers as the watch of the guard's facts does (DiskGuardWatch.h), with the
// devices' reports added.
#pragma once

#include <memory>

#include "platform/DiskGuardWatch.h"

namespace plat {

// Null when the device event socket or a table cannot be opened, or when the
// platform settings name files in place of the kernel's mount or swap table.
std::shared_ptr<IDiskGuardChanges> MakeKernelDiskChangeGate();

}  // namespace plat
