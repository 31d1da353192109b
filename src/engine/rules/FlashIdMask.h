// The operator's "Flash ID Mask" text of the main page, as the flash-ID steps read
// it. Worker threads never read a widget: the main page publishes a copy here
// whenever its edit box changes (and once when it is shown); the steps read the
// copy. Until the main page exists the value is whatever was last set (empty at
// start). Thread-safe; the text is kept as typed.
#pragma once

#include <string>

std::string GetFlashIdMaskText();
void SetFlashIdMaskText(const std::string& text);
