/*
 * Forwards the exported C functions to the tarnel namespace. ListQxDevice and ComPort_Connect also
 * catch exceptions, since a C caller cannot handle them.
 */
#include "devenum/TarnelExports.h"

#include "devenum/ComPort.h"
#include "devenum/ListDevices.h"
#include "devenum/SysfsTopology.h"

extern "C" {

void ListQxDevice(ROOT_Device* record) {
  try {
    // The sysfs root is looked up when the callable runs, so a changed setting takes effect
    // without reloading.
    tarnel::ListDevices(record, [] { return tarnel::ReadSysfsTopology(tarnel::ConfiguredSysfsRoot()); });
  } catch (...) {
    // Nothing is reported to the caller; an exception must not cross the boundary.
  }
}

bool Check_Vortel_UFD(unsigned char*, unsigned char*, bool) { return true; }

bool ComPort_Connect(const char* portName, const char* settings, void** handle, char readTimeout, char writeTimeout) {
  try {
    // An exception gives false, like a failed connection.
    return tarnel::ComPortConnect(portName, settings, handle, readTimeout, writeTimeout);
  } catch (...) { return false; }
}

bool ComPort_Disconnect(void** handle) { return tarnel::ComPortDisconnect(handle); }

bool ComPort_Tx(void** handle, const char* text) { return tarnel::ComPortTx(handle, text); }

bool ComPort_Rx(void** handle, char* buffer) { return tarnel::ComPortRx(handle, buffer); }
}
