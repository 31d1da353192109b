// Work that may wait on a drive, run from the window's thread without stopping
// it: the work runs on a worker while the window's thread goes on handling
// events (paints, timers, device changes); its end comes back as a queued call.
#pragma once

#include <functional>

namespace mainpage {

// Returns once `work` has ended on its worker and the queued call that reports
// its end has run. The work's own waits bound this one (every device wait is
// bounded); it must not touch a widget.
void RunOffWindowThread(const std::function<void()>& work);

}  // namespace mainpage
