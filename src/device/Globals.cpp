/*
 * Defines the shared process values and keeps g_RootDevice consistent between the code that
 * refills it and the threads that read it. RefillRootDevice and WithRootDevice work on the record
 * under RootDeviceMutex and move the generation on before they release it. ReadMapEntry copies its
 * two texts out under the same lock.
 */
#include "device/Globals.h"

#include <algorithm>
#include <cstring>
#include <memory>

std::atomic<uint8_t> g_bU2AMode{1};
ROOT_Device g_RootDevice = {};
SharedText g_strParamIniPath{kDefaultParamIniPath};
SharedText g_strToolFolder;
SharedText g_strWorkingNo;
std::atomic<int> g_nCurrentPage{0};
std::atomic<int> g_nMappingType{1};

std::mutex& RootDeviceMutex() {
  static std::mutex mutex;
  return mutex;
}

namespace {
std::atomic<uint64_t> g_rootDeviceGeneration{1};
}  // namespace

uint64_t RootDeviceGeneration() { return g_rootDeviceGeneration.load(std::memory_order_acquire); }

bool RefillRootDevice(const std::function<bool(ROOT_Device&)>& fill) {
  auto fresh = std::make_unique<ROOT_Device>();
  std::memset(fresh.get(), 0, sizeof(ROOT_Device));
  // The slow part runs before the lock is taken, so an enumeration in progress does not hold up
  // readers.
  if (!fill(*fresh)) return false;
  std::lock_guard<std::mutex> lock(RootDeviceMutex());
  std::memcpy(&g_RootDevice, fresh.get(), sizeof(ROOT_Device));
  g_rootDeviceGeneration.fetch_add(1, std::memory_order_release);
  return true;
}

void WithRootDevice(const std::function<void(ROOT_Device&)>& action) {
  std::lock_guard<std::mutex> lock(RootDeviceMutex());
  // The mutex is not recursive: an action that calls ReadMapEntry or RefillRootDevice would lock
  // it twice on one thread.
  action(g_RootDevice);
  g_rootDeviceGeneration.fetch_add(1, std::memory_order_release);
}

std::string RootText(const char (&field)[kRootTextSize]) { return std::string(field, strnlen(field, kRootTextSize)); }

bool SetRootText(char (&field)[kRootTextSize], const std::string& text) {
  std::memset(field, 0, kRootTextSize);
  if (text.size() >= kRootTextSize) return false;
  std::memcpy(field, text.data(), text.size());
  return true;
}

bool ReadMapEntry(size_t index, MapEntryText& entry) {
  if (index >= kRootMaxPorts) return false;
  std::lock_guard<std::mutex> lock(RootDeviceMutex());
  entry.name = RootText(g_RootDevice.map[index].name);
  entry.link = RootText(g_RootDevice.map[index].link);
  return true;
}
