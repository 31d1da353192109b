// The functions Tarnel exports, with C linkage so that a caller binds them by
// their plain names ("ListQxDevice" and the rest) with dlsym.
#pragma once

#include "devenum/RootDevice.h"

#define TARNEL_EXPORT __attribute__((visibility("default")))

extern "C" {

// Clears and fills the caller's record with the USB ports and the port-to-disk
// mapping; a null record is ignored. With logEnabled set, also writes
// .\Configuration\System\pSlRootDevInfo.log and pSlMapping.log.
TARNEL_EXPORT void ListQxDevice(ROOT_Device* record);

// Kept for callers of the published interface: touches nothing, returns true.
TARNEL_EXPORT bool Check_Vortel_UFD(unsigned char* first, unsigned char* second, bool flag);

// Serial ports. `handle` is the caller's handle variable (null: not connected).
// A port name "COMn" (or "\\.\COMn") opens the device named by the environment
// variable FERRO_COM<n>, else /dev/ttyS<n-1>; a name starting with "/" is a
// device path. Settings as "9600,N,8,1" or "baud=9600 parity=N data=8 stop=1";
// null means "9600,N,8,1". The time-out bytes are milliseconds.
TARNEL_EXPORT bool ComPort_Connect(const char* portName, const char* settings, void** handle, char readTimeout,
                                   char writeTimeout);
TARNEL_EXPORT bool ComPort_Disconnect(void** handle);
TARNEL_EXPORT bool ComPort_Tx(void** handle, const char* text);
// Reads at most 1024 bytes and stores a zero after them: the buffer needs 1025 bytes.
TARNEL_EXPORT bool ComPort_Rx(void** handle, char* buffer);
}
