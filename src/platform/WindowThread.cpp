/*
 * Holds one atomic thread id; the default id matches no running thread, so the query answers false
 * until a thread is marked.
 */
#include "platform/WindowThread.h"

#include <atomic>
#include <thread>

namespace plat {

namespace {

std::atomic<std::thread::id> g_windowThread{};

}  // namespace

void MarkWindowThread() { g_windowThread = std::this_thread::get_id(); }

bool OnWindowThread() { return g_windowThread.load() == std::this_thread::get_id(); }

void ForgetWindowThread() { g_windowThread = std::thread::id{}; }

}  // namespace plat
