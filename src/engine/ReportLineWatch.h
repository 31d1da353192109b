// A watcher of the lines the engines write to their slots' reports, for rigs that
// act at a named moment of an operation (the end-to-end tests stop a slot right
// after a given step's line). None is installed by default; while none is, a
// written line costs one atomic load. The watcher is called on the writing slot's
// thread, after the line was written, with the report's path and the line as
// written (line end included).
#pragma once

#include <functional>
#include <string>

using ReportLineWatcher = std::function<void(const std::string& path, const std::string& line)>;

// Installs `watcher` (an empty function removes it). Once the call returns, the
// previous watcher is not running and is not called again.
void SetReportLineWatcher(ReportLineWatcher watcher);
// Hands a written line to the watcher, if one is installed.
void WatchReportLine(const std::string& path, const std::string& line);
