// Counters kept in the run logs are plain decimal keys an operator can edit by
// hand; the settings reader already holds an out-of-range value at INT_MAX. A
// count that has reached INT_MAX stays there instead of wrapping negative.
#pragma once

#include <climits>

inline int CountPlus(int count, int amount) {
  if (amount > 0 && count > INT_MAX - amount) return INT_MAX;
  if (amount < 0 && count < INT_MIN - amount) return INT_MIN;
  return count + amount;
}
