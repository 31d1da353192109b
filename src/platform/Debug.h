// The debugger-output channel: one sink, off by default, to a file or stderr.
// Until SetDebugTarget is called, the platform setting "DebugOutput" decides:
// empty or "off" (default), "stderr", or a file path (appended to). When off,
// OutputDebugString and DebugPrintf return after one atomic load. A line end is
// added to texts that lack one.
#pragma once

#include <string>

namespace plat {

void OutputDebugString(const std::string& text);
void DebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

enum class DebugTarget { Off, Stderr, File };
void SetDebugTarget(DebugTarget target, const std::string& filePath = {});
bool DebugEnabled();
// Forgets SetDebugTarget: the next output follows the platform setting again.
void ResetDebugTarget();

}  // namespace plat
