/*
 * Defines the shared run state with its starting values; the SlotValues arrays begin zeroed, so a
 * slot reads 0 until first set.
 */
#include "run/RunState.h"

SlotValues<int> g_SlotState;
SlotValues<int> g_SlotResult;
SlotValues<uint64_t> g_SlotStartClock;
std::atomic<uint8_t> g_bStopAll{0};
SharedText g_ResultsFilePath;
std::atomic<uint8_t> g_TestCount{0};

SlotSerialNumbers g_ScannedSerial;
SlotSerialNumbers g_ScannedSerial2;
std::atomic<int> g_SerialScanConfirm{0};
std::atomic<uint8_t> g_bSecondCode{0};
std::atomic<int> g_SerialScanStop{0};
std::atomic<int> g_DetectPolling{0};
