// Captions of the slot dialogs' controls: the key of the control's name in the
// dialog's section of the caption file (ENG.ini, CHS.ini or CHT.ini), trimmed.
// A missing key gives an empty caption, which the dialogs set all the same.
#pragma once

#include <initializer_list>
#include <string>

class QWidget;

namespace mainpage {

inline constexpr unsigned kCaptionReadChars = 260;

std::string DialogCaption(const std::string& section, const std::string& key);

// Sets each control's caption (a button's or label's text, a group box's title)
// from `section`.
struct CaptionKey {
  QWidget* control;
  const char* key;
};
void ApplyCaptions(const std::string& section, std::initializer_list<CaptionKey> captions);

}  // namespace mainpage
