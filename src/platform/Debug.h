// The debugger-output channel: one sink, off by default, to a file or stderr.
#pragma once

#include <string>

namespace plat {

void OutputDebugString(const std::string& text);
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

enum class DebugTarget { Off, Stderr, File };
void SetDebugTarget(DebugTarget target, const std::string& filePath = {});
bool DebugEnabled();

}  // namespace plat
