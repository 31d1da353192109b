// The scan-serial-number dialog as the operator uses it: a bar-code reader types
// the serial and Enter; wrong lengths and duplicates are refused with a message
// and the dialog stays open; Esc and the close command do nothing; the settings
// page's stop cancels it; Ctrl+D takes the dummy serial.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "run/RunState.h"
#include "run/SerialScanPrompt.h"
#include "support/RecordingMessageSink.h"
#include "ui/controls/UiTestSupport.h"
#include "ui/run/CScanSerialNumberDlg.h"

namespace {

// The scanned serials and the stop flag are globals, so they are reset before and after each test;
// a leftover serial would make a later scan a duplicate, and a leftover stop could cancel it.
class ScanSerialNumberDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_ScannedSerial.Clear();
    g_SerialScanStop = 0;
  }
  void TearDown() override {
    g_ScannedSerial.Clear();
    g_SerialScanStop = 0;
  }

  // Opens the dialog of `tester` modally; `operate` runs once it is shown. Returns
  // exec()'s result.
  int Run(CScanSerialNumberDlg& dialog, int tester, const std::function<void()>& operate) {
    dialog.m_TesterNumber = tester;
    // exec() blocks, so the operation is queued first and runs inside the dialog's own event loop.
    // Capturing by reference works because this function stays in exec() meanwhile. The closing
    // reject is queued with the dialog as context, so it is dropped if the dialog is destroyed
    // first.
    QTimer::singleShot(0, [&] {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
      operate();
      // A dialog the operation left open is closed by the test.
      if (dialog.isVisible()) QTimer::singleShot(0, &dialog, &QDialog::reject);
    });
    return dialog.exec();
  }
  // setText replaces the whole field at once, so a TAB in the code arrives as text and not as a
  // focus key. Return then ends the scan as the reader does.
  void Scan(CScanSerialNumberDlg& dialog, const QString& text) {
    dialog.SerialEdit()->setText(text);
    QTest::keyClick(dialog.SerialEdit(), Qt::Key_Return);
  }

  testsupport::ScopedMessageSink messages_;
};

TEST_F(ScanSerialNumberDlgTest, AcceptsAScannedSerialAndShowsTheTester) {
  CScanSerialNumberDlg dialog;
  QString prompt;
  bool wwnHidden = false, timer = false, focused = false;
  // The widgets are read while the dialog is open, and the scan comes last because an accepted
  // serial closes it. Tester 7 is shown with two digits, as 07.
  const int result = Run(dialog, 7, [&] {
    prompt = dialog.Prompt()->text();
    wwnHidden = dialog.SecondCodeEdit()->isHidden();
    timer = dialog.TimerRunning();
    focused = dialog.SerialEdit()->hasFocus();
    Scan(dialog, "QX12345678");
  });
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog.m_SerialNumber, "QX12345678");
  EXPECT_EQ(prompt, "Tester [ 07 ] :");
  EXPECT_TRUE(wwnHidden);
  EXPECT_TRUE(timer);
  EXPECT_TRUE(focused);
  EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(messages_->Count(), 0u);
}

// The scans are made for tester 2, so the serials in slots 3 and 4 belong to other testers.
// Lengths 0 and 21 are refused while 20 is taken. A trailing blank does not hide a duplicate, and
// the 123 of slot 4 is compared filled up with zeros to twelve characters. The accented letter is
// C3 A9 in UTF-8, and the message names the first of these bytes.
TEST_F(ScanSerialNumberDlgTest, RefusesWrongLengthsAndDuplicatesAndStaysOpen) {
  g_ScannedSerial.Set(3, "QXDUP00001");
  g_ScannedSerial.Set(9, "QXSLOT9");  // slot 9 is not compared
  g_ScannedSerial.Set(4, "123");      // the drive would report 000000000123
  const struct {
    QString text;
    std::string message;
  } refused[] = {
      {"", "SN BarCode length(0) is not correct, Please double check!!"},
      {"123456789012345678901", "SN BarCode length(21) is not correct, Please double check!!"},
      {"QXDUP00001", "SN BarCode is Duplicate , Please double check!!"},
      {"QXDUP00001 ", "SN BarCode is Duplicate , Please double check!!"},
      {"000000000123", "SN BarCode is Duplicate , Please double check!!"},
      {"QX,0001", "SN BarCode holds ',', which no serial number record can carry, Please double check!!"},
      {"QX\t0001", "SN BarCode holds TAB, which no serial number record can carry, Please double check!!"},
      {QString::fromUtf8("QX\u00e90001"),
       "SN BarCode holds 0xC3, which no serial number record can carry, Please double check!!"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.text.toStdString());
    // Emptied for each row, so that the count of one below belongs to this row alone.
    messages_->Clear();
    CScanSerialNumberDlg dialog;
    bool stillOpen = false;
    QString left;
    const int result = Run(dialog, 2, [&] {
      Scan(dialog, c.text);
      // Read before Run closes the dialog, since afterwards a refusal that stayed open would look
      // the same as one that closed it.
      stillOpen = dialog.isVisible();
      left = dialog.SerialEdit()->text();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(left.isEmpty());
    EXPECT_EQ(result, QDialog::Rejected);  // closed by the test
    EXPECT_TRUE(dialog.m_SerialNumber.isEmpty());
    // Stops the test here if no message came, as the next line indexes the first one.
    ASSERT_EQ(messages_->Count(), 1u);
    EXPECT_EQ(messages_->Shown()[0].text, c.message);
  }
  // Twenty bytes, and a serial that only slot 9 holds, are taken.
  for (const QString& text : {QString("12345678901234567890"), QString("QXSLOT9"), QString("qxdup00001")}) {
    CScanSerialNumberDlg dialog;
    // The lower-case qxdup00001 is accepted although slot 3 holds QXDUP00001: the comparison is
    // case-sensitive.
    EXPECT_EQ(Run(dialog, 2, [&] { Scan(dialog, text); }), QDialog::Accepted) << text.toStdString();
    EXPECT_EQ(dialog.m_SerialNumber, text);
  }
}

TEST_F(ScanSerialNumberDlgTest, EscAndCloseDoNothingCtrlDTakesTheDummySerial) {
  CScanSerialNumberDlg dialog;
  bool openAfterEsc = false, openAfterClose = false;
  const int result = Run(dialog, 1, [&] {
    QTest::keyClick(dialog.SerialEdit(), Qt::Key_Escape);
    openAfterEsc = dialog.isVisible();
    dialog.close();
    openAfterClose = dialog.isVisible();
    // The shortcut is sent as a key release alone, with no press before it, and that is enough for
    // the dialog to accept.
    QTest::keyRelease(dialog.SerialEdit(), Qt::Key_D, Qt::ControlModifier);
  });
  EXPECT_TRUE(openAfterEsc);
  EXPECT_TRUE(openAfterClose);
  EXPECT_EQ(result, QDialog::Accepted);
  EXPECT_EQ(dialog.m_SerialNumber, "12345678909876543210");
}

TEST_F(ScanSerialNumberDlgTest, TheSettingsPageStopCancelsTheScan) {
  CScanSerialNumberDlg dialog;
  bool closedByItself = false;
  const int result = Run(dialog, 4, [&] {
    g_SerialScanStop = 2;
    // Nothing is sent to the dialog after the flag is set; the wait keeps the event loop turning
    // so that it can notice the stop. The result is Rejected in either case, so only
    // closedByItself tells this from the reject in Run. The 120 seconds are a limit, not a delay.
    closedByItself = QTest::qWaitFor([&] { return !dialog.isVisible(); }, 120000);
  });
  EXPECT_TRUE(closedByItself);
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_TRUE(dialog.m_SerialNumber.isEmpty());
}

TEST_F(ScanSerialNumberDlgTest, ATesterNumberOutOfRangeKeepsTheResourceTexts) {
  // With 0, 49 or -1 the prompt gets no number and the timer is not started. Nothing is scanned,
  // so Run closes each dialog.
  for (int tester : {0, 49, -1}) {
    CScanSerialNumberDlg dialog;
    QString prompt;
    bool timer = true;
    Run(dialog, tester, [&] {
      prompt = dialog.Prompt()->text();
      timer = dialog.TimerRunning();
    });
    EXPECT_EQ(prompt, "Tester # :") << tester;
    EXPECT_FALSE(timer) << tester;
  }
}

TEST_F(ScanSerialNumberDlgTest, AWorkerThreadAsksThroughTheInstalledPrompt) {
  InstallScanSerialNumberPrompt();
  // The dialog opens on this (GUI) thread, in its own event loop; the reader
  // scans into it from a timer of this thread.
  bool scanned = false;
  QTimer reader;
  // The prompt creates the dialog itself, so the test has to find it among the top-level widgets.
  // The flag is set before the scan, so a further tick cannot scan a second time.
  QObject::connect(&reader, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<CScanSerialNumberDlg*>(w);
      if (dialog && dialog->isVisible() && !scanned) {
        scanned = true;
        Scan(*dialog, "QXWORKER05");
      }
    }
  });
  reader.start(10);
  SerialScanAnswer answer;
  std::atomic<bool> answered{false};
  // The answer is a plain variable: the worker fills it before setting the atomic flag, and this
  // thread reads it only after the join.
  std::thread worker([&] {
    answer = GetSerialScanPrompt()->Ask(5);
    answered = true;
  });
  // Waiting here keeps the GUI thread's events running; joining at once would block the thread on
  // which the dialog must open. A timeout does not leave the test, because destroying a thread
  // that was not joined ends the program.
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, 120000));
  worker.join();
  reader.stop();
  // Removed only after the join, when the worker can no longer be using the prompt.
  UninstallScanSerialNumberPrompt();
  EXPECT_TRUE(scanned);
  EXPECT_TRUE(answer.confirmed);
  EXPECT_EQ(answer.serial, "QXWORKER05");
}

TEST_F(ScanSerialNumberDlgTest, Screenshot) {
  CScanSerialNumberDlg dialog;
  dialog.m_TesterNumber = 12;
  uitest::SaveScreenshot(dialog, "scan_serial_number.png");
  // The serial is put in without Return, so the second picture shows it before it is checked.
  dialog.SerialEdit()->setText("QX7310A0001");
  uitest::SaveScreenshot(dialog, "scan_serial_number_typed.png");
}

}  // namespace
