// The captions of the settings page from the program's language file: section
// "Set Param", one key per control name, trimmed; a missing key (or section) gives
// an empty caption.
#pragma once

#include <string>
#include <vector>

namespace settings {

inline constexpr const char* kCaptionSection = "Set Param";
// Selectors that ask for another key in place of the control's own.
inline constexpr int kCaptionOwnKey = 0;
inline constexpr int kCaptionCheckPcBurnInMark = 5000;  // STR_CheckPCBurnInMark
inline constexpr int kCaptionFixedSerialNum = 5001;     // STR_FixedSerialNum

// The key of control `id` ("Unknown" for a control without one), or the key the
// selector names.
std::string CaptionKey(int id, int selector = kCaptionOwnKey);

// The controls that have a key of their own: the page sets their captions from
// the language file.
const std::vector<int>& CaptionedControlIds();

// The caption text: the key read from section "Set Param" of GetLanguageFilePath.
std::string LoadCaptionText(int id, int selector = kCaptionOwnKey);

}  // namespace settings
