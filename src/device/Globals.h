// Process-wide values that the device layer reads and the pages set.
//
// g_bU2AMode        transport mode: 1 U2A (drive behind a USB-to-ATA bridge,
//                   drive index = 1-based mapping entry), 0 tester mode
//                   ("\\.\PhysicalDrive<index>"). Built-in 1; set once at start-up
//                   from "QX_U2A" of MPToolSetting.ini before any engine exists.
// g_RootDevice      the one port and disk record filled by the device-enumeration
//                   library. Refilled while engines run: refill only through
//                   RefillRootDevice, and read it from other threads only under
//                   RootDeviceMutex (ReadMapEntry, WithRootDevice).
// g_strParamIniPath path of the working parameter file (".\param.ini").
// g_strToolFolder   the tool folder with a trailing "\" (empty until the main page sets it).
// g_strWorkingNo    the main page's working-number text (empty until set).
// g_nCurrentPage    number of the sheet page shown (1 main, 3 RDT Result, 4 Later Bad Result).
// g_nMappingType    port-mapping type ("MappingType" of MPToolSetting.ini, default 1).
//
// The texts are written on the UI thread and read by run threads: each is a
// SharedText, copied in and out under its own lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "devenum/RootDevice.h"

class SharedText {
 public:
  SharedText() = default;
  explicit SharedText(std::string initial) : text_(std::move(initial)) {}
  SharedText(const SharedText&) = delete;
  SharedText& operator=(const SharedText&) = delete;

  SharedText& operator=(std::string text) {
    Set(std::move(text));
    return *this;
  }
  void Set(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = std::move(text);
  }
  std::string Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }
  operator std::string() const { return Get(); }
  bool empty() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_.empty();
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

extern std::atomic<uint8_t> g_bU2AMode;
extern ROOT_Device g_RootDevice;
extern SharedText g_strParamIniPath;
extern SharedText g_strToolFolder;
extern SharedText g_strWorkingNo;
extern std::atomic<int> g_nCurrentPage;
extern std::atomic<int> g_nMappingType;

inline constexpr const char* kDefaultParamIniPath = ".\\param.ini";

// The lock that guards g_RootDevice against a refill.
std::mutex& RootDeviceMutex();

// Refills g_RootDevice: `fill` gets a zeroed record of its own (not g_RootDevice),
// typically sets logEnabled and calls the enumeration on it; when it returns true
// the record replaces g_RootDevice as a whole under the lock, so a reader never
// sees half of an old and half of a new table. False keeps g_RootDevice as it was.
bool RefillRootDevice(const std::function<bool(ROOT_Device&)>& fill);

// Runs `action` on g_RootDevice under the lock (keep it short: no device I/O).
void WithRootDevice(const std::function<void(ROOT_Device&)>& action);

// Moves on with every refill of g_RootDevice and every WithRootDevice (which may
// change it), under the lock: a reader that saw a generation and finds it unchanged
// knows the record is as it saw it.
uint64_t RootDeviceGeneration();

// A mapping entry's texts (index 0-based); false when index >= 128.
struct MapEntryText {
  std::string name;
  std::string link;
};
bool ReadMapEntry(size_t index, MapEntryText& entry);

// A zero-terminated text of a fixed 260-byte field (a full field is taken whole).
std::string RootText(const char (&field)[kRootTextSize]);
// Copies `text` into a fixed field, terminated. A text longer than 259 characters
// is never cut: the field is left empty and the answer is false.
bool SetRootText(char (&field)[kRootTextSize], const std::string& text);
