// The main page's slot grid as the operator sees it for each SlotNumber.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "MainPageOpen.h"
#include "ui/controls/CColorEdit.h"
#include "ui/mainpage/CErrorCodeListDlg.h"
#include "ui/mainpage/CPropertyPage_QXMP.h"
#include "ui/mainpage/CTestMessageDlg.h"

namespace {

using mainpage::CPropertyPage_QXMP;

// Checks the slot grid by opening a real page on written settings and reading back its widgets. A
// test writes the settings it needs before it builds a page, because the grid is laid out from
// them as the page opens. Visibility, geometry and font sizes are then read from the live
// controls, and dialogs go to a recording callback, so none waits for an operator.
class MainPageGridTest : public apptest::WindowFixture {
 protected:
  // Opens the page as the sheet does, at the given size.
  void Open(CPropertyPage_QXMP& page, int width = 1280, int height = 860) {
    // The helper's exposure check is a fatal assertion, but it ends only the helper: after a
    // failure there the calling test still goes on.
    apptest::OpenMainPage(page, width, height);
  }
  // Counts the slots whose button is visible and checks on the way that a slot's status box and
  // progress bar are shown or hidden with it. The checks are EXPECTs because gtest's fatal
  // assertions need a function that returns void.
  int VisibleSlots(CPropertyPage_QXMP& page) {
    int shown = 0;
    for (int s = 1; s <= mainpage::kGridSlots; ++s) {
      const bool button = page.SlotButton(s)->isVisible();
      EXPECT_EQ(page.StatusBox(s)->isVisible(), button) << s;
      EXPECT_EQ(page.ProgressBar(s)->isVisible(), button) << s;
      shown += button ? 1 : 0;
    }
    return shown;
  }
};

TEST_F(MainPageGridTest, SlotNumberChoosesTheGrid) {
  const struct {
    const char* stored;
    int shown;
    int rows;
    const char* afterwards;
  } cases[] = {{"8", 8, 1, "8"}, {"16", 16, 2, "16"}, {"24", 24, 3, "24"}, {"32", 24, 3, "24"}, {"", 8, 1, ""}};
  // 32 is more than the grid offers: the page shows 24 and the setting reads 24 afterwards.
  // Without a setting the page shows 8 and stores nothing.
  for (const auto& c : cases) {
    // An empty case leaves the key out altogether rather than writing it with an empty value.
    WriteSettings(std::string(*c.stored ? "SlotNumber=" : "") + c.stored + (*c.stored ? "\r\n" : ""));
    CPropertyPage_QXMP page;
    Open(page);
    EXPECT_EQ(VisibleSlots(page), c.shown) << c.stored;
    EXPECT_EQ(page.GridPlan().rows, c.rows) << c.stored;
    EXPECT_EQ(page.SlotCount(), c.shown) << c.stored;
    EXPECT_EQ(ToolSetting("SlotNumber"), c.afterwards) << c.stored;
    // Cells in order: slot s's button reads s and lies in row (s - 1) / 8.
    for (int s = 1; s <= c.shown; ++s) {
      EXPECT_EQ(page.SlotButton(s)->text().toStdString(), std::to_string(s));
      // Slot 9's button, for example, must start below the status box of slot 1, the cell above
      // it.
      if (s > 8) { EXPECT_GT(page.SlotButton(s)->y(), page.StatusBox(s - 8)->geometry().bottom()) << s; }
      // Slots 1, 9 and 17 begin a row, so they have no left neighbour to compare with.
      if (s % 8 != 1) { EXPECT_GT(page.SlotButton(s)->x(), page.SlotButton(s - 1)->geometry().right()) << s; }
    }
    // The grid stays inside the page.
    for (int s = 1; s <= c.shown; ++s) {
      // The box's geometry is relative to the grid widget; adding the grid's position gives page
      // coordinates.
      const QRect box = page.StatusBox(s)->geometry().translated(page.SlotGrid()->pos());
      EXPECT_TRUE(page.rect().contains(box)) << c.stored << " slot " << s;
    }
  }
}

TEST_F(MainPageGridTest, TheSlotCountChoiceRelaysTheGridAndIsStored) {
  WriteSettings("SlotNumber=8\r\n");
  CPropertyPage_QXMP page;
  Open(page);
  page.SlotNumberCombo()->setCurrentIndex(2);
  // The handler is called directly, so the test does not depend on which combo box signal reaches
  // it.
  page.OnSelchangeSlotNumber();
  EXPECT_EQ(VisibleSlots(page), 24);
  EXPECT_EQ(ToolSetting("SlotNumber"), "24");
  page.SlotNumberCombo()->setCurrentIndex(1);
  page.OnSelchangeSlotNumber();
  EXPECT_EQ(VisibleSlots(page), 16);
}

TEST_F(MainPageGridTest, ASlotButtonOpensItsResultDialogAndTheErrorListItsList) {
  CPropertyPage_QXMP page;
  Open(page);
  std::vector<std::string> opened;
  page.SetDialogRunner([&](QDialog& dialog) {
    if (auto* result = qobject_cast<mainpage::CTestMessageDlg*>(&dialog)) {
      // Empty verdict fields leave just the two slashes after the report path, which is what the
      // "_3_Report.txt //" check below looks for.
      opened.push_back("slot " + std::to_string(result->m_nSlot) + " " + result->m_strReportFile + " " +
                       result->m_strState + "/" + result->m_strErrorCode + "/" + result->m_strErrorMessage);
    } else if (qobject_cast<mainpage::CErrorCodeListDlg*>(&dialog)) {
      opened.push_back("error list");
    } else {
      opened.push_back("other");
    }
    return int(QDialog::Rejected);
  });
  // These texts are bait: any of them turning up in the recorded line would mean the dialog was
  // filled from the box.
  page.StatusBox(3)->SetStateText("Error");
  page.StatusBox(3)->SetErrorCodeText("0x401");
  page.StatusBox(3)->SetErrorMessageText("AP-key NOT Enable by Device.");
  QTest::mouseClick(page.SlotButton(3), Qt::LeftButton);
  page.OpenSlotReport(32);  // whether or not the slot is shown
  ASSERT_EQ(opened.size(), 2u);
  EXPECT_NE(opened[0].find("slot 3 "), std::string::npos) << opened[0];
  EXPECT_NE(opened[0].find("\\D_Reports\\"), std::string::npos) << opened[0];
  EXPECT_NE(opened[0].find("_3_Report.txt //"), std::string::npos)
      << opened[0] << ": no record, no verdict (the box's texts are not read back)";
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(opened[1].rfind("slot 32 ", 0), 0u) << opened[1];
  // With "Scan all ID" a slot without a tester opens nothing.
  page.ScanAllIdCheck()->setChecked(true);
  QTest::mouseClick(page.SlotButton(4), Qt::LeftButton);
  EXPECT_EQ(opened.size(), 2u);
  page.ScanAllIdCheck()->setChecked(false);
  page.OnBnClickedErrorList();
  EXPECT_EQ(opened.back(), "error list");
}

// On the burn-in result station of an eight-slot line the slot boxes' font is
// capped; the page's captions (the mode box) keep theirs.
TEST_F(MainPageGridTest, TheSlotBoxFontCapLeavesThePageCaptionsAlone) {
  const struct {
    const char* station;
    bool capped;
  } cases[] = {{"RDTResult", true}, {"MP", false}};
  for (const auto& c : cases) {
    WriteSettings(std::string("SlotNumber=8\r\nTestStation=") + c.station + "\r\n");
    CPropertyPage_QXMP page;
    Open(page);
    // Both boxes are painted and pending events handled first, so a size settled while painting is
    // the one compared.
    page.ModeBox()->repaint();
    page.StatusBox(1)->repaint();
    QCoreApplication::processEvents();
    // Both start at the settings file's size (20 by 9 without one).
    const plat::ColorEditFontSize start{20, 9}, capped{15, 6};
    EXPECT_EQ(page.ModeBox()->GetFontSize(), start) << c.station;
    EXPECT_EQ(page.StatusBox(1)->GetFontSize(), c.capped ? capped : start) << c.station;
  }
}

}  // namespace
