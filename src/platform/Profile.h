// Settings (INI "profile") files with the lookup rules the rest of the tool was
// written against: case-insensitive sections and keys, first match wins, blanks
// trimmed, matching quotes removed, defaults for anything missing, results cut to
// the caller's buffer. Writes keep every other line of the file, are serialised
// between threads and processes, and replace the file atomically.
//
// Every path is a system path text (".\param.ini", "C:\MP_SSD_NODE\AutoMapping.ini");
// the path translator (Paths.h) maps it to the host file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/IniDocument.h"

namespace plat {

// Copies the value (or the default) into `out`, cut to size - 1 characters and
// terminated; returns the number of characters copied. size 0 copies nothing.
uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const char* file);

// Convenience form: the value as a string, cut the same way as a buffer of `bufferSize`.
std::string GetProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                             const std::string& file, uint32_t bufferSize = 256);

// Leading decimal digits with an optional sign (0 when there are none); the default
// when the file, section or key is missing.
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file);

// Writes key=value. A null value deletes the key; a null key deletes the section.
// Creates the file when missing (not missing folders). Returns false on failure.
bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file);

// Changes a settings file as one write: `edit` gets the file's current lines and
// returns whether it changed them; a changed file replaces the old one atomically,
// under the same writer lock as the writes above, so no other writer sees or
// overwrites a state in between. A missing file is created (not missing folders).
// False when the file cannot be read or written; its content is then as it was.
bool EditProfileFile(const std::string& file, const std::function<bool(ini::IniDocument&)>& edit);

// Adds `value` in `section` under the first of keyOf(0), keyOf(1), ... that the
// section does not hold (as every lookup compares keys), never over a value there.
// The key written; nullopt when the file could not be written (it is as it was),
// or the entry could not be read back as WritePrivateProfileString refuses it.
std::optional<std::string> AddProfileString(const std::string& section, const std::function<std::string(int n)>& keyOf,
                                            const std::string& value, const std::string& file);

std::vector<std::string> GetProfileSectionNames(const std::string& file);
std::vector<std::string> GetProfileKeys(const std::string& section, const std::string& file);

// Drops any cached parse of `file` (tests that edit files behind the cache's back).
void InvalidateProfileCache(const std::string& file = {});

}  // namespace plat
