// Flash map lookups: which flash position (F0..F3) a chip enable belongs to.
//
// "FlashTypeFile" and "FlashCEType" of MPToolSetting.ini [General Info] name a file
// in ".\Configuration\Flash Map Cfg\" and a section in it. Keys "F0".."F3" of that
// section list chip enables as "CE%d," items, an item "CE%d;" ending the list
// ("CE0,CE1,CE2,CE3;").
#pragma once

#include <cstdint>
#include <string>

inline constexpr const char* kFlashMapFolder = ".\\Configuration\\Flash Map Cfg\\";

// The first position whose list holds chip enable `ce` (0..15): "%d" when
// `numberOnly`, else "F%d". Empty text when a setting is empty, the chip enable is
// in no list, or it is outside 0..15.
std::string GetFlashIndexOfCe(int ce, bool numberOnly);

// Bit n set when chip enable n is listed under any of F0..F3; 0 when a setting is empty.
uint16_t GetFlashMapCeBitmap();
