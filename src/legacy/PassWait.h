// The slot page's wait for a pass: the pass runs on a helper thread while the
// page's thread goes on handling events (paints, keys, the finish button).
//
// A request to quit the application during the wait does not end it: the pass's
// workers still write what the page owns (status boxes, progress positions, slot
// codes). The request (a quit event, such as a closed last window posts, or an
// exit of the application's event loop) is held back instead; `onQuit` is called once, on the
// page's thread, when the first one arrives, and the wait reports it so that the
// page can quit once the pass is over and cleaned up.
#pragma once

#include <functional>

namespace legacy {

// Returns when `work` has ended; true when a quit was requested meanwhile.
bool RunWhilePumping(const std::function<void()>& work, const std::function<void()>& onQuit = {});

}  // namespace legacy
