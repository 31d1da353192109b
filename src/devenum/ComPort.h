// Serial ports behind the four exported ComPort functions, on termios. The
// caller keeps only a handle variable; a connected handle points to the port's
// open state (its descriptor, the settings found at connect, which disconnect
// puts back, and the time-outs in force).
#pragma once

#include <cstdint>
#include <string>

#include <termios.h>

namespace tarnel {

// What a failed open leaves in the caller's handle variable: a second connect
// with the same variable is refused until the caller clears it.
inline void* const kInvalidPortHandle = reinterpret_cast<void*>(~uintptr_t{0});

// Milliseconds, in the order and meaning of the port time-out record: a read ends
// when `readInterval` passes between two bytes, or after readTotalMultiplier x
// 1024 + readTotalConstant; a write of n bytes may take writeTotalMultiplier x n +
// writeTotalConstant. Zero totals mean no total limit; every wait still ends after
// a minute.
struct ComPortTimeouts {
  uint32_t readInterval = 0;
  uint32_t readTotalMultiplier = 0;
  uint32_t readTotalConstant = 0;
  uint32_t writeTotalMultiplier = 0;
  uint32_t writeTotalConstant = 0;
};

// The time-outs a connect sets from its two bytes (each widened as a signed byte).
ComPortTimeouts TimeoutsFromBytes(char readTimeout, char writeTimeout);

// "COMn" or "\\.\COMn" -> FERRO_COM<n>, else /dev/ttyS<n-1>; "/..." as given;
// anything else -> "".
std::string ComPortDevice(const std::string& portName);

// Applies a settings text ("9600,N,8,1" or "baud=9600 parity=N data=8 stop=1")
// to `tio`; fields that are not given keep their value. False on a bad text.
bool ApplyComSettings(const std::string& settings, termios& tio);

// The serial-port object behind the exports: the open port a connected handle
// variable points to, with the settings found at connect and the time-outs in force.
struct CComPort {
  int fd = -1;
  termios saved{};
  ComPortTimeouts timeouts;
};

bool ComPortConnect(const char* portName, const char* settings, void** handle, char readTimeout, char writeTimeout);
bool ComPortDisconnect(void** handle);
bool ComPortTx(void** handle, const char* text);
bool ComPortRx(void** handle, char* buffer);

}  // namespace tarnel
