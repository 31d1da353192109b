// Message boxes go through a sink: the default writes to the debug output and
// answers with the first button; the GUI installs its own; tests record and answer.
// A worker thread never blocks on a message box: sinks that need the UI thread
// must answer worker threads without waiting for a person.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace plat {

enum MsgButtons { MB_OK = 0, MB_OKCANCEL = 1, MB_YESNOCANCEL = 3, MB_YESNO = 4 };
enum MsgAnswer { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

class IMessageSink {
 public:
  virtual ~IMessageSink() = default;
  virtual int Show(const std::string& text, const std::string& caption, int buttons) = 0;
};

int MessageBox(const std::string& text, const std::string& caption = "", int buttons = MB_OK);
void SetMessageSink(std::shared_ptr<IMessageSink> sink);  // nullptr: default sink

}  // namespace plat
