// File names built from texts that come from drives, operators or settings
// (serial numbers, PC names). Such a text becomes one name component: path
// separators, drive colons, wildcard and control characters become '_', and
// ".." cannot survive, so a name never leaves the folder it is meant for.
// Ordinary serial numbers come out unchanged.
#pragma once

#include <string>

std::string SafeFileNamePart(const std::string& text);
