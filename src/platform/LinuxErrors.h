// Linux outcomes of device requests in the Windows error numbers the tool tests,
// retries on and prints in its fail reports. One table for everything:
//
//   errno of open() or ioctl(SG_IO)
//     0                                  -> 0
//     ENOENT                             -> 2    file not found
//     EACCES, EPERM, EROFS               -> 5    access denied
//     ENOMEM                             -> 8    not enough memory
//     EBUSY, EAGAIN, EIO, EINTR          -> 31   general failure (retried by the command object)
//     ENOTTY                             -> 1    invalid function (not a SCSI generic node)
//     EINVAL, EFAULT, EOVERFLOW, E2BIG   -> 87   bad argument
//     ETIMEDOUT                          -> 121  time-out
//     ENODEV, ENXIO, ENOMEDIUM           -> 1167 device not connected
//     anything else                      -> 1117 I/O device error
//
//   host status of a completed SG_IO (the transport between host and device)
//     DID_OK                             -> 0
//     DID_NO_CONNECT, DID_BAD_TARGET,
//     DID_TRANSPORT_FAILFAST             -> 1167
//     DID_TIME_OUT                       -> 121
//     DID_BUS_BUSY, DID_ABORT, DID_PARITY, DID_ERROR, DID_RESET, DID_BAD_INTR,
//     DID_SOFT_ERROR, DID_IMM_RETRY, DID_REQUEUE,
//     DID_TRANSPORT_DISRUPTED            -> 31
//     anything else                      -> 1117
//
//   driver status (low three bits; the sense flag 0x08 is no error)
//     DRIVER_OK                          -> 0
//     DRIVER_BUSY, DRIVER_SOFT           -> 31
//     DRIVER_INVALID                     -> 87
//     DRIVER_TIMEOUT                     -> 121
//     anything else                      -> 1117
//
// A host status error wins over a driver status error. The SCSI status byte is
// passed on as it is (2 = CHECK CONDITION is a device answer, not an OS error).
//
// Sending again: a request may be sent again only when it provably never started
// on the device, since a repeated erase, program or step of a sequence leaves the
// drive in a state no single run produces. Error 31 alone does not say that.
//
//   never started (sent again)         may have run (never sent again)
//     errno EAGAIN, EBUSY (not queued)   errno EINTR, EIO and every other errno
//     DID_BUS_BUSY, DID_IMM_RETRY,       DID_ABORT, DID_RESET, DID_ERROR, DID_PARITY,
//     DID_REQUEUE                        DID_SOFT_ERROR, DID_BAD_INTR, DID_TIME_OUT,
//     DRIVER_BUSY                        DID_TRANSPORT_DISRUPTED, DRIVER_SOFT, ...
//
// Command threads block signals around the request, so EINTR does not happen.
#pragma once

#include <cstdint>

namespace plat {

uint32_t WindowsErrorFromErrno(int error);
uint32_t WindowsErrorFromHostStatus(uint16_t hostStatus);
uint32_t WindowsErrorFromDriverStatus(uint16_t driverStatus);

// True when the errno of a failed SG_IO call means the request was never queued.
bool ErrnoLeftRequestUnstarted(int error);
// True when a completed SG_IO was sent back without starting on the device.
bool SentBackUnstarted(uint16_t hostStatus, uint16_t driverStatus);

}  // namespace plat
