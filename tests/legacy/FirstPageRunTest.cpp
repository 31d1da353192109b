// The legacy slot page driven through its keys offscreen; the workers of each
// pass are scripted so that the page's run loop, counting and guards show.
// The simulator headers use the word the Qt headers take as a macro: first.
#include "sim/SimTestLine.h"
// (the Qt page after it)
#include "legacy/CFirstPropertyPage.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <thread>

#include "device/Globals.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/ThreadHandOver.h"
#include "run/RunState.h"
#include "support/RecordingMessageSink.h"
#include "support/ScopedVirtualClock.h"
#include "support/WriteFaults.h"
#include "ui/controls/CColorEdit.h"
#include "ui/controls/CImageButton.h"
#include "ui/controls/UiTestSupport.h"

namespace {

using namespace legacy;
using Codes = std::vector<std::string>;

// Posts `action` to the page's thread and waits until it has run there.
void OnPageThread(QObject* page, std::function<void()> action) {
  std::atomic<bool> ran{false};
  QMetaObject::invokeMethod(page, plat::HandOver([&] {
                              action();
                              ran = true;
                            }),
                            Qt::QueuedConnection);
  while (!ran) std::this_thread::yield();
}

void ReleaseKey(QWidget* page, int key) {
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(page, &release);
}

class FirstPageRunTest : public ::testing::Test {
 protected:
  FirstPageRunTest() {
    std::filesystem::create_directories(tool_.dir().file("drive"));
    plat::SetDriveRoot(plat::ToolDriveLetter(), tool_.dir().file("drive"));
    WriteParam("");
    g_bU2AMode = 0;
    // Slot 1 a drive that passes, slot 2 one that fails, slot 3 a tester without
    // a drive (as the scripted pass below says).
    page_.SetTesterFinder([this](std::array<int, CFirstPropertyPage::kSlots + 1>& ports) {
      for (int s = 1; s <= 3; ++s) ports[s] = line_.slot(s).DriveNumber();
      return true;
    });
    page_.SetPassRunner([this](int mode, const std::vector<PassSlot>& slotsOfPass, Codes& codes) {
      {
        std::lock_guard lock(mutex_);
        modes_.push_back(mode);
        slotCounts_.push_back(static_cast<int>(slotsOfPass.size()));
      }
      if (mode == CFirstPropertyPage::kModeFinish) {
        // The operator presses F8 again; the watchers end when the phase does.
        OnPageThread(&page_, [this] { ReleaseKey(&page_, Qt::Key_F8); });
        while (g_DetectPolling != 0) std::this_thread::yield();
        return;
      }
      if (duringPass_) duringPass_();
      // F8 and F4 while the pass runs do nothing.
      OnPageThread(&page_, [this] {
        ReleaseKey(&page_, Qt::Key_F8);
        ReleaseKey(&page_, Qt::Key_F4);
      });
      codes[0] = "0_00";
      codes[1] = "I_x01";
      codes[2] = "P_A01";
      if (stopIfFail_) g_bStopAll = 1;
    });
    page_.OnInitDialog();
  }
  ~FirstPageRunTest() override {
    g_DetectPolling = 0;
    g_bStopAll = 0;
    plat::ResetPathConfig();
    plat::InvalidateProfileCache();
  }
  void WriteParam(const std::string& debug) {
    tool_.dir().write("param.ini",
                      "[General Info]\r\nWorkingNo=WO9\r\n[Device Info]\r\nControllerType=QX7310\r\n"
                      "[Log Path]\r\nSetLogFolderPath=.\\Logs\\\r\n[RD Debug]\r\n" +
                          debug);
    plat::InvalidateProfileCache();
  }
  std::string Total(const char* key) {
    return plat::GetProfileString("Total Results", key, "", ".\\Logs\\Total_QC.log");
  }
  std::string Summary(const char* section, const char* key) {
    return plat::GetProfileString(section, key, "<none>", ".\\Logs\\_Summary.log");
  }

  uitest::ToolFolder tool_;
  testsupport::ScopedVirtualClock clock_;
  testsupport::ScopedMessageSink messages_;
  simtest::SimTestLine line_{"[line]\nslots = 3\nmode = tester\n"};
  CFirstPropertyPage page_;
  std::mutex mutex_;
  std::vector<int> modes_;
  std::vector<int> slotCounts_;
  bool stopIfFail_ = false;
  std::function<void()> duringPass_;
};

// F8 runs one QC pass over the three testers, counts the pass and the failure,
// leaves the empty tester and the 21 slots without one out, and ends with the
// finish phase on the second F8.
TEST_F(FirstPageRunTest, QcThroughF8CountsOnePassAndOneFailure) {
  ReleaseKey(&page_, Qt::Key_F8);
  EXPECT_FALSE(page_.Running());
  EXPECT_EQ(modes_, (std::vector<int>{CFirstPropertyPage::kModeQC, CFirstPropertyPage::kModeFinish}))
      << "no run nested in the running pass";
  EXPECT_EQ(slotCounts_, (std::vector<int>{3, 3}));
  EXPECT_EQ(page_.LogRoot(), ".\\Logs");
  EXPECT_EQ(Total("Total"), "2");
  EXPECT_EQ(Total("Good"), "1");
  EXPECT_EQ(Total("Bad"), "1");
  EXPECT_EQ(Summary("Results", "Pass"), "1");
  EXPECT_EQ(Summary("Results", "TotalErrorCount"), "1");
  EXPECT_EQ(Summary("ErrorList", "I_x01"), "1");
  EXPECT_EQ(Summary("ErrorList", "H_AF"), "<none>");
  EXPECT_EQ(Summary("ErrorList", "P_A01"), "<none>");
  EXPECT_EQ(page_.TotalBox()->text(), "2");
  EXPECT_EQ(page_.GoodBox()->text(), "1");
  EXPECT_EQ(page_.BadBox()->text(), "1");
  EXPECT_EQ(page_.QCButton()->text(), "QC");
  EXPECT_TRUE(page_.QCButton()->isEnabled());
  EXPECT_EQ(g_DetectPolling, 0);

  // The counts go on from the log; Clear Record sets them to 0 in the log too.
  ReleaseKey(&page_, Qt::Key_F8);
  EXPECT_EQ(Total("Total"), "4");
  page_.OnBnClickedClearRecord();
  EXPECT_EQ(Total("Total"), "0");
  EXPECT_EQ(page_.TotalBox()->text(), "0");
}

// Counts that cannot be saved: Clear Record leaves the boxes as the log holds
// them and a pass's summary names its file; each in one error message box.
TEST_F(FirstPageRunTest, CountsThatCannotBeSavedAreShown) {
  ReleaseKey(&page_, Qt::Key_F8);
  ASSERT_EQ(Total("Total"), "2");
  const size_t before = messages_->Count();
  {
    testsupport::WriteFaults faults;
    faults.Fail("Total_QC.log", ENOSPC);
    page_.OnBnClickedClearRecord();
  }
  ASSERT_EQ(messages_->Count(), before + 1);
  EXPECT_EQ(messages_->Shown()[before].text, "A_x08 Write total log file-" + plat::ToHostPath(".\\Logs\\Total_QC.log") +
                                                 " Failed, ErrorCode : 28 (No space left on device)");
  EXPECT_EQ(page_.TotalBox()->text(), "2");
  EXPECT_EQ(Total("Total"), "2");

  messages_->Clear();
  {
    testsupport::WriteFaults faults;
    faults.Fail("_Summary.log", EIO);
    ReleaseKey(&page_, Qt::Key_F8);
  }
  EXPECT_TRUE(messages_->Saw("A_x08 Write run summary file-" + plat::ToHostPath(".\\Logs\\_Summary.log") +
                             " Failed, ErrorCode : 5"));
  EXPECT_EQ(Summary("Results", "Pass"), "1") << "the pass that could not be counted left the summary as it was";
}

// StopIfFail ends a looping run after the pass in which a slot failed; a looping
// run has no finish phase.
TEST_F(FirstPageRunTest, StopIfFailEndsALoopingRunAfterThePass) {
  struct Case {
    bool stop;
    std::vector<int> modes;
  } cases[] = {
      {false, {4, 4, 4}},
      {true, {4}},
  };
  for (const Case& c : cases) {
    modes_.clear();
    stopIfFail_ = c.stop;
    WriteParam("TestLoop=3\r\n");
    ReleaseKey(&page_, Qt::Key_F8);
    EXPECT_EQ(modes_, c.modes) << c.stop;
  }
}

// True when the application has been told to exit: an event loop started now
// ends at once.
bool ExitPending() {
  QEventLoop probe;
  QTimer::singleShot(0, &probe, [&probe] { probe.exit(1); });
  return probe.exec() == -1;
}

// A quit requested while the workers run (the application's exit, or a quit
// event as a closed last window posts) does not end the wait: the page goes on
// handling events, counts the pass when its workers are done, skips the finish
// phase and only then lets the application quit.
TEST_F(FirstPageRunTest, QuitDuringAPassWaitsForTheWorkersThenQuits) {
  struct Case {
    const char* name;
    std::function<void()> quit;
  } cases[] = {
      {"exit", [] { QCoreApplication::quit(); }},
      {"quit event", [] { QCoreApplication::postEvent(QCoreApplication::instance(), new QEvent(QEvent::Quit)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    modes_.clear();
    bool pumpedAfterQuit = false;
    bool exitPendingAfterRun = false;
    duringPass_ = [&] {
      OnPageThread(&page_, c.quit);
      OnPageThread(&page_, [&] { pumpedAfterQuit = true; });
    };
    QTimer::singleShot(0, &page_, [&] {
      ReleaseKey(&page_, Qt::Key_F8);
      exitPendingAfterRun = ExitPending();
      QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    EXPECT_TRUE(pumpedAfterQuit);
    EXPECT_TRUE(exitPendingAfterRun) << "the held quit is passed on after the run";
    EXPECT_EQ(modes_, std::vector<int>{CFirstPropertyPage::kModeQC}) << "no finish phase after a quit";
    EXPECT_FALSE(page_.Running());
  }
  EXPECT_EQ(Total("Total"), "4") << "both passes counted";
}

// Reload Param asks for a file and copies it over param.ini; cancelling changes
// nothing.
TEST_F(FirstPageRunTest, ReloadParamCopiesTheChosenFile) {
  tool_.dir().write("other.ini", "[General Info]\r\nWorkingNo=WO77\r\n[Device Info]\r\nControllerType=QX7310\r\n");
  struct Case {
    bool accept;
    const char* workingOrder;
  } cases[] = {{false, "(1) Working Order : WO9"}, {true, "(1) Working Order : WO77"}};
  for (const Case& c : cases) {
    QMetaObject::Connection answer =
        QObject::connect(&page_, &CFirstPropertyPage::paramFileDialogOpening, [&](QFileDialog* dialog) {
          QMetaObject::invokeMethod(
              dialog,
              [&, dialog] {
                if (!c.accept) return dialog->reject();
                dialog->selectFile(QString::fromStdString(tool_.dir().file("other.ini")));
                static_cast<QDialog*>(dialog)->accept();
              },
              Qt::QueuedConnection);
        });
    QTest::mouseClick(page_.ReloadButton(), Qt::LeftButton);
    QObject::disconnect(answer);
    EXPECT_EQ(page_.InfoList()->item(1)->text().toStdString(), c.workingOrder) << c.accept;
    EXPECT_EQ(messages_->Saw("Load file Success !!!"), c.accept);
  }
  EXPECT_NE(tool_.dir().read("param.ini").find("WO77"), std::string::npos);
}

TEST_F(FirstPageRunTest, RunRefusedWithoutParamFileOrWithAnotherController) {
  tool_.dir().write("param.ini", "[Device Info]\r\nControllerType=RM5170\r\n");
  plat::InvalidateProfileCache();
  ReleaseKey(&page_, Qt::Key_F8);
  std::filesystem::remove(tool_.dir().file("param.ini"));
  page_.OnBnClickedPretest();
  EXPECT_TRUE(modes_.empty());
  EXPECT_TRUE(messages_->Saw("ControllerType=RM5170\r\non param.ini file NOT correctly !!!"));
  EXPECT_TRUE(messages_->Saw("Don't found param.ini file !!!"));
}

// Bad Block runs every slot with a tester, logs always and has no finish phase.
TEST_F(FirstPageRunTest, BadBlockRunsOnceWithoutFinishPhase) {
  page_.OnBnClickedBadBlock();
  EXPECT_EQ(modes_, std::vector<int>{CFirstPropertyPage::kModeBadBlock});
  EXPECT_EQ(Total("Total"), "2");
}

// The report button opens the viewer on the slot's report in the run's folder.
TEST_F(FirstPageRunTest, ReportButtonOpensTheViewerOnTheSlotReport) {
  plat::WritePrivateProfileString("PC Info", "MAC_Address", "02FC00000001", ".\\PC_MAC_Address.txt");
  QString opened;
  QObject::connect(&page_, &CFirstPropertyPage::slotReportOpening, [&](int, const QString& path, const QString&) {
    opened = path;
    QMetaObject::invokeMethod(
        &page_,
        [] {
          if (QWidget* modal = QApplication::activeModalWidget()) static_cast<QDialog*>(modal)->reject();
        },
        Qt::QueuedConnection);
  });
  QTest::mouseClick(page_.ReportButton(30), Qt::LeftButton);
  EXPECT_EQ(opened.toStdString(), ".\\Logs\\D_Reports\\02FC00000001_30_Report.txt");
}

}  // namespace
