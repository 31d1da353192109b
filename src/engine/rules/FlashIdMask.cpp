/*
 * Keeps one text behind one mutex and passes copies in and out, so no caller holds a reference
 * after the lock is released.
 */
#include "engine/rules/FlashIdMask.h"

#include <mutex>

namespace {

std::mutex& MaskMutex() {
  static std::mutex m;
  return m;
}

std::string& MaskText() {
  static std::string text;
  return text;
}

}  // namespace

std::string GetFlashIdMaskText() {
  std::lock_guard<std::mutex> lock(MaskMutex());
  return MaskText();
}

void SetFlashIdMaskText(const std::string& text) {
  std::lock_guard<std::mutex> lock(MaskMutex());
  MaskText() = text;
}
