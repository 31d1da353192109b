/*
 * Keeps one process-wide watcher under a mutex, with an atomic flag that spares writers the lock
 * while none is set.
 */
#include "engine/ReportLineWatch.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

std::atomic<bool> g_watching{false};
std::mutex g_watchMutex;  // held while the watcher runs and while it is replaced
ReportLineWatcher g_watcher;

}  // namespace

void SetReportLineWatcher(ReportLineWatcher watcher) {
  std::lock_guard lock(g_watchMutex);
  g_watcher = std::move(watcher);
  g_watching.store(static_cast<bool>(g_watcher), std::memory_order_release);
}

void WatchReportLine(const std::string& path, const std::string& line) {
  if (!g_watching.load(std::memory_order_acquire)) return;
  std::lock_guard lock(g_watchMutex);
  // Tested again because the watcher may have been removed between the flag check and the lock.
  if (g_watcher) g_watcher(path, line);
}
