// How long the erase-all step waits for a drive and how fast its progress bar
// moves: both scale with the drive's physical size and its CE address mode; the
// erase station waits a fixed time whatever the size.
#pragma once

#include <cstdint>

class CProgressTarget;

namespace eraseall {

struct Timing {
  double timeoutSec = 0;
  int stepSec = 1;  // seconds between two moves of the bar
};

Timing ComputeTiming(uint64_t physicalSizeMB, int ceAddressMode, bool eraseStation, int progressSpan);

// Moves the bar 5 positions each time another progress step has passed, while the
// positions used stay below the span.
class Progress {
 public:
  Progress(CProgressTarget* target, int stepSec, int span) : target_(target), step_(stepSec), span_(span) {}
  void Advance(double elapsedSec);
  int Moves() const { return moves_; }

 private:
  CProgressTarget* target_;
  int step_;
  int span_;
  int k_ = 1;
  int used_ = 0;
  int moves_ = 0;
};

}  // namespace eraseall
