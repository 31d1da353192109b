// Facts about the host that the tool names files and captions by.
#pragma once

#include <string>

namespace plat {

std::string ComputerName();  // host name, upper-case, at most 15 characters
// Folder of the running executable, host form; the platform setting
// "ProgramFolder" replaces it (a developer tool that runs the line from a
// scratch tool folder points the program's own folder there).
std::string ProgramFolder();
std::string CurrentFolder();  // host form
unsigned UserLanguageId();    // 1028 (zh_TW, zh_HK), 2052 (zh_CN), else 1033

}  // namespace plat
