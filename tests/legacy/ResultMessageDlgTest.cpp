/*
 * Runs the result dialog on a real report file and checks what its list shows, which keys close it
 * and what its folder button opens. A viewer thread watches the file and hands lines over to the
 * dialog, so the tests ask for a refresh and then wait for the expected list instead of reading it
 * at once. The station name and language come from the tool's settings file, which the tests write
 * themselves. However the dialog is closed, the tests expect the watching to stop.
 */
#include "legacy/CResultMessageDlg.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <fstream>

#include "ui/controls/UiTestSupport.h"

namespace {

using legacy::CResultMessageDlg;

// QDesktopServices calls its handler by slot name through the meta-object, so this class needs
// Q_OBJECT, a slot and the moc include at the end.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public Q_SLOTS:
  void Open(const QUrl& url) { urls.push_back(url); }
};

class ResultMessageDlg : public ::testing::Test {
 protected:
  // Replaces the whole settings file, so it can also switch the station while the dialog is open.
  void Station(const char* name) { folder_.Write(std::string("TestStation=") + name + "\r\n"); }
  void Append(const std::string& text) {
    std::ofstream out(folder_.dir().file("D_Reports/PC_7_Report.txt"), std::ios::binary | std::ios::app);
    out << text;
  }
  // Opens the dialog as the report opener does, on slot 7's report.
  void Open() {
    dlg_.SetTesterNumber(7);
    dlg_.SetFilePath(".\\D_Reports\\PC_7_Report.txt");
    dlg_.SetFolder(".\\D_Reports\\");
    dlg_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg_));
  }
  QStringList Shown() {
    QStringList lines;
    for (int i = 0; i < dlg_.List()->count(); ++i) lines << dlg_.List()->item(i)->text();
    return lines;
  }
  // Lets the viewer thread look at the file and waits for what it hands over.
  void ExpectShown(const QStringList& lines) {
    // The lines arrive from another thread, so the wait keeps events running and compares again
    // until they match or 5 seconds have passed.
    dlg_.Refresh();
    QTRY_COMPARE_WITH_TIMEOUT(Shown(), lines, 5000);
  }

  uitest::ToolFolder folder_{"TestStation=RDTResult\r\n"};
  CResultMessageDlg dlg_;
};

TEST_F(ResultMessageDlg, FollowsTheGrowingReportAndSelectsItsLastLine) {
  folder_.dir().write("D_Reports/PC_7_Report.txt", "START\r\n\r\n   Power On \r\n");
  Open();
  EXPECT_EQ(dlg_.windowTitle(), "Result :  Tester [ 7 ]");
  EXPECT_TRUE(dlg_.IsWatching());
  ExpectShown({"START", "", "   Power On"});
  // The selected row follows the newest line: row 2 of three lines here, then row 5 once six are
  // shown.
  EXPECT_EQ(dlg_.List()->currentRow(), 2);

  Append("[ Success ] Power On \r\n\r\nEND\r\n");
  ExpectShown({"START", "", "   Power On", "[ Success ] Power On", "", "END"});
  EXPECT_EQ(dlg_.List()->currentRow(), 5);

  // Rewritten shorter: shown again from its start.
  folder_.dir().write("D_Reports/PC_7_Report.txt", "START\r\n");
  ExpectShown({"START"});
  dlg_.CloseButton()->click();
  EXPECT_FALSE(dlg_.IsWatching()) << "closing stops the viewer thread";
  EXPECT_FALSE(dlg_.isVisible());
}

TEST_F(ResultMessageDlg, SpaceClosesOnlyAtTheBurnInResultStation) {
  Station("MP");
  Open();
  dlg_.CloseButton()->setFocus();
  // Space normally clicks a focused push button in Qt, so the dialog has to catch the key before
  // the button gets it.
  QTest::keyClick(dlg_.CloseButton(), Qt::Key_Space);
  QTest::keyClick(dlg_.List(), Qt::Key_Space);
  EXPECT_TRUE(dlg_.isVisible()) << "Space does nothing here, not even on a focused Close";
  EXPECT_TRUE(dlg_.IsWatching());

  // The dialog stays open over this change, so the second key press shows that the station is
  // looked up again and not remembered from opening.
  Station("CSB");  // one of the names of station 2
  QTest::keyClick(dlg_.List(), Qt::Key_Space);
  EXPECT_FALSE(dlg_.isVisible());
  EXPECT_TRUE(dlg_.ClosedBySpace());
  EXPECT_FALSE(dlg_.IsWatching());
}

TEST_F(ResultMessageDlg, EscCloses) {
  Station("MP");
  Open();
  QTest::keyClick(dlg_.List(), Qt::Key_Escape);
  EXPECT_FALSE(dlg_.isVisible());
  // Esc closes at a station where Space does not, and it must not be reported as a close by Space.
  EXPECT_FALSE(dlg_.ClosedBySpace());
  EXPECT_FALSE(dlg_.IsWatching());
}

TEST_F(ResultMessageDlg, CaptionFromTheLanguageFileAndTheFolderButton) {
  folder_.Write("TestStation=RDTResult\r\nLanguage=1\r\n");
  // Blanks around the caption are trimmed. Settings and language file are written before the
  // dialog opens.
  folder_.dir().write("Configuration/System/ENG.ini", "[Result Dialog]\r\nIDC_BUTTON_Open=  Open Report Folder  \r\n");
  folder_.dir().write("D_Reports/PC_7_Report.txt", "x\r\n");
  Open();
  EXPECT_EQ(dlg_.OpenFolderButton()->text(), "Open Report Folder");
  EXPECT_EQ(dlg_.LoadCaption(1999), "") << "no key for other controls";

  UrlCatcher catcher;
  // Catches file links in the test, so no file manager opens on the machine. The handler is
  // removed again right after the click, because the catcher lives only as long as this test.
  QDesktopServices::setUrlHandler("file", &catcher, "Open");
  dlg_.OpenFolderButton()->click();
  QDesktopServices::unsetUrlHandler("file");
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0].toLocalFile().toStdString(), folder_.dir().path() + "/D_Reports/");
  dlg_.reject();
}

}  // namespace

#include "ResultMessageDlgTest.moc"
