// Cleanups a benchmark registers to run at the end of main, before the process's
// statics are destroyed (a QApplication must go while Qt's own statics still live).
#pragma once

#include <functional>

namespace benchsupport {

void AtExit(std::function<void()> cleanup);

}  // namespace benchsupport
