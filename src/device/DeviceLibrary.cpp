/*
 * Loads the enumeration library into one shared holder and uses its entry point to refill the
 * device table. The holder pointer and the shutdown flag change under one mutex, and the flag
 * keeps a late caller from loading the library again. A refill acquires the holder, calls the
 * entry point on the record and then filters the disks.
 */
#include "device/DeviceLibrary.h"

#include "device/BridgeDriveProof.h"

#include <dlfcn.h>

#include <mutex>
#include <new>

#include "device/Globals.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

CDeviceLibrary* g_pDeviceLibrary = nullptr;

namespace {

std::mutex g_holderMutex;
bool g_shutDown = false;  // guarded by g_holderMutex

}  // namespace

CDeviceLibrary::CDeviceLibrary() {
  const std::string path = plat::ToHostPath(kDeviceLibraryPath);
  ghDLL_Tarnel = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (ghDLL_Tarnel == nullptr) {
    plat::MessageBox("ghDLL_Tarnel is NULL", "", plat::MB_OK);
    return;
  }
  gLib_ListQxDevice = reinterpret_cast<ListQxDeviceFunc>(dlsym(ghDLL_Tarnel, kListQxDeviceSymbol));
  if (gLib_ListQxDevice == nullptr) plat::MessageBox("gLib_ListQxDevice is NULL", "", plat::MB_OK);
}

CDeviceLibrary::~CDeviceLibrary() {
  Unload();
  // The destructor may run without ShutdownDeviceLibrary (a plain delete): the
  // process-wide pointer must never be left pointing at a freed holder.
  std::lock_guard<std::mutex> lock(g_holderMutex);
  if (g_pDeviceLibrary == this) {
    g_pDeviceLibrary = nullptr;
    g_shutDown = true;
  }
}

bool CDeviceLibrary::Unload() {
  // Cleared before dlclose, because the pointer leads into code that may be unmapped.
  gLib_ListQxDevice = nullptr;
  if (ghDLL_Tarnel == nullptr) return false;
  const bool freed = dlclose(ghDLL_Tarnel) == 0;
  ghDLL_Tarnel = nullptr;
  return freed;
}

CDeviceLibrary* AcquireDeviceLibrary() {
  std::lock_guard<std::mutex> lock(g_holderMutex);
  // A holder whose library failed to load is kept too, so the load and its message box do not
  // recur on later calls. If the allocation fails, the next call tries again.
  if (g_pDeviceLibrary == nullptr && !g_shutDown) { g_pDeviceLibrary = new (std::nothrow) CDeviceLibrary; }
  return g_pDeviceLibrary;
}

void ShutdownDeviceLibrary() {
  CDeviceLibrary* holder = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_holderMutex);
    holder = g_pDeviceLibrary;
    g_pDeviceLibrary = nullptr;
    g_shutDown = true;
  }
  // Deleted only after the lock is released: the destructor locks the same non-recursive mutex and
  // would deadlock.
  delete holder;
}

void ResetDeviceLibraryForTest() {
  ShutdownDeviceLibrary();
  std::lock_guard<std::mutex> lock(g_holderMutex);
  g_shutDown = false;
}

bool ListRootDevice() {
  return RefillRootDevice([](ROOT_Device& record) {
    record.logEnabled = 1;
    CDeviceLibrary* holder = AcquireDeviceLibrary();
    if (holder == nullptr || holder->gLib_ListQxDevice == nullptr) return false;
    holder->gLib_ListQxDevice(&record);
    // Only drives under test stay disks of the port map (BridgeDriveProof.h).
    KeepProvenDisksOnly(record);
    return true;
  });
}
