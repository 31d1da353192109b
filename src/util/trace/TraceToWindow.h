// One line of debugging text to an outside trace viewer: the top-level window of
// class "TMainFrame" captioned "TRACE Window", which receives a copy-data record
// of 255 bytes from a 256-byte text buffer. Text longer than 255 characters is cut;
// the bytes after the text are zeros.
//
// There is no such window on Linux: the viewer is an injected sink. With no sink
// installed the text goes nowhere, as when the viewer is not running.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr std::string_view kTraceWindowClass = "TMainFrame";
inline constexpr std::string_view kTraceWindowCaption = "TRACE Window";

// The copy-data record as the viewer receives it.
struct TraceCopyData {
  uintptr_t data = 0;           // always 0
  uint32_t byteCount = 0;       // always 255
  const void* bytes = nullptr;  // the text buffer, valid during the call only
};

inline constexpr size_t kTraceBufferBytes = 256;
inline constexpr uint32_t kTraceSentBytes = 255;

// Stands for finding the window by class and caption and sending it the record;
// the call returns when the viewer has handled it. A sink that knows no window of
// that class and caption does nothing.
using TraceWindowSink =
    std::function<void(std::string_view windowClass, std::string_view caption, const TraceCopyData& record)>;

// Installs the sink (empty: none) and returns the one it replaces. Safe from any
// thread; a send already under way finishes with the sink it started with.
TraceWindowSink SetTraceWindowSink(TraceWindowSink sink);

void TraceToWindow(uint32_t number);          // "0x%x"
void TraceToWindow(const char* text);         // "%s"; a null text sends "(null)"
void TraceToWindow(const wchar_t* text);      // "%ls": Latin-1 characters as bytes, others as '?'
void TraceToWindow(const std::string& text);  // a copy of the text, cut at its first null
