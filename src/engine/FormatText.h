// printf-style formatting into a std::string, for the engine's report lines,
// messages and file names (which are given as printf formats).
#pragma once

#include <string>

std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Trims blanks, tabs, CR and LF at both ends.
std::string TrimText(const std::string& text);

// Removes the leading blanks (spaces only).
std::string LeftTrimmed(const std::string& text);
