/*
 * Hands each message box to the installed sink, or to a logging fallback when there is none.
 */
#include "platform/MessageBox.h"

#include <mutex>

#include "platform/Debug.h"

namespace plat {

namespace {

class DebugMessageSink final : public IMessageSink {
 public:
  int Show(const std::string& text, const std::string& caption, int buttons) override {
    int answer = FirstButtonAnswer(buttons);
    DebugPrintf("[MessageBox] %s: %s (answered %d)", caption.c_str(), text.c_str(), answer);
    return answer;
  }
};

std::mutex g_mutex;
std::shared_ptr<IMessageSink>& Installed() {
  // Never deleted, so the pointer stays usable while other static objects are destroyed at exit.
  static auto* sink = new std::shared_ptr<IMessageSink>;
  return *sink;
}

}  // namespace

int FirstButtonAnswer(int buttons) {
  // Icon and default-button flags are masked off: 0x24 leaves 4, MB_YESNO, hence IDYES.
  switch (buttons & 0x0F) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_RETRYCANCEL: return IDRETRY;
    default: return IDOK;
  }
}

int MessageBox(const std::string& text, const std::string& caption, int buttons) {
  std::shared_ptr<IMessageSink> sink;
  {
    std::lock_guard lock(g_mutex);
    // The copy keeps the sink alive after unlocking, so Show may block or replace the sink without
    // deadlock.
    sink = Installed();
  }
  if (!sink) {
    static DebugMessageSink fallback;
    return fallback.Show(text, caption, buttons);
  }
  return sink->Show(text, caption, buttons);
}

void SetMessageSink(std::shared_ptr<IMessageSink> sink) {
  std::lock_guard lock(g_mutex);
  Installed() = std::move(sink);
}

}  // namespace plat
