/*
 * Holds one flag for the whole process, atomic so threads can share it without locks.
 */
#include "ui/mainpage/RunUnderWay.h"

#include <atomic>

namespace mainpage {

namespace {
std::atomic<bool> g_mainPageRunActive{false};
}

bool MainPageRunActive() { return g_mainPageRunActive.load(); }

void SetMainPageRunActive(bool active) { g_mainPageRunActive = active; }

}  // namespace mainpage
