// The name a copy gets when its destination is taken: "a.txt" becomes
// "Copy of a.txt", then "Copy (1) of a.txt", "Copy (2) of a.txt" and so on. Only
// those prefixes at the start of the name count; any other name, whatever it
// holds, gets "Copy of " in front.
#pragma once

#include <string>

namespace util {

// `path` keeps its folder and extension (the text from the name's last dot on).
std::string MakeCopyName(const std::string& path);

}  // namespace util
