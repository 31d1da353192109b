/*
 * Builds the text in place and leaves the closing bracket off, so that later positions can still
 * be appended.
 */
#include "engine/rules/FailFlashList.h"

#include "device/FlashMap.h"

void FailFlashList::AddCe(int ce) {
  if (text_.empty()) {
    const std::string name = GetFlashIndexOfCe(ce, false);
    if (!name.empty()) text_ = "[" + name;
    return;
  }
  const std::string digits = GetFlashIndexOfCe(ce, true);
  if (!digits.empty() && text_.find(digits) == std::string::npos) text_ += "," + digits;
}
