/*
 * Keeps the line's slot count in one atomic shared by all threads; a negative count is stored as
 * 0.
 */
#include "ui/mainpage/LineSlots.h"

#include <atomic>

namespace mainpage {

namespace {
std::atomic<int> g_lineSlots{0};
}

void SetLineSlotCount(int slots) { g_lineSlots = slots > 0 ? slots : 0; }
int LineSlotCount() { return g_lineSlots; }

}  // namespace mainpage
