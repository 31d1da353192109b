// The holder of the loaded device-enumeration library (Tarnel) and of its entry
// point ListQxDevice. One process-wide holder, made on first demand by
// AcquireDeviceLibrary and deleted at shutdown (which unloads the library).
//
// The library is ".\Configuration\System\libTarnel.so" (through the path
// translator), loaded with dlopen; the entry point is the C symbol "ListQxDevice".
// When either is missing the operator sees "ghDLL_Tarnel is NULL" or
// "gLib_ListQxDevice is NULL" and the entry point stays null: callers then skip the
// call and treat the port mapping as empty.
#pragma once

#include "devenum/RootDevice.h"

using ListQxDeviceFunc = void (*)(ROOT_Device*);

inline constexpr const char* kDeviceLibraryPath = ".\\Configuration\\System\\libTarnel.so";
inline constexpr const char* kListQxDeviceSymbol = "ListQxDevice";

class CDeviceLibrary {
 public:
  CDeviceLibrary();   // loads the library and resolves the entry point
  ~CDeviceLibrary();  // unloads; clears g_pDeviceLibrary when it is this holder
  CDeviceLibrary(const CDeviceLibrary&) = delete;
  CDeviceLibrary& operator=(const CDeviceLibrary&) = delete;

  // Unloads the library and clears both fields; true when a loaded library was freed.
  bool Unload();

  ListQxDeviceFunc gLib_ListQxDevice = nullptr;
  void* ghDLL_Tarnel = nullptr;
};

// The process-wide holder; null before the first acquisition and after shutdown.
extern CDeviceLibrary* g_pDeviceLibrary;

// The holder, made (and the library loaded) on the first call; the same holder on
// every later call. Null after ShutdownDeviceLibrary.
CDeviceLibrary* AcquireDeviceLibrary();

// Deletes the holder (unloading the library) and clears g_pDeviceLibrary; later
// acquisitions return null. Called once when the program's window closes.
void ShutdownDeviceLibrary();

// Refills g_RootDevice (RefillRootDevice) through the entry point, with the
// library's logs on, and in U2A mode over a real transport keeps only the disks
// proven to be drives under test (BridgeDriveProof.h); false, and g_RootDevice as
// it was, when the library or its entry point is missing.
bool ListRootDevice();

// Tests only: forgets a shutdown so that the next acquisition loads again.
void ResetDeviceLibraryForTest();
