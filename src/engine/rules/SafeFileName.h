// File names built from texts that come from drives, operators or settings
// (serial numbers, PC names). Such a text becomes one name component: path
// separators, drive colons, wildcard and control characters become '_', and
// ".." cannot survive, so a name never leaves the folder it is meant for.
// Ordinary serial numbers come out unchanged.
#pragma once

#include <string>

std::string SafeFileNamePart(const std::string& text);

// Whether `text`, taken as a file or folder name, would name something outside
// the folder it is meant for, or more than one name: it holds a path separator
// ('/' or '\\') or a drive colon, or is "." or "..". Such a text from a recipe
// or settings file is refused rather than used.
bool NameLeavesFolder(const std::string& text);
