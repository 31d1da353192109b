// Message boxes go through a sink: the default writes to the debug output and
// answers with the first button; the GUI installs its own; tests record and answer.
// A worker thread never blocks on a message box: sinks that need the UI thread
// must answer worker threads without waiting for a person.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace plat {

// The low four bits of `buttons` choose the buttons; icon flags above them are
// passed to the sink unchanged. Plain int constants, so that they combine with |.
inline constexpr int MB_OK = 0, MB_OKCANCEL = 1, MB_ABORTRETRYIGNORE = 2, MB_YESNOCANCEL = 3, MB_YESNO = 4,
                     MB_RETRYCANCEL = 5;
inline constexpr int MB_ICONERROR = 0x10, MB_ICONQUESTION = 0x20, MB_ICONWARNING = 0x30, MB_ICONINFORMATION = 0x40;
// The second button is the default one (Return answers it), e.g. No of MB_YESNO.
inline constexpr int MB_DEFBUTTON2 = 0x100;
inline constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7;

class IMessageSink {
 public:
  virtual ~IMessageSink() = default;
  virtual int Show(const std::string& text, const std::string& caption, int buttons) = 0;
};

// The answer of the first button of `buttons` (IDOK, IDYES, IDABORT or IDRETRY).
int FirstButtonAnswer(int buttons);

int MessageBox(const std::string& text, const std::string& caption = "", int buttons = MB_OK);
void SetMessageSink(std::shared_ptr<IMessageSink> sink);  // nullptr: default sink

}  // namespace plat
