// Facts about the host that the tool names files and captions by.
#pragma once

#include <string>

namespace plat {

std::string ComputerName();  // host name, upper-case, at most 15 characters
// The program's own folder, host form: its tool folder, the folder it was started
// in (the current folder). An installed program's file lies in <prefix>/bin, which
// is no tool folder: what the tool keeps beside itself (Configuration/Temp, the
// flash list, the BBT files, the reports) belongs to the tool folder it works in.
std::string ProgramFolder();
// Folder of the running executable, host form (the current folder when it cannot
// be read): where the installed data lies (platform/DataFolder.h).
std::string ExecutableFolder();
std::string CurrentFolder();  // host form
unsigned UserLanguageId();    // 1028 (zh_TW, zh_HK), 2052 (zh_CN), else 1033

}  // namespace plat
