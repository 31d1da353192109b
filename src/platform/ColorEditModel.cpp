/*
 * Keeps the text, colors and font size of a status box, plus state and error texts, behind one
 * lock. Setters of painted values change them under mutex_, release it and then call Notify, so
 * the observer can take the lock again through GetSnapshot. CapFontSize and the state and error
 * texts change without a notice. The free functions hold the font size and line splitting rules
 * and touch no model state.
 */
#include "platform/ColorEditModel.h"

#include <utility>

#include "platform/Profile.h"

namespace plat {

namespace {

int ReadIniHeight() { return GetPrivateProfileInt(kColorEditSection, "ColorEditTextH", 20, kColorEditSettingsFile); }

int ReadIniWidth() { return GetPrivateProfileInt(kColorEditSection, "ColorEditTextW", 9, kColorEditSettingsFile); }

}  // namespace

// A stored 0 counts as unset: 0 and 12 give 20 by 12.
ColorEditFontSize InitialColorEditFontSize(int iniHeight, int iniWidth) {
  return {iniHeight == 0 ? 20 : iniHeight, iniWidth == 0 ? 9 : iniWidth};
}

// With 20 and 9 in the settings only a 50 by 50 request passes; a height of 0 beside a nonzero
// width lets any size through.
bool ColorEditTextSizeApplies(int iniHeight, int iniWidth, int height, int width) {
  return (iniHeight == 0 && iniWidth != 0) || (height == 50 && width == 50);
}

// The new size lies below the limit, not on it: 20 by 9 becomes 15 by 6, while 17 by 7 stays.
ColorEditFontSize CapColorEditFontSize(ColorEditFontSize size, int slotNumber, int testStation) {
  if (slotNumber != 8 || testStation != 2) return size;
  if (size.height > 17) size.height = 15;
  if (size.width > 7) size.width = 6;
  return size;
}

int ColorEditLineSlots(int slotNumber) { return slotNumber == 8 ? 25 : 9; }

// Text without a star comes back whole, even when empty. Otherwise the result ends at the first
// empty piece: "A*B" gives A and B, "A**B" only A.
std::vector<std::string> SplitColorEditLines(const std::string& text, int lineSlots) {
  std::vector<std::string> slots(lineSlots > 0 ? static_cast<size_t>(lineSlots) : 0);
  const size_t last = text.rfind('*');
  if (last == std::string::npos) return {text};

  size_t current = 0;
  size_t from = 0;
  auto put = [&](size_t index, std::string piece) {
    // Pieces past the last slot are dropped.
    if (index < slots.size()) slots[index] = std::move(piece);
  };
  while (true) {
    const size_t star = text.find('*', from);
    put(current, text.substr(from, star - from));
    if (star == last) {
      put(current + 1, text.substr(star + 1));
      break;
    }
    from = star + 1;
    ++current;
  }

  std::vector<std::string> lines;
  for (auto& slot : slots) {
    if (slot.empty()) break;
    lines.push_back(std::move(slot));
  }
  return lines;
}

ColorEditModel::ColorEditModel() : fontSize_(InitialColorEditFontSize(ReadIniHeight(), ReadIniWidth())) {}

ColorEditModel::~ColorEditModel() = default;

void ColorEditModel::SetText(const std::string& text) {
  {
    std::lock_guard lock(mutex_);
    text_ = text;
  }
  Notify();
}

bool ColorEditModel::ReplaceTextEnd(const std::string& ending, const std::string& replacement) {
  {
    std::lock_guard lock(mutex_);
    // The size test comes first because the subtraction would wrap for a text shorter than the
    // ending.
    if (text_.size() < ending.size() || text_.compare(text_.size() - ending.size(), ending.size(), ending) != 0)
      return false;
    text_.replace(text_.size() - ending.size(), ending.size(), replacement);
  }
  Notify();
  return true;
}

std::string ColorEditModel::GetText() const {
  std::lock_guard lock(mutex_);
  return text_;
}

// Trailing spaces go before the star is added: "AB  " and "C" make "AB*C".
void ColorEditModel::AppendPiece(const std::string& piece) {
  {
    std::lock_guard lock(mutex_);
    const size_t end = text_.find_last_not_of(' ');
    text_.erase(end == std::string::npos ? 0 : end + 1);
    text_ += '*';
    text_ += piece;
  }
  Notify();
}

void ColorEditModel::SetStatusColors(ColorRef textColor, ColorRef backColor) {
  {
    std::lock_guard lock(mutex_);
    statusTextColor_ = textColor;
    statusBackColor_ = backColor;
  }
  Notify();
}

ColorRef ColorEditModel::GetStatusTextColor() const {
  std::lock_guard lock(mutex_);
  return statusTextColor_;
}

ColorRef ColorEditModel::GetStatusBackColor() const {
  std::lock_guard lock(mutex_);
  return statusBackColor_;
}

void ColorEditModel::SetTextSize(int height, int width) {
  // Read outside the lock: the settings file may be slow and the lock is the painter's.
  const int iniHeight = ReadIniHeight();
  const int iniWidth = ReadIniWidth();
  if (!ColorEditTextSizeApplies(iniHeight, iniWidth, height, width)) return;
  {
    std::lock_guard lock(mutex_);
    fontSize_ = {height, width};
  }
  Notify();
}

ColorEditFontSize ColorEditModel::GetFontSize() const {
  std::lock_guard lock(mutex_);
  return fontSize_;
}

// Works on the current size, so a later SetTextSize can exceed the cap again.
void ColorEditModel::CapFontSize(int slotNumber, int testStation) {
  std::lock_guard lock(mutex_);
  fontSize_ = CapColorEditFontSize(fontSize_, slotNumber, testStation);
}

void ColorEditModel::SetStateText(const std::string& text) {
  std::lock_guard lock(mutex_);
  stateText_ = text;
}

std::string ColorEditModel::GetStateText() const {
  std::lock_guard lock(mutex_);
  return stateText_;
}

void ColorEditModel::SetErrorCodeText(const std::string& text) {
  std::lock_guard lock(mutex_);
  errorCodeText_ = text;
}

std::string ColorEditModel::GetErrorCodeText() const {
  std::lock_guard lock(mutex_);
  return errorCodeText_;
}

void ColorEditModel::SetErrorMessageText(const std::string& text) {
  std::lock_guard lock(mutex_);
  errorMessageText_ = text;
}

std::string ColorEditModel::GetErrorMessageText() const {
  std::lock_guard lock(mutex_);
  return errorMessageText_;
}

// Copies all four values under one lock, so no setter can change one halfway through.
ColorEditModel::Snapshot ColorEditModel::GetSnapshot() const {
  std::lock_guard lock(mutex_);
  return {text_, statusTextColor_, statusBackColor_, fontSize_};
}

void ColorEditModel::Invalidate() { Notify(); }

void ColorEditModel::SetObserver(Observer observer) {
  std::lock_guard lock(observerMutex_);
  observer_ = std::move(observer);
}

void ColorEditModel::Notify() {
  // Held during the callback, so a SetObserver on another thread returns only after a running call
  // ends; an observer that calls a notifying setter would re-enter here with the lock held.
  std::lock_guard lock(observerMutex_);
  if (observer_) observer_();
}

}  // namespace plat
