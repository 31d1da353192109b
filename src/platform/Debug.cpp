/*
 * Sends debug text to one sink whose choice is kept in an atomic state, so callers can test for
 * output without a lock. The first caller to find state 0 loads the setting; a SetDebugTarget
 * before that fills the state and keeps the setting from being read. Changing the sink and writing
 * to it share one mutex, so a file is not closed in the middle of a write.
 */
#include "platform/Debug.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/HostFiles.h"
#include "platform/Paths.h"
#include "platform/PlatformConfig.h"

namespace plat {

namespace {

// 0 not yet configured, else 1 + DebugTarget.
std::atomic<int> g_state{0};
std::mutex g_mutex;
FILE* g_file = nullptr;  // guarded by g_mutex

// Closes the old file first, so at most one is open. A file that cannot be opened turns output
// off, rather than leaving the File state without a stream.
void Apply(DebugTarget target, const std::string& filePath) {
  // Caller holds g_mutex.
  if (g_file) {
    std::fclose(g_file);
    g_file = nullptr;
  }
  if (target == DebugTarget::File) {
    // Appended to a plain file only, never through a link.
    const int fd = detail::OpenPlainFile(ToHostPath(filePath), O_WRONLY | O_CREAT | O_APPEND);
    g_file = fd >= 0 ? ::fdopen(fd, "ab") : nullptr;
    // fdopen takes over the descriptor only when it succeeds.
    if (fd >= 0 && !g_file) ::close(fd);
    if (!g_file) target = DebugTarget::Off;
  }
  g_state.store(1 + static_cast<int>(target), std::memory_order_release);
}

// Reads the platform setting "DebugOutput" once: "" or "off", "stderr", or a file path.
void ConfigureFromSettings() {
  std::lock_guard lock(g_mutex);
  // Another thread may have configured the sink while this one waited for the mutex.
  if (g_state.load(std::memory_order_acquire) != 0) return;
  std::string v = PlatformSetting("DebugOutput", "");
  std::string lower;
  for (char c : v) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower.empty() || lower == "off" || lower == "0" || lower == "none") Apply(DebugTarget::Off, {});
  else if (lower == "stderr") Apply(DebugTarget::Stderr, {});
  else Apply(DebugTarget::File, v);
}

int State() {
  int s = g_state.load(std::memory_order_acquire);
  if (s == 0) {
    ConfigureFromSettings();
    s = g_state.load(std::memory_order_acquire);
  }
  return s;
}

void Write(const char* text, size_t size) {
  std::lock_guard lock(g_mutex);
  FILE* out = g_state.load(std::memory_order_relaxed) == 1 + static_cast<int>(DebugTarget::Stderr) ? stderr : g_file;
  if (!out) return;
  std::fwrite(text, 1, size, out);
  if (size == 0 || text[size - 1] != '\n') std::fputc('\n', out);
  std::fflush(out);
}

}  // namespace

bool DebugEnabled() { return State() != 1 + static_cast<int>(DebugTarget::Off); }

void OutputDebugString(const std::string& text) {
  if (!DebugEnabled()) return;
  Write(text.data(), text.size());
}

void DebugPrintf(const char* format, ...) {
  if (!DebugEnabled()) return;
  char small[512];
  va_list args;
  va_start(args, format);
  va_list copy;
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(copy);
    return;
  }
  // n leaves out the ending zero: 511 characters fit in the 512 bytes, 512 need the second pass
  // with 513.
  if (static_cast<size_t>(n) < sizeof small) {
    va_end(copy);
    Write(small, static_cast<size_t>(n));
    return;
  }
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), format, copy);
  va_end(copy);
  Write(big.data(), static_cast<size_t>(n));
}

void SetDebugTarget(DebugTarget target, const std::string& filePath) {
  std::lock_guard lock(g_mutex);
  Apply(target, filePath);
}

void ResetDebugTarget() {
  std::lock_guard lock(g_mutex);
  Apply(DebugTarget::Off, {});
  // State 0 goes in last, since Apply stores Off, which would keep the setting from being read
  // again.
  g_state.store(0, std::memory_order_release);
}

}  // namespace plat
