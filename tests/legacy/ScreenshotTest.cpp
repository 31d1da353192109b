// Renders the legacy pages and controls to PNG files for a person to look at
// (uitest::ScreenshotDir).
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <fstream>

#include "legacy/CCheckListComboBox.h"
#include "legacy/CFirstPropertyPage.h"
#include "legacy/CHoverBitmapButton.h"
#include "legacy/CResultMessageDlg.h"
#include "legacy/CSecondPropertyPage.h"
#include "legacy/CShapedBitmapButton.h"
#include "sim/FirmwareImageBuilder.h"
#include "support/RecordingMessageSink.h"
#include "ui/controls/CColorEdit.h"
#include "ui/controls/ControlResources.h"
#include "ui/controls/UiTestSupport.h"

namespace {

using uitest::SaveScreenshot;
using namespace legacy;

// A face with a light top and a darker bottom.
QImage Face(QColor top, QColor bottom, int w = 110, int h = 44) {
  // The colours run from top to bottom over the full height, so swapping the two arguments gives
  // the same face upside down, which reads as a pushed-in button.
  QImage image(w, h, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, top);
  g.setColorAt(1, bottom);
  p.fillRect(image.rect(), g);
  return image;
}

// A rounded mask: black inside, white outside.
QImage RoundMask(int w = 110, int h = 44) {
  QImage mask(w, h, QImage::Format_RGB32);
  mask.fill(Qt::white);
  QPainter p(&mask);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::black);
  // The corner radius is half the height, 22 for 44, so the short sides become half circles.
  p.drawRoundedRect(QRect(0, 0, w, h), h / 2, h / 2);
  return mask;
}

TEST(LegacyScreenshots, SummaryPage) {
  // The folder and the files below come before the page, because nothing here tells the page to
  // load them later.
  uitest::ToolFolder folder("TestStation=MP\r\n");
  testsupport::ScopedMessageSink messages;
  folder.dir().write("param.ini",
                     "[General Info]\r\nWorkingNo=WO2405\r\n[Log Path]\r\nSetLogFolderPath=.\\run\r\n"
                     "[Device Info]\r\nControllerType=QX7310\r\nISP_MPBINCode=.\\QX7310_MP.bin\r\n");
  // The numbers fit together, so the picture is believable: 187 passes and 13 errors make 200
  // cards, and the four codes add up to 2 + 6 + 1 + 4 = 13. ErrorCode=count is the heading entry
  // that the log set-up writes, not an error.
  folder.dir().write("run/_Summary.log",
                     "[Time]\r\nStart Time=2024-03-02 08:00:00\r\nEnd Time=2024-03-02 10:05:03\r\n"
                     "[Results]\r\nPass=187\r\nTotalErrorCount=13\r\n"
                     "[ErrorList]\r\nErrorCode=count\r\nI_x01=2\r\nF_E04=6\r\nS_C06=1\r\nT_x05=4\r\n");
  sim::FirmwareImageSpec spec;
  spec.buildTime = {0x20, 0x18, 0x05, 0x17, 0x10, 0x30, 0x45};
  const std::vector<uint8_t> image = sim::BuildSingleImageFile(spec);
  // The image goes under the name that ISP_MPBINCode gives in the parameter file.
  folder.dir().write("QX7310_MP.bin", std::string(image.begin(), image.end()));
  CSecondPropertyPage page;
  SaveScreenshot(page, "legacy-summary-page.png");
  // The page should find all it needs in the files above; a message here means that the picture
  // shows a page with something wrong.
  EXPECT_EQ(messages->Count(), 0u);
}

TEST(LegacyScreenshots, Buttons) {
  // Bitmap ids belong to the whole process, so the table is emptied before this test fills in its
  // own.
  ctl::ClearControlResources();
  ctl::RegisterBitmapResource(1, Face(QColor(120, 170, 230), QColor(30, 80, 160)));
  // Bitmap 2 is bitmap 1 with its colours swapped, used below as the pressed face.
  ctl::RegisterBitmapResource(2, Face(QColor(30, 80, 160), QColor(120, 170, 230)));
  ctl::RegisterBitmapResource(3, Face(QColor(150, 210, 255), QColor(60, 120, 200)));
  ctl::RegisterBitmapResource(4, Face(QColor(200, 200, 200), QColor(150, 150, 150)));
  ctl::RegisterBitmapResource(5, RoundMask());

  QWidget page;
  // Four columns of 130 pixels and three rows of 70, plus a margin, make a page of 540 by 230.
  page.resize(4 * 130 + 20, 3 * 70 + 20);
  // Labels sit at the top of their row, at y 10, 80 and 150, and the controls follow 20 pixels
  // below.
  auto label = [&](const char* text, int row) {
    auto* l = new QLabel(text, &page);
    l->setGeometry(10, 10 + row * 70, 4 * 130, 16);
  };
  label("Shaped bitmap buttons: normal, hovered, checked check box, disabled", 0);
  label("Hover bitmap buttons: normal, hovered, pressed, disabled", 1);
  label("Check-list combo box", 2);

  using B = CShapedBitmapButton;
  // Only the third button is a check box, because its picture needs a checked state that lasts
  // without the mouse.
  const uint32_t styles[] = {0, 0, B::kStyleAutoCheckBox, 0};
  const char* captions[] = {"Detect", "Detect", "Loop", "Detect"};
  std::vector<B*> shaped;
  for (int i = 0; i < 4; ++i) {
    auto* b = new B(&page, styles[i]);
    // Only a position is set here, while the hover buttons below are also given a size, 110 by 36.
    b->move(10 + i * 130, 30);
    b->SetBitmaps(1, 2, 3, 4, 0, 5, 0x8000, 0, 0);
    b->SetCaptionColor(ctl::MakeColorRef(255, 255, 255));
    b->setText(captions[i]);
    shaped.push_back(b);
  }
  shaped[2]->SetCheck(true);
  shaped[3]->setEnabled(false);

  std::vector<CHoverBitmapButton*> hover;
  const char* hoverCaptions[] = {"Start", "Start", "Start", "Start"};
  for (int i = 0; i < 4; ++i) {
    auto* b = new CHoverBitmapButton(&page);
    b->setGeometry(10 + i * 130, 100, 110, 36);
    // The arguments are the normal, hovered and pressed bitmaps, so the bright face 3 is for
    // hovering and the reversed face 2 for pressing.
    b->SetBitmaps(1, 3, 2);
    b->setText(hoverCaptions[i]);
    hover.push_back(b);
  }
  hover[3]->setEnabled(false);
  // Sets the pressed look without a mouse press, which leaves the cursor free for the hovered
  // buttons.
  hover[2]->setDown(true);

  auto* combo = new CCheckListComboBox(&page);
  combo->Create(QRect(10, 170, 240, 26), &page, 1519);
  combo->addItems({"Erase all blocks", "Scan bad blocks", "Write serial number", "Check capacity"});
  // The first and third items are ticked, so both the closed field and the open list have a mix to
  // show.
  combo->SetCheck(0, true);
  combo->SetCheck(2, true);
  auto* disabledCombo = new CCheckListComboBox(&page);
  disabledCombo->Create(QRect(270, 170, 240, 26), &page, 1520);
  // The text is wider than the 240-pixel field on purpose, to show how the control copes with it.
  disabledCombo->addItems({"A very long item text that does not fit in the field"});
  disabledCombo->SetCheck(0, true);
  disabledCombo->setEnabled(false);

  page.show();
  // Hovering comes from mouse moves sent to a visible window, so the moves below have to wait
  // until the page is on screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  QTest::mouseMove(shaped[1], QPoint(50, 20));
  QTest::mouseMove(hover[1], QPoint(50, 18));
  SaveScreenshot(page, "legacy-buttons.png");

  // The open list with two items ticked.
  combo->showPopup();
  // Lets the list lay itself out and paint before it is captured.
  QCoreApplication::processEvents();
  // The open list is a window of its own and would not appear in a picture of the page, so its
  // window is saved separately.
  QWidget* popup = combo->view()->window();
  SaveScreenshot(*popup, "legacy-check-list-open.png");
  combo->hidePopup();
  ctl::ClearControlResources();
}

TEST(LegacyScreenshots, LogViewer) {
  uitest::ToolFolder folder("TestStation=RDTResult\r\nLanguage=1\r\n");
  folder.dir().write("Configuration/System/ENG.ini", "[Result Dialog]\r\nIDC_BUTTON_Open=Open the File folder\r\n");
  std::string report = "START\r\n";
  // 30 steps with two lines each, plus START, make the 61 lines that the wait below looks for.
  for (int i = 1; i <= 30; ++i)
    report += "   Step " + std::to_string(i) + " \r\n[ Success ] Step " + std::to_string(i) + " \r\n";
  folder.dir().write("D_Reports/MAC_3_Report.txt", report);
  CResultMessageDlg dlg;
  dlg.SetTesterNumber(3);
  dlg.SetFilePath(".\\D_Reports\\MAC_3_Report.txt");
  dlg.SetFolder(".\\D_Reports\\");
  dlg.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
  dlg.Refresh();
  // The lines come from the viewer thread, so the picture is taken only once the list is full.
  QTRY_COMPARE_WITH_TIMEOUT(dlg.List()->count(), 61, 5000);
  SaveScreenshot(dlg, "legacy-log-viewer.png");
  // Closes the dialog, and with it the watching of the report, while the folder still exists.
  dlg.reject();
}

}  // namespace

namespace {

TEST(LegacyScreenshots, SlotPageWith24Slots) {
  uitest::ToolFolder folder("TestStation=QC\r\n");
  folder.dir().write("param.ini",
                     "[General Info]\r\nWorkingNo=WO9\r\nModelName=SATA SSD\r\nSlotNumber=24\r\n"
                     "[Device Info]\r\nControllerType=QX7310\r\nISP_MPBINCode=.\\FW\\MP.bin\r\n"
                     "[Flash Info]\r\nFlh_Capacity=1024\r\nFlh_Type=TLC_16K\r\nFlh_MakeCode=Toshiba\r\n"
                     "[Log Path]\r\nSetLogFolderPath=.\\Logs\r\n");
  // An empty profile beside param.ini, which profile listing accepts by its name alone.
  folder.dir().write("Line2.ini", "");
  // The files were written directly, so values cached by an earlier test must not reach the page.
  plat::InvalidateProfileCache();
  testsupport::ScopedMessageSink messages;
  legacy::CFirstPropertyPage page;
  // No property sheet hosts the page here, so the test makes the two calls itself, with the set-up
  // before the activation.
  page.OnInitDialog();
  page.OnSetActive();
  // Slots 1 and 2 get a pass and an error code by hand, as no run takes place, so the picture
  // shows both results beside slots left as the page set them up.
  page.StatusBox(1)->Model()->SetStatusColors(0x000000, 0x008000);
  page.StatusBox(1)->Model()->SetText("Pass");
  page.StatusBox(2)->Model()->SetStatusColors(0x000000, 0x6464FF);
  page.StatusBox(2)->Model()->SetText("I_x01");
  SaveScreenshot(page, "legacy_slot_page.png");
}

}  // namespace
