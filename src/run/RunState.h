// Process-wide run state shared by the run workers and the pages that start them.
//
// Per slot (slot numbers 1 to kMaxRunSlots; other numbers read 0 and are not
// stored), each written only by the worker of that slot and read by the pages:
//   g_SlotState       the state last shown on the slot's status box: -1 waiting,
//                     0 fail, 1 pass, 2 testing, 4 idle (ReportStatus stores 5 as
//                     4, 6 as 0 and 7 as 1)
//   g_SlotResult      1 no drive or idle, 2 running, 4 pass, 5 fail,
//                     9 serial scanned, 10 serial scan cancelled
//   g_SlotStartClock  platform clock (ms) at the start of the slot's last test
//                     on the loop path
// Shared flags and texts:
//   g_bStopAll        set by a failing worker when StopIfFail is on: ends all runs
//   g_ResultsFilePath the run's results file (set by the run bookkeeping)
//   g_TestCount       the page counter written as the first results field (0)
// The serial-scan run mode of the legacy page also uses:
//   g_ScannedSerial, g_ScannedSerial2  scanned serial (and second code) per slot
//   g_SerialScanConfirm  0 not asked, 1 asked and confirmed, 2 refused
//   g_bSecondCode        a second code is scanned with each serial
//   g_SerialScanStop     2: the settings page became active, end the scan
//   g_DetectPolling      non-zero while the legacy page watches its slots
//
// Every value is atomic or copied under a lock: pages read them on their own
// thread while workers write them.
#pragma once

#include <atomic>
#include <cstdint>

#include "device/Globals.h"
#include "engine/SlotSerialNumbers.h"
#include "engine/StopRequest.h"

inline constexpr int kMaxRunSlots = 48;

// The code of a slot whose test never began (a stop before or during its start, a
// worker never run): shown idle, no results line, counted nowhere.
inline constexpr const char* kNotRunCode = "H_F8";
// The code and message of a slot whose operation the operator stopped
// (kStoppedCode, kStoppedMessage of engine/StopRequest.h): not a pass and no fault
// of the drive. Its results line says "Fail" with this code and message; the yield
// counts leave it out.

// Values of g_SlotResult.
enum SlotResultValue : int {
  kSlotResultIdle = 1,
  kSlotResultRunning = 2,
  kSlotResultPass = 4,
  kSlotResultFail = 5,
  kSlotResultSerialScanned = 9,
  kSlotResultSerialScanCancelled = 10,
};

template <typename T>
class SlotValues {
 public:
  T Get(int slot) const { return InRange(slot) ? values_[slot].load(std::memory_order_acquire) : T{}; }
  void Set(int slot, T value) {
    if (InRange(slot)) values_[slot].store(value, std::memory_order_release);
  }
  void SetAll(T value) {
    for (int slot = 1; slot <= kMaxRunSlots; ++slot) Set(slot, value);
  }
  static bool InRange(int slot) { return slot >= 1 && slot <= kMaxRunSlots; }

 private:
  std::atomic<T> values_[kMaxRunSlots + 1] = {};
};

extern SlotValues<int> g_SlotState;
extern SlotValues<int> g_SlotResult;
extern SlotValues<uint64_t> g_SlotStartClock;
extern std::atomic<uint8_t> g_bStopAll;
extern SharedText g_ResultsFilePath;
extern std::atomic<uint8_t> g_TestCount;

extern SlotSerialNumbers g_ScannedSerial;
extern SlotSerialNumbers g_ScannedSerial2;
extern std::atomic<int> g_SerialScanConfirm;
extern std::atomic<uint8_t> g_bSecondCode;
extern std::atomic<int> g_SerialScanStop;
extern std::atomic<int> g_DetectPolling;
