/*
 * Holds one text per slot behind a single mutex shared by the whole process.
 */
#include "engine/SlotSerialNumbers.h"

SlotSerialNumbers g_SlotSerialNumbers;

bool SlotSerialNumbers::Set(int slot, const std::string& serial) {
  if (slot < 1 || slot > kMaxSlots) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  // Slot 1 is entry 0 and slot 32 is entry 31, so the range check must come first.
  entries_[slot - 1] = serial;
  return true;
}

std::string SlotSerialNumbers::Get(int slot) const {
  if (slot < 1 || slot > kMaxSlots) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_[slot - 1];
}

void SlotSerialNumbers::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::string& e : entries_) e.clear();
}
