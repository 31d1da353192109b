// The library's own small path handling (it cannot use the tool's platform layer):
// a path text of the system's form such as ".\Configuration\System\pSlMapping.log"
// becomes a path relative to the current folder, "Configuration/System/pSlMapping.log".
// Folders and files that exist under another case are found case-insensitively,
// as the tool's own translator does.
#pragma once

#include <string>
#include <vector>

namespace tarnel {

std::string LocalPath(const std::string& systemPath);

// Replaces the file with one line per entry, each ended by CR LF. False when the
// file cannot be written (a missing folder is not created).
bool WriteLines(const std::string& path, const std::vector<std::string>& lines);

}  // namespace tarnel
