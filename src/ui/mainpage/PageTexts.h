// Texts of the main page: control captions from the language file, the device
// report of a slot, and the page's defaults.
#pragma once

#include <string>

namespace mainpage {

inline constexpr const char* kMainCaptionSection = "Main Function";

// The language-file key of a control's caption ("IDC_BTN_SCAN_QX" for 1272, ...);
// "Unknown" for a control without one.
const char* CaptionKeyOfControl(int id);
// The trimmed caption of `id` from section "Main Function" of the language file
// (GetLanguageFilePath); empty when the file or the key is missing.
std::string ReadMainCaption(int id);

// MAC_Address of [PC Info] in .\PC_MAC_Address.txt (trimmed), else the computer name.
std::string ReadMacText();
// "<log folder>\D_Reports\<mac>_<slot>_Report.txt".
std::string SlotReportPath(const std::string& logFolder, const std::string& macText, int slot);
// The reports folder as the result dialog shows it: the program folder followed by
// "<log folder>\D_Reports\" with every ".\" removed and every "\\" made one "\".
std::string ShownReportFolder(const std::string& programFolder, const std::string& logFolder);

}  // namespace mainpage
