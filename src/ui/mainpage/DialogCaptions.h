// Captions of the slot dialogs' controls: the key of the control's name in the
// dialog's section of the caption file (ENG.ini, CHS.ini or CHT.ini), trimmed.
// A missing key gives an empty caption, which the dialogs set all the same.
#pragma once

#include <string>

namespace mainpage {

inline constexpr unsigned kCaptionReadChars = 260;

std::string DialogCaption(const std::string& section, const std::string& key);

}  // namespace mainpage
