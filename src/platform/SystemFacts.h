// Facts about the host that the tool names files and captions by.
#pragma once

#include <string>

namespace plat {

std::string ComputerName();     // host name, upper-case, at most 15 characters
std::string ProgramFolder();    // folder of the running executable, host form
std::string CurrentFolder();    // host form
unsigned UserLanguageId();      // 1028 (zh_TW, zh_HK), 2052 (zh_CN), else 1033

}  // namespace plat
