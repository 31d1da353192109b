/*
 * Drives a real combo box with tickable items through its calls, the mouse and the keyboard, and
 * checks ticks, signals and painting. The fixture puts the box on a page window with five items;
 * the tests that click or paint call Show() first, since item positions, focus and popups need an
 * exposed window. Signal spies tell changes made by the user, which are announced, from SetCheck
 * calls, which are silent.
 */
#include "legacy/CCheckListComboBox.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

#include "ui/controls/UiTestSupport.h"

namespace {

using legacy::CCheckListComboBox;

class CheckListCombo : public ::testing::Test {
 protected:
  CheckListCombo() {
    page_.resize(300, 300);
    // page_ is the Qt parent and deletes the box, so the fixture keeps a plain pointer and never
    // frees it.
    combo_ = new CCheckListComboBox(&page_);
    combo_->Create(QRect(20, 20, 200, 26), &page_, 1519);
    combo_->addItems({"Erase", "Scan", "Format", "Capacity", "SMART"});
  }
  void Show() {
    page_.show();
    // A failed ASSERT returns from this helper only; the calling test would carry on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page_));
    QApplication::setActiveWindow(&page_);
  }
  std::vector<bool> Checks() const {
    std::vector<bool> checks;
    for (int i = 0; i < combo_->count(); ++i) checks.push_back(combo_->GetCheck(i));
    return checks;
  }
  QPoint ItemPoint(int row, bool onSquare) const {
    // visualRect gives viewport coordinates, so the resulting point must be clicked on the view's
    // viewport. Half a box width hits the square; 20 pixels past it hits the text.
    const QRect r = combo_->view()->visualRect(combo_->model()->index(row, 0));
    return QPoint(onSquare ? r.left() + combo_->CheckBoxWidth() / 2 : r.left() + combo_->CheckBoxWidth() + 20,
                  r.center().y());
  }
  // Sends the press without a release; `repeat` sets the auto-repeat flag that a held key
  // produces.
  static void Space(QWidget* target, bool repeat) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", repeat);
    QApplication::sendEvent(target, &press);
  }

  QWidget page_;
  CCheckListComboBox* combo_;
};

TEST_F(CheckListCombo, StatesFollowTheirItems) {
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false, false, false, false})) << "new items are unticked";
  combo_->SetCheck(1, true);
  combo_->SetCheck(3, true);
  combo_->SetCheck(4, true);
  // Ticks sit on rows 1, 3 and 4; without row 2 the last two move up to rows 2 and 3.
  combo_->removeItem(2);
  EXPECT_EQ(Checks(), (std::vector<bool>{false, true, true, true}));
  EXPECT_EQ(combo_->itemText(2), "Capacity");
  combo_->insertItem(1, "DRAM");
  EXPECT_EQ(Checks(), (std::vector<bool>{false, false, true, true, true}));
  combo_->SetCheckAll(false);
  // Row 0 is ticked before the clear so that a tick left behind would show on "Again".
  combo_->SetCheck(0, true);
  combo_->clear();
  combo_->addItem("Again");
  EXPECT_EQ(Checks(), (std::vector<bool>{false}));
}

TEST_F(CheckListCombo, SetCheckReturnsThePreviousStateAndTellsNoOne) {
  QSignalSpy changed(combo_, &CCheckListComboBox::CheckChanged);
  EXPECT_FALSE(combo_->SetCheck(2, true));
  EXPECT_TRUE(combo_->SetCheck(2, true)) << "the same state: returned as it is";
  EXPECT_TRUE(combo_->SetCheck(2, false));
  EXPECT_FALSE(combo_->GetCheck(2));
  // Row 7 lies past the five items; the answer is the same false as for an unticked item.
  EXPECT_FALSE(combo_->SetCheck(7, true)) << "no such item";
  EXPECT_EQ(changed.count(), 0);
}

TEST_F(CheckListCombo, ClosedControlTicksWithTheSquareAndSpace) {
  Show();
  combo_->setCurrentIndex(1);
  QSignalSpy changed(combo_, &CCheckListComboBox::CheckChanged);
  const QRect square = combo_->ClosedCheckBoxRect();
  QTest::mouseClick(combo_, Qt::LeftButton, {}, QPoint(square.right() - 2, combo_->height() / 2));
  EXPECT_TRUE(combo_->GetCheck(1));
  EXPECT_FALSE(combo_->IsListShown());
  EXPECT_TRUE(combo_->hasFocus());
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toInt(), 1);

  Space(combo_, false);
  Space(combo_, true);
  Space(combo_, true);
  EXPECT_FALSE(combo_->GetCheck(1)) << "a held Space toggles once";
  EXPECT_FALSE(combo_->IsListShown()) << "Space never opens the list";
  // Three toggles would also leave the item unticked, so the count decides: one signal from the
  // click and one from the first Space make 2.
  EXPECT_EQ(changed.count(), 2);

  QTest::mouseClick(combo_, Qt::LeftButton, {}, QPoint(150, combo_->height() / 2));
  EXPECT_TRUE(combo_->IsListShown()) << "elsewhere the list drops down";
  combo_->hidePopup();
}

TEST_F(CheckListCombo, TickingInTheOpenListKeepsItOpen) {
  Show();
  combo_->showPopup();
  ASSERT_TRUE(combo_->view()->isVisible());
  QSignalSpy changed(combo_, &CCheckListComboBox::CheckChanged);
  QSignalSpy selChange(combo_, &CCheckListComboBox::ListSelChange);
  QWidget* viewport = combo_->view()->viewport();

  QTest::mouseClick(viewport, Qt::LeftButton, {}, ItemPoint(2, true));
  EXPECT_TRUE(combo_->GetCheck(2));
  EXPECT_TRUE(combo_->view()->isVisible()) << "the list stays open";
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(selChange.count(), 1);
  EXPECT_EQ(selChange[0][0].toInt(), 2);

  // Space on the list's current item; held, it toggles once.
  Space(combo_->view(), false);
  // Item 2 was ticked by the click and unticked by the first press; a toggle on this repeat would
  // tick it again.
  Space(combo_->view(), true);
  EXPECT_FALSE(combo_->GetCheck(2));
  EXPECT_TRUE(combo_->view()->isVisible());

  // A click on an item's text closes the list with that item chosen.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, ItemPoint(3, false));
  // Waits with the event loop running, as the popup need not be hidden yet when the click returns.
  QTRY_VERIFY(!combo_->view()->isVisible());
  EXPECT_EQ(combo_->currentIndex(), 3);
  EXPECT_FALSE(combo_->GetCheck(3));
  EXPECT_FALSE(combo_->IsListShown());
}

TEST_F(CheckListCombo, DisabledControlDrawsGreyOnButtonFace) {
  QPalette pal = combo_->palette();
  pal.setColor(QPalette::Button, QColor(200, 190, 180));
  pal.setColor(QPalette::Base, QColor(255, 255, 255));
  combo_->setPalette(pal);
  combo_->setCurrentIndex(0);
  Show();
  page_.setFocus();
  // Samples a point clear of the square and near the top edge: at a height of 26, y is 13 and the
  // row is 3 + 13 / 4 = 6.
  const int x = combo_->ClosedCheckBoxRect().right() + 30, y = combo_->height() / 2;
  EXPECT_EQ(uitest::Paint(*combo_).pixelColor(x, 3 + y / 4).rgb(), QColor(255, 255, 255).rgb());
  combo_->setEnabled(false);
  EXPECT_EQ(uitest::Paint(*combo_).pixelColor(x, 3 + y / 4).rgb(), QColor(200, 190, 180).rgb());
}

}  // namespace
