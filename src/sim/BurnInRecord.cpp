/*
 * Merges two copies of one record in place, in two directions: the ranges in kRunFigures go from
 * the log to the table area, then the whole record comes back. The recordShared flag kept with the
 * logs makes later calls return at once.
 */
#include "sim/BurnInRecord.h"

#include <cstring>

#include "device/layouts/RdtInfoLayout.h"
#include "device/layouts/RdtLogLayout.h"
#include "sim/BbtRegion.h"
#include "sim/DriveState.h"

namespace sim {
namespace {

namespace i = rdtinfo;

// The byte ranges [first, last) the burn-in run itself fills in.
struct Range {
  int first;
  int last;
};
constexpr Range kRunFigures[] = {
    {i::kResult, i::kResult + 1},
    {i::kBadBlocks, i::kBadBlocks + 4},
    {i::kTestFlags, i::kTestFlags + 1},
    {i::kMinTemperature, static_cast<int>(i::kSize)},
};

}  // namespace

void ShareBurnInRecord(DriveState& state) {
  BurnInLogs& logs = state.burnIn;
  // Leaving here keeps recordShared unset, so a later call tries again once the log holds a whole
  // record.
  if (logs.recordShared || logs.infoAt < 0 || static_cast<size_t>(logs.infoAt) + i::kSize > logs.temperature.size())
    return;
  uint8_t* logRecord = logs.temperature.data() + logs.infoAt;
  if (std::memcmp(logRecord, "QXRT", 4) != 0) return;
  EnsureBbtRegion(state);
  BbtRegion& r = state.bbt;
  uint8_t* tableRecord = r.area.data() + static_cast<size_t>(r.recordSector) * kBbtSector;
  logs.recordShared = true;
  if (std::memcmp(tableRecord, "QXRT", 4) != 0) return;
  for (const Range& range : kRunFigures)
    std::memcpy(tableRecord + range.first, logRecord + range.first, static_cast<size_t>(range.last - range.first));
  // Has to follow the loop: done first, the table's old figures would overwrite the run's.
  std::memcpy(logRecord, tableRecord, i::kSize);
  logs.recordShared = true;
}

}  // namespace sim
