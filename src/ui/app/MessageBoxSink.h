// The window's message boxes: every plat::MessageBox of the program reaches the
// operator as a Qt message box with the buttons it asks for.
//
// On the GUI thread the box is modal and its answer is the button pressed (Escape
// or the window's close gives the box's escape button: Cancel, No, or OK alone).
// A worker thread never waits for a person: it gets the first button's answer at
// once, and the box is shown on the GUI thread, without blocking, as soon as that
// thread runs its event loop. Every box is also written to the debug output.
#pragma once

#include <string>

#include "platform/MessageBox.h"

namespace app {

class QtMessageSink : public plat::IMessageSink {
 public:
  int Show(const std::string& text, const std::string& caption, int buttons) override;
};

// Installs QtMessageSink as the program's message sink (after the QApplication).
void InstallWindowMessageSink();

}  // namespace app
