/*
 * Keeps one pending text under a mutex; setting again before a take replaces it.
 */
#include "engine/RdtResultOverride.h"

#include <mutex>

namespace {
std::mutex g_lock;
std::optional<std::string> g_limit;
}  // namespace

void SetRdtResultBadBlockLimit(const std::string& text) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_limit = text;
}

std::optional<std::string> TakeRdtResultBadBlockLimit() {
  std::lock_guard<std::mutex> hold(g_lock);
  std::optional<std::string> taken = std::move(g_limit);
  // A moved-from optional stays engaged, so without this the next take would still return a
  // string.
  g_limit.reset();
  return taken;
}
