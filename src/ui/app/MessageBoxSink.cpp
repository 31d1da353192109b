#include "ui/app/MessageBoxSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Debug.h"
#include "platform/ThreadHandOver.h"

namespace app {

namespace {

struct ButtonAnswer {
  QMessageBox::StandardButton button;
  int answer;
};

std::vector<ButtonAnswer> ButtonsOf(int buttons) {
  using B = QMessageBox::StandardButton;
  switch (buttons & 0x0F) {
    case plat::MB_OKCANCEL: return {{B::Ok, plat::IDOK}, {B::Cancel, plat::IDCANCEL}};
    case plat::MB_ABORTRETRYIGNORE:
      return {{B::Abort, plat::IDABORT}, {B::Retry, plat::IDRETRY}, {B::Ignore, plat::IDIGNORE}};
    case plat::MB_YESNOCANCEL: return {{B::Yes, plat::IDYES}, {B::No, plat::IDNO}, {B::Cancel, plat::IDCANCEL}};
    case plat::MB_YESNO: return {{B::Yes, plat::IDYES}, {B::No, plat::IDNO}};
    case plat::MB_RETRYCANCEL: return {{B::Retry, plat::IDRETRY}, {B::Cancel, plat::IDCANCEL}};
    default: return {{B::Ok, plat::IDOK}};
  }
}

QMessageBox::Icon IconOf(int buttons) {
  switch (buttons & 0xF0) {
    case plat::MB_ICONERROR: return QMessageBox::Critical;
    case plat::MB_ICONQUESTION: return QMessageBox::Question;
    case plat::MB_ICONWARNING: return QMessageBox::Warning;
    case plat::MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// The window a box belongs to: the active one, else the program's modal window,
// else its first visible window. A box that belongs to none leaves the window
// manager no window to give the keyboard back to when it closes: the program's
// window then misses the operator's next key, a close request (Alt+F4) among them.
QWidget* BoxOwner() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  if (QWidget* modal = QApplication::activeModalWidget()) return modal;
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && !qobject_cast<QMessageBox*>(window)) return window;
  }
  return nullptr;
}

// The box; the caption is the program window's title when the caller gives none.
QMessageBox* MakeBox(const std::string& text, const std::string& caption, int buttons) {
  QWidget* parent = BoxOwner();
  auto* box = new QMessageBox(parent);
  box->setObjectName("messageBox");
  box->setIcon(IconOf(buttons));
  QString title = QString::fromStdString(caption);
  if (title.isEmpty()) title = parent ? parent->windowTitle() : QApplication::applicationName();
  box->setWindowTitle(title);
  box->setText(QString::fromStdString(text));
  QMessageBox::StandardButtons shown;
  for (const ButtonAnswer& b : ButtonsOf(buttons)) shown |= b.button;
  box->setStandardButtons(shown);
  const std::vector<ButtonAnswer> offered = ButtonsOf(buttons);
  box->setDefaultButton(offered[(buttons & plat::MB_DEFBUTTON2) && offered.size() > 1 ? 1 : 0].button);
  return box;
}

}  // namespace

int QtMessageSink::Show(const std::string& text, const std::string& caption, int buttons) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application || QThread::currentThread() != application->thread()) {
    const int answer = plat::FirstButtonAnswer(buttons);
    plat::DebugPrintf("[MessageBox] %s: %s (a worker's box, answered %d)", caption.c_str(), text.c_str(), answer);
    if (application) {
      QMetaObject::invokeMethod(application, plat::HandOver([text, caption, buttons] {
                                  QMessageBox* box = MakeBox(text, caption, buttons & ~0x0F);  // it only informs: OK
                                  box->setAttribute(Qt::WA_DeleteOnClose);
                                  box->setModal(false);
                                  box->show();
                                }),
                                Qt::QueuedConnection);
    }
    return answer;
  }
  std::unique_ptr<QMessageBox> box(MakeBox(text, caption, buttons));
  const QPointer<QWidget> owner = box->parentWidget();
  const auto pressed = static_cast<QMessageBox::StandardButton>(box->exec());
  // The keyboard goes back to the window the box belonged to.
  if (QWidget* window = owner.data()) window->activateWindow();
  int answer = 0;
  for (const ButtonAnswer& b : ButtonsOf(buttons)) {
    if (b.button == pressed) answer = b.answer;
  }
  if (answer == 0) answer = ButtonsOf(buttons).size() == 1 ? plat::IDOK : ButtonsOf(buttons).back().answer;
  plat::DebugPrintf("[MessageBox] %s: %s (answered %d)", caption.c_str(), text.c_str(), answer);
  return answer;
}

void InstallWindowMessageSink() { plat::SetMessageSink(std::make_shared<QtMessageSink>()); }

}  // namespace app
