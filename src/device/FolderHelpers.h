// Folder creation and folder size on system path texts ("\" separators, ".\"
// and drive-letter forms); the platform layer maps them to host folders.
#pragma once

#include <cstdint>
#include <string>

// Creates every missing folder of `path`, however deep, from the first missing one
// down. A trailing separator is allowed. Returns 1 exactly when the whole path
// exists as a folder afterwards, else 0.
int MakeDirectoryPath(const std::string& path);

// Total size in bytes of all files in the folder tree; 0 when the folder is
// missing, cannot be listed or holds no data.
uint64_t GetDirectorySize(const std::string& folder);
