// g_SlotSerialNumbers: the run's serial-number text of each slot (slot numbers
// 1-based, up to kMaxSlots). Each slot's engine writes only its own entry (through
// CMPEngine::StoreSlotSerialNumber); the run procedures and pages read any entry.
// Every entry is copied in and out under a lock, so a reader never sees half a text.
#pragma once

#include <mutex>
#include <string>

class SlotSerialNumbers {
 public:
  static constexpr int kMaxSlots = 32;

  // False (nothing stored) for a slot number outside 1..kMaxSlots.
  bool Set(int slot, const std::string& serial);
  // Empty for a slot without a text or outside the range.
  std::string Get(int slot) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::string entries_[kMaxSlots];
};

extern SlotSerialNumbers g_SlotSerialNumbers;
