/*
 * Keeps one process-wide notice behind a mutex held during the call, so notices never overlap and
 * the callback must not call either function.
 */
#include "run/LostRecordNotice.h"

#include <mutex>

namespace {

std::mutex g_mutex;
std::function<void(int, const std::string&)> g_notice;

}  // namespace

void SetLostRecordNotice(std::function<void(int slotNo, const std::string& message)> notice) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_notice = std::move(notice);
}

void NoteLostRecord(int slotNo, const std::string& message) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_notice) g_notice(slotNo, message);
}
