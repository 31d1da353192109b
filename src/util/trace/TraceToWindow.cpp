/*
 * Each overload turns its argument into narrow text that ends up in Send, which copies it into a
 * zeroed buffer of fixed size and calls the installed sink on the calling thread. The sink pointer
 * is the only shared state and is guarded by g_sinkLock.
 */
#include "util/trace/TraceToWindow.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <mutex>

namespace {

std::mutex g_sinkLock;
std::shared_ptr<const TraceWindowSink> g_sink;

void Send(std::string_view text) {
  // This copy keeps the sink alive if another thread replaces it meanwhile, and calling it after
  // the lock is released lets a sink call SetTraceWindowSink without deadlock.
  std::shared_ptr<const TraceWindowSink> sink;
  {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    sink = g_sink;
  }
  std::array<char, kTraceBufferBytes> buffer{};
  // At most 255 characters are copied, so the last byte of the buffer stays zero.
  const size_t length = std::min(text.size(), kTraceBufferBytes - 1);
  std::copy_n(text.data(), length, buffer.data());
  const TraceCopyData record{0, kTraceSentBytes, buffer.data()};
  if (sink && *sink) (*sink)(kTraceWindowClass, kTraceWindowCaption, record);
}

}  // namespace

TraceWindowSink SetTraceWindowSink(TraceWindowSink sink) {
  auto next = sink ? std::make_shared<const TraceWindowSink>(std::move(sink)) : nullptr;
  std::lock_guard<std::mutex> lock(g_sinkLock);
  TraceWindowSink previous = g_sink ? *g_sink : TraceWindowSink{};
  g_sink = std::move(next);
  return previous;
}

void TraceToWindow(uint32_t number) {
  // "0x", up to eight hex digits and the closing null take 11 bytes at most.
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", number);
  Send(text);
}

void TraceToWindow(const char* text) { Send(text != nullptr ? std::string_view(text) : std::string_view("(null)")); }

void TraceToWindow(const wchar_t* text) {
  if (text == nullptr) {
    Send("(null)");
    return;
  }
  std::string narrow;
  for (; *text != L'\0' && narrow.size() < kTraceBufferBytes - 1; ++text) {
    const auto c = static_cast<uint32_t>(*text);
    narrow.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  }
  Send(narrow);
}

void TraceToWindow(const std::string& text) { TraceToWindow(text.c_str()); }
