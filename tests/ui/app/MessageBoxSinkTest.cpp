// The program's message boxes reach the operator: each kind shows its buttons and
// answers with the one pressed; a worker thread gets its answer at once and the
// box still appears on the window's thread.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <thread>

#include "platform/MessageBox.h"
#include "ui/app/MessageBoxSink.h"

namespace {

constexpr int kWaitMs = 120000;  // a bound, not a measure: what is waited for comes at once

using plat::IDABORT, plat::IDCANCEL, plat::IDIGNORE, plat::IDNO, plat::IDOK, plat::IDRETRY, plat::IDYES;

class MessageBoxSinkTest : public ::testing::Test {
 protected:
  MessageBoxSinkTest() { app::InstallWindowMessageSink(); }
  ~MessageBoxSinkTest() override {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (qobject_cast<QMessageBox*>(w)) delete w;
    }
    plat::SetMessageSink(nullptr);
  }
};

// Presses `button` (or Escape when it is empty) on the modal box once it is up,
// and records the texts it showed.
void AnswerWhenShown(const QString& button, QStringList& buttonsSeen, QString& text, QString& title) {
  QTimer::singleShot(0, [=, &buttonsSeen, &text, &title] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) {
      AnswerWhenShown(button, buttonsSeen, text, title);
      return;
    }
    text = box->text();
    title = box->windowTitle();
    for (QAbstractButton* b : box->buttons()) buttonsSeen << b->text().remove('&');
    if (button.isEmpty()) {
      QTest::keyClick(box, Qt::Key_Escape);
      return;
    }
    if (button == "<Return>") {  // the default button
      QTest::keyClick(box, Qt::Key_Return);
      return;
    }
    for (QAbstractButton* b : box->buttons()) {
      if (b->text().remove('&') == button) {
        b->click();
        return;
      }
    }
    box->done(0);  // not offered: the test fails on the answer
  });
}

TEST_F(MessageBoxSinkTest, EachKindShowsItsButtonsAndAnswersWithThePressedOne) {
  struct Case {
    int buttons;
    QString press;  // empty: Escape; "<Return>": the default button
    QStringList offered;
    int answer;
  };
  const Case cases[] = {
      {plat::MB_OK, "OK", {"OK"}, IDOK},
      {plat::MB_OK | plat::MB_ICONERROR, "", {"OK"}, IDOK},
      {plat::MB_OKCANCEL, "Cancel", {"OK", "Cancel"}, IDCANCEL},
      {plat::MB_OKCANCEL, "", {"OK", "Cancel"}, IDCANCEL},
      {plat::MB_YESNO | plat::MB_ICONQUESTION, "Yes", {"Yes", "No"}, IDYES},
      {plat::MB_YESNO, "No", {"Yes", "No"}, IDNO},
      {plat::MB_YESNO, "", {"Yes", "No"}, IDNO},
      {plat::MB_YESNO, "<Return>", {"Yes", "No"}, IDYES},
      {plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_DEFBUTTON2, "<Return>", {"Yes", "No"}, IDNO},
      {plat::MB_YESNOCANCEL, "Cancel", {"Yes", "No", "Cancel"}, IDCANCEL},
      {plat::MB_RETRYCANCEL, "Retry", {"Retry", "Cancel"}, IDRETRY},
      {plat::MB_ABORTRETRYIGNORE, "Ignore", {"Abort", "Retry", "Ignore"}, IDIGNORE},
      {plat::MB_ABORTRETRYIGNORE, "Abort", {"Abort", "Retry", "Ignore"}, IDABORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buttons);
    SCOPED_TRACE(c.press.toStdString());
    QStringList seen;
    QString text, title;
    AnswerWhenShown(c.press, seen, text, title);
    EXPECT_EQ(plat::MessageBox("Param.ini not found!", "Start", c.buttons), c.answer);
    seen.sort();
    QStringList offered = c.offered;
    offered.sort();
    EXPECT_EQ(seen, offered);
    EXPECT_EQ(text.toStdString(), "Param.ini not found!");
    EXPECT_EQ(title.toStdString(), "Start");
  }
}

TEST_F(MessageBoxSinkTest, AWorkersBoxAnswersAtOnceAndIsShownOnTheWindowsThread) {
  int answer = 0;
  std::thread worker([&] { answer = plat::MessageBox("MP Bin Code Fail!!!", "Slot 3", plat::MB_YESNO); });
  worker.join();  // would never end if the worker waited for a person
  EXPECT_EQ(answer, IDYES);
  QMessageBox* shown = nullptr;
  const auto boxShown = [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) shown = box;
    }
    return shown != nullptr;
  };
  ASSERT_TRUE(QTest::qWaitFor(boxShown, kWaitMs));
  EXPECT_EQ(shown->text().toStdString(), "MP Bin Code Fail!!!");
  EXPECT_FALSE(shown->isModal());
  EXPECT_EQ(shown->buttons().size(), 1);
}

// A box that comes while no window of the program is active (the window manager
// has not given it the keyboard yet, or gave it elsewhere) still belongs to the
// program's window, and that window has the keyboard back when the box is
// answered: the operator's next key, a close request among them, reaches it.
TEST_F(MessageBoxSinkTest, ABoxBelongsToTheProgramsWindowWhichHasTheKeyboardAfterIt) {
  QWidget window;
  window.setWindowTitle("Ferrodan 1.0");
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  {
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &elsewhere; }, kWaitMs));
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == nullptr; }, kWaitMs))
      << "the test needs a moment with no active window";
  QStringList seen;
  QString text, title;
  AnswerWhenShown("OK", seen, text, title);
  EXPECT_EQ(plat::MessageBox("Param.ini not found!"), IDOK);
  EXPECT_EQ(title.toStdString(), "Ferrodan 1.0") << "the box took the caption of the window it belongs to";
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &window; }, kWaitMs));
}

}  // namespace
