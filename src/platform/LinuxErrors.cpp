/*
 * Translates the errno, host status and driver status of a Linux device request into Windows error
 * numbers, and tells separately whether the request may be repeated. The functions keep no state
 * and do not call one another, so combining the statuses is left to the caller.
 */
#include "platform/LinuxErrors.h"

#include <cerrno>

#include "platform/Transport.h"

namespace plat {

uint32_t WindowsErrorFromErrno(int error) {
  switch (error) {
    case 0: return 0;
    case ENOENT: return kErrorFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return kErrorAccessDenied;
    case ENOMEM: return kErrorNotEnoughMemory;
    // Two of these four mean the request was not queued and two do not. The mapped number loses
    // that difference, so ErrnoLeftRequestUnstarted needs the raw errno.
    case EBUSY:
    case EAGAIN:
    case EIO:
    case EINTR: return kErrorGenFailure;
    case ENOTTY: return kErrorInvalidFunction;
    case EINVAL:
    case EFAULT:
    case EOVERFLOW:
    case E2BIG: return kErrorInvalidParameter;
    case ETIMEDOUT: return kErrorSemTimeout;
    case ENODEV:
    case ENXIO:
    case ENOMEDIUM: return kErrorDeviceNotConnected;
    default: return kErrorIoDevice;
  }
}

uint32_t WindowsErrorFromHostStatus(uint16_t hostStatus) {
  switch (hostStatus) {
    case 0x00: return 0;                         // DID_OK
    case 0x01:                                   // DID_NO_CONNECT
    case 0x04:                                   // DID_BAD_TARGET
    case 0x0F: return kErrorDeviceNotConnected;  // DID_TRANSPORT_FAILFAST
    case 0x03: return kErrorSemTimeout;          // DID_TIME_OUT
    case 0x02:                                   // DID_BUS_BUSY
    case 0x05:                                   // DID_ABORT
    case 0x06:                                   // DID_PARITY
    case 0x07:                                   // DID_ERROR
    case 0x08:                                   // DID_RESET
    case 0x09:                                   // DID_BAD_INTR
    case 0x0B:                                   // DID_SOFT_ERROR
    case 0x0C:                                   // DID_IMM_RETRY
    case 0x0D:                                   // DID_REQUEUE
    case 0x0E: return kErrorGenFailure;          // DID_TRANSPORT_DISRUPTED
    default: return kErrorIoDevice;
  }
}

uint32_t WindowsErrorFromDriverStatus(uint16_t driverStatus) {
  // The mask drops the sense flag and higher bits: 0x08 becomes 0, no error, and 0x0E becomes 6, a
  // time-out.
  switch (driverStatus & 0x07) {
    case 0x00: return 0;                       // DRIVER_OK (the DRIVER_SENSE flag 0x08 is no error)
    case 0x01:                                 // DRIVER_BUSY
    case 0x02: return kErrorGenFailure;        // DRIVER_SOFT
    case 0x05: return kErrorInvalidParameter;  // DRIVER_INVALID
    case 0x06: return kErrorSemTimeout;        // DRIVER_TIMEOUT
    default: return kErrorIoDevice;
  }
}

bool ErrnoLeftRequestUnstarted(int error) { return error == EAGAIN || error == EBUSY; }

bool SentBackUnstarted(uint16_t hostStatus, uint16_t driverStatus) {
  switch (hostStatus) {
    case 0x02:  // DID_BUS_BUSY
    case 0x0C:  // DID_IMM_RETRY
    case 0x0D:  // DID_REQUEUE
      return true;
    // The driver status counts only when the host status is clean: driver 0x09 masks to 1 and
    // gives true here, but under host status 0x07 the answer is false.
    case 0x00: return (driverStatus & 0x07) == 0x01;  // DRIVER_BUSY
    default: return false;
  }
}

}  // namespace plat
