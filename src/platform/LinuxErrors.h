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
#pragma once

#include <cstdint>

namespace plat {

uint32_t WindowsErrorFromErrno(int error);
uint32_t WindowsErrorFromHostStatus(uint16_t hostStatus);
uint32_t WindowsErrorFromDriverStatus(uint16_t driverStatus);

}  // namespace plat
