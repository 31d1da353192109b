/*
 * Derives the erase timeout and the bar's step time from one size row and a factor for the CE
 * address mode, then moves the bar as the caller reports elapsed time.
 */
#include "engine/rules/EraseAllTiming.h"

#include <algorithm>

#include "engine/ProgressTarget.h"

namespace eraseall {

namespace {

constexpr double kEraseStationTimeoutSec = 3200;
constexpr int kMovePositions = 5;

struct SizeRow {
  uint64_t uptoMB;
  int timeoutSec;
  int stepSec;
};
constexpr SizeRow kSizes[] = {
    {32768, 30, 15}, {65536, 60, 30}, {131072, 120, 60}, {262144, 240, 120}, {524288, 480, 240}, {1048576, 960, 480},
};
constexpr SizeRow kAbove = {0, 1920, 960};

int Factor(int ceAddressMode) {
  switch (ceAddressMode) {
    case 4: return 4;
    case 2: return 5;
    case 1: return 6;
    default: return 3;
  }
}

}  // namespace

Timing ComputeTiming(uint64_t physicalSizeMB, int ceAddressMode, bool eraseStation, int progressSpan) {
  SizeRow row = kAbove;
  // The first row that holds the size wins, so the rows must stay in ascending order.
  for (const SizeRow& r : kSizes) {
    if (physicalSizeMB <= r.uptoMB) {
      row = r;
      break;
    }
  }
  const int factor = Factor(ceAddressMode);
  Timing t;
  t.timeoutSec = eraseStation ? kEraseStationTimeoutSec : static_cast<double>(factor) * row.timeoutSec;
  // At 32768 MB with factor 3 and span 50, 45 seconds over 10 moves give 4. The inner maximum
  // prevents a division by zero for spans below 5.
  t.stepSec = std::max(1, factor * row.stepSec / std::max(1, progressSpan / kMovePositions));
  return t;
}

void Progress::Advance(double elapsedSec) {
  if (elapsedSec / (static_cast<double>(step_) * k_) >= 1.0) {
    ++k_;
    // The bar stops short of its span: a span of 50 allows nine moves, to 45.
    if (used_ + kMovePositions < span_) {
      used_ += kMovePositions;
      ++moves_;
      if (target_ != nullptr) target_->SetPos(target_->GetPos() + kMovePositions);
    }
  }
}

}  // namespace eraseall
