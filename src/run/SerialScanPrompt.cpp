/*
 * Holds the one prompt of the process behind a mutex; the getter returns shared ownership, so a
 * prompt replaced during a scan lives until that scan lets go.
 */
#include "run/SerialScanPrompt.h"

#include <mutex>

namespace {

std::mutex g_promptMutex;
std::shared_ptr<ISerialScanPrompt> g_prompt;

}  // namespace

void SetSerialScanPrompt(std::shared_ptr<ISerialScanPrompt> prompt) {
  std::lock_guard lock(g_promptMutex);
  g_prompt = std::move(prompt);
}

std::shared_ptr<ISerialScanPrompt> GetSerialScanPrompt() {
  std::lock_guard lock(g_promptMutex);
  return g_prompt;
}
