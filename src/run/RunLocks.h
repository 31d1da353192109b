// The run locks a page hands to every run worker of a pass. Three of them are
// used, each shared by all slots and none tied to a slot:
//   kRunLogLock      the run-log, results-file and block-info writers
//   kInfoBlockLock   serial-number draw and info-block building (MP, QC and the
//                    burn-in pre-test)
//   kSerialScanLock  the serial-scan run mode of the legacy page
// The page keeps the array alive until every pool thread of the pass has ended.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>

inline constexpr size_t kRunLockCount = 24;
inline constexpr size_t kRunLogLock = 0;
inline constexpr size_t kInfoBlockLock = 2;
inline constexpr size_t kSerialScanLock = 3;

using RunLockArray = std::array<std::mutex, kRunLockCount>;
