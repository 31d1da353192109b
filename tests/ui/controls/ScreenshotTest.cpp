// Renders each control in its main states to PNG files for a person to look at
// (uitest::ScreenshotDir).
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <string>

#include "TestImages.h"
#include "UiTestSupport.h"
#include "ui/controls/CColorEdit.h"
#include "ui/controls/CImageButton.h"
#include "ui/controls/CReportListCtrl.h"

namespace {

using namespace ctl;

using uitest::SaveScreenshot;

// Builds a page of child controls per test, puts them into fixed states through their setters, and
// hands the page to uitest::SaveScreenshot, which shows it, grabs it and writes the image. The
// tests check little themselves: the helper fails on a null grab, a wrong size or fewer than three
// colours, so a control drawn in the wrong colours still passes. Controls are created with the
// page as parent, and the page on the stack deletes them. State has to be set before the save
// call, because the picture is taken inside it.
TEST(Screenshots, ColourStatusBoxes) {
  // Declared before the page so that the settings file exists when the boxes are created, and the
  // folder stays current until they are destroyed.
  uitest::ToolFolder folder("SlotNumber=16\r\n");
  QWidget page;
  page.resize(6 * 130 + 10, 150);
  // Colours have blue in the high byte and red in the low one: 0x0000FF is red and 0x00A5FF is
  // orange.
  struct State {
    ColorRef text, back;
    const char* shown;
  } states[] = {
      {0x000000, 0x00FFFF, "3*Testing"},            // running
      {0x000000, 0x00FF00, "Pass"},                 // pass
      {0x000000, 0x0000FF, "3*0x401*[F_Open]"},     // fail with a tag
      {0x000000, 0xFFFFFF, "3"},                    // idle
      {0xFFFFFF, 0xFF6400, "3*Wait...*Insert SN"},  // note
      {0x000000, 0x00A5FF, "Pass"},                 // pass, second form
  };
  // Six boxes of 125 at a step of 130 run from x = 5 to 780, which leaves a margin inside the page
  // width of 790.
  int x = 5;
  for (const auto& s : states) {
    auto* box = new CColorEdit(&page);
    box->setGeometry(x, 5, 125, 140);
    box->setEnabled(false);
    box->SetTextSize(20, 10);
    box->SetStatusColors(s.text, s.back);
    box->SetWindowText(s.shown);
    x += 130;
  }
  SaveScreenshot(page, "colour-status-boxes.png");
}

TEST(Screenshots, ReportList) {
  QWidget page;
  page.resize(460, 230);
  auto* list = new CReportListCtrl(&page);
  list->CreateReport(&page, 1509);
  list->SetColumnHeader("Drive,90;Block,70,2;Bad,60,2;Rate,70,1;Time,110");
  list->SetGridLines(true);
  const char* rows[][5] = {{"Slot 1", "1A0", "3", "0.15%", "12:30"},
                           {"Slot 2", "9", "0", "0%", "09:15"},
                           {"---", "---", "---", "---", "---"},
                           {"Slot 3", "FF", "12", "1.5%", "23:59"},
                           {"Slot 4", "10", "1", "0.05%", "00:01"}};
  // Inserting at the current item count appends, so the rows go in at 0 to 4 in the order of the
  // table.
  for (const auto& r : rows) list->InsertRowTexts(list->GetItemCount(), r[0], {r[1], r[2], r[3], r[4]});
  list->SetSeparatorText("---");
  // The colour and check calls below address rows by their position after this sort, so moving
  // them above it could mark other rows.
  list->SortColumn(1, true);
  list->SetCellBkColor(2, -1, 0xC0C0C0);  // the separator row
  list->SetCellTextColor(0, 2, 0x0000FF);
  list->SetCellBkColor(4, 3, 0x00FFFF);
  list->SetRowCheck(1, true);
  list->SetEditable(true);
  SaveScreenshot(page, "report-list.png");
  // The first picture has editing allowed but no editor open; this one has the editor open.
  // BeginEdit must come before GetEditControl is used, and the new text is typed into the editor
  // without being committed.
  list->BeginEdit(3, 4);
  list->GetEditControl()->setText("10:45");
  SaveScreenshot(page, "report-list-editing.png");
}

TEST(Screenshots, ImageButtons) {
  QWidget page;
  page.resize(4 * 130 + 10, 2 * 60 + 10);
  // Fills a grid of four columns, left to right and then down: i = 5 is column 1 of row 1, at x =
  // 135, y = 65.
  auto place = [&](int i, CImageButton* b) { b->setGeometry(5 + (i % 4) * 130, 5 + (i / 4) * 60, 120, 50); };

  auto* normal = new CImageButton(&page);
  normal->setText("Scan");
  normal->SetIconHandles(uitest::TickIcon(24), CImageButton::kOutGrey);
  place(0, normal);

  auto* hovered = new CImageButton(&page);
  hovered->setText("Start");
  hovered->SetIconHandles(uitest::TickIcon(24), CImageButton::kOutGrey);
  place(1, hovered);

  auto* def = new CImageButton(&page, 1);
  def->SetFlatStyle(false);
  def->setText("Default");
  place(2, def);

  auto* checked = new CImageButton(&page, 0x03);
  checked->setText("Loop");
  checked->SetIconHandles(uitest::TickIcon(24), QImage());
  checked->SetCheckState(true);
  place(3, checked);

  auto* above = new CImageButton(&page);
  above->setText("Above");
  above->SetIconHandles(uitest::TickIcon(), QImage());
  above->SetImageAlign(kImageAbove);
  place(4, above);

  auto* right = new CImageButton(&page);
  right->setText("Right");
  // The key colour must equal the magenta that KeyedBitmap fills its background with; otherwise
  // the background would be drawn as part of the picture.
  right->SetBitmapHandles(uitest::KeyedBitmap(), MakeColorRef(255, 0, 255), CImageButton::kOutDim);
  right->SetImageAlign(kImageRight);
  place(5, right);

  auto* disabled = new CImageButton(&page);
  disabled->setText("Disabled");
  disabled->SetBitmapHandles(uitest::KeyedBitmap(), MakeColorRef(255, 0, 255), QImage(), 0);
  disabled->setEnabled(false);
  place(6, disabled);

  auto* coloured = new CImageButton(&page);
  coloured->setText("00:00:00");
  // The out and focus states get the same pair of colours, so keyboard focus does not change this
  // button's colours.
  coloured->SetStateColor(kColorBackOut, MakeColorRef(0, 0, 0));
  coloured->SetStateColor(kColorForeOut, MakeColorRef(0, 255, 0));
  coloured->SetStateColor(kColorBackFocus, MakeColorRef(0, 0, 0));
  coloured->SetStateColor(kColorForeFocus, MakeColorRef(0, 255, 0));
  place(7, coloured);

  // SaveScreenshot shows the page too, but the hover has to be set up on an exposed window first.
  // Focus goes to the page itself, so that no button holds it in the picture.
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  page.setFocus();
  // The point is in the button's own coordinates, the centre of its 120 x 50 area. The assertion
  // after it stops the test before a picture without the hover state is saved.
  QTest::mouseMove(hovered, QPoint(60, 25));
  ASSERT_TRUE(hovered->IsHovered());
  SaveScreenshot(page, "image-buttons.png");
}

}  // namespace
