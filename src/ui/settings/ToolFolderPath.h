// A file the page puts into the recipe, as the recipe names it: a file below the
// tool folder as ".\<path below it>" (the runs read it from the tool folder, which
// is their current folder), so the recipe still names it when the folder is moved
// or copied to another PC; a file elsewhere keeps the path it was chosen by.
#pragma once

#include <string>

namespace settings {

// `chosen` (a host path from the file dialog, or a system path text) relative to
// the folder `toolFolder` names (a system path text; ".\" is the current folder,
// which the runs read a ".\" path from).
std::string PathInToolFolder(const std::string& chosen, const std::string& toolFolder);

}  // namespace settings
