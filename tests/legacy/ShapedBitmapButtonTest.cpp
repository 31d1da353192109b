/*
 * Sends Qt input events to CShapedBitmapButton and checks its shape, its check state and the
 * pixels it paints. The fixture registers a bitmap of one flat colour for each button state, so a
 * single sampled pixel tells which state was drawn. A test makes a button on the fixture's page,
 * names its bitmaps by id, shows the page and then sends events. The bitmaps are registered
 * outside the fixture object, so it clears them both before and after a test.
 */
#include "legacy/CShapedBitmapButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "ui/controls/ControlResources.h"
#include "ui/controls/UiTestSupport.h"

namespace {

using legacy::CShapedBitmapButton;

constexpr QRgb kRed = qRgb(200, 0, 0), kGreen = qRgb(0, 200, 0), kBlue = qRgb(0, 0, 200), kGrey = qRgb(90, 90, 90),
               kYellow = qRgb(220, 220, 0);

QImage Filled(QRgb color, int w = 40, int h = 20) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// A mask: black on the left half, white on the right.
QImage HalfMask(int w = 40, int h = 20) {
  QImage mask = Filled(qRgb(255, 255, 255), w, h);
  // The painter is a temporary and ends with this statement, so it has let go of the image when
  // the mask is returned. At the default width w / 2 is 20: columns 0 to 19 turn black.
  QPainter(&mask).fillRect(0, 0, w / 2, h, Qt::black);
  return mask;
}

// The ids start at 10, which keeps them apart from the 0 that tests pass to SetBitmaps for a
// bitmap left out.
enum Ids { kNormal = 10, kPressed, kHover, kDisabled, kFocus, kMask, kWhiteMask };

class ShapedButton : public ::testing::Test {
 protected:
  ShapedButton() {
    ctl::ClearControlResources();
    ctl::RegisterBitmapResource(kNormal, Filled(kRed));
    ctl::RegisterBitmapResource(kPressed, Filled(kBlue));
    ctl::RegisterBitmapResource(kHover, Filled(kGreen));
    ctl::RegisterBitmapResource(kDisabled, Filled(kGrey));
    ctl::RegisterBitmapResource(kFocus, Filled(kYellow));
    ctl::RegisterBitmapResource(kMask, HalfMask());
    ctl::RegisterBitmapResource(kWhiteMask, Filled(qRgb(255, 255, 255)));
    page_.resize(300, 200);
  }
  ~ShapedButton() override { ctl::ClearControlResources(); }

  CShapedBitmapButton* Make(uint32_t style = 0, QRect where = QRect(10, 10, 40, 20)) {
    // The page is the parent and deletes the button with itself, so tests hold plain pointers and
    // free nothing.
    auto* b = new CShapedBitmapButton(&page_, style);
    b->setGeometry(where);
    return b;
  }
  void Show() {
    page_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page_));
  }
  // Samples a quarter of the way across at half height, (10, 10) on a 40 by 20 button. That point
  // also lies in the black half of HalfMask.
  static QRgb Centre(CShapedBitmapButton* b) { return uitest::Paint(*b).pixel(b->width() / 4, b->height() / 2); }

  QWidget page_;
};

TEST_F(ShapedButton, SetBitmapsArgumentsAndResults) {
  CShapedBitmapButton* b = Make();
  EXPECT_EQ(b->SetBitmaps(kNormal, 0, 0, 0, 0, 0, 1, 0, 4), 4) << "without a mask: the margin";
  // With 0x8000 added, the margin of 4 accepted above comes back as 0.
  EXPECT_EQ(b->SetBitmaps(kNormal, 0, 0, 0, 0, 0, 1, 0, 0x8004), 0);
  EXPECT_EQ(b->SetBitmaps(kNormal, 0, 0, 0, 0, kMask, 1, 0, 0), 1) << "with a mask: the mode";
  EXPECT_EQ(b->SetBitmaps(kNormal, 0, 0, 0, 0, kMask, 5, 0, 0), 2);
  EXPECT_EQ(b->ImageMode(), legacy::kImageTile);
  // A size other than the 40 by 20 of the bitmaps, so the size checked below has to come from the
  // next SetBitmaps call.
  b->resize(100, 60);
  EXPECT_EQ(b->SetBitmaps(kNormal, 0, 0, 0, 0, kMask, 0x8000, 0, 0), 1) << "natural size: sized to the mask";
  EXPECT_EQ(b->size(), QSize(40, 20));
  EXPECT_EQ(b->ImageMode(), legacy::kImageNatural);
}

TEST_F(ShapedButton, AllWhiteMaskLeavesNothingToSeeOrClick) {
  CShapedBitmapButton* b = Make();
  b->SetBitmaps(kNormal, 0, 0, 0, 0, kWhiteMask, 1, 0, 0);
  Show();
  EXPECT_TRUE(b->HasShape());
  // A shape that is set but empty must stay distinct from no shape at all, which would leave the
  // whole rectangle clickable.
  EXPECT_TRUE(b->Shape().isEmpty());
  QSignalSpy clicked(b, &QAbstractButton::clicked);
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(clicked.count(), 0);
  EXPECT_FALSE(b->mask().intersects(b->rect())) << "no part of the button shows";
}

TEST_F(ShapedButton, MaskShapesTheButtonTheDrawingAndTheHits) {
  CShapedBitmapButton* b = Make();
  b->SetBitmaps(kNormal, 0, 0, 0, 0, kMask, 1, 0, 0);
  Show();
  EXPECT_EQ(b->Shape(), QRegion(0, 0, 20, 20));
  QSignalSpy clicked(b, &QAbstractButton::clicked);
  // QTest delivers the click straight to the widget, so refusing x = 30 is up to the button's own
  // hit test, not to the window system's clipping. Black covers x from 0 to 19.
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(30, 10));
  EXPECT_EQ(clicked.count(), 0) << "outside the shape";
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(5, 10));
  EXPECT_EQ(clicked.count(), 1);

  QImage canvas = Filled(qRgb(1, 2, 3));
  {
    QPainter p(&canvas);
    // Empty render flags leave out the widget background, which the default flags would paint. The
    // canvas colour matches none of the bitmaps.
    b->render(&p, QPoint(), QRegion(), QWidget::RenderFlags());
  }
  EXPECT_EQ(canvas.pixel(5, 10), kRed);
  EXPECT_NE(canvas.pixel(35, 10), kRed) << "the bitmap is drawn through the mask";
}

TEST_F(ShapedButton, RadioGroupUnchecksTheOthersThroughPostedEvents) {
  using B = CShapedBitmapButton;
  // The group style opens a group and the buttons made after it without that style join it: a, b
  // and c form one group, d starts the next.
  B* a = Make(B::kStyleAutoRadio | B::kStyleGroup, QRect(10, 10, 40, 20));
  B* b = Make(B::kStyleAutoRadio, QRect(60, 10, 40, 20));
  B* c = Make(B::kStyleAutoRadio, QRect(110, 10, 40, 20));
  B* d = Make(B::kStyleAutoRadio | B::kStyleGroup, QRect(10, 50, 40, 20));  // the next group
  Show();
  a->SetCheck(true);
  d->SetCheck(true);
  // Delivers what the first two checks posted, so a later change of a comes from checking b.
  QCoreApplication::processEvents();
  b->SetCheck(true);
  EXPECT_TRUE(a->GetCheck()) << "not at once";
  QCoreApplication::processEvents();
  EXPECT_FALSE(a->GetCheck());
  EXPECT_TRUE(b->GetCheck());
  EXPECT_TRUE(d->GetCheck()) << "another group";

  QSignalSpy clicked(c, &QAbstractButton::clicked);
  QTest::mouseClick(c, Qt::LeftButton);
  QCoreApplication::processEvents();
  EXPECT_TRUE(c->GetCheck());
  EXPECT_FALSE(b->GetCheck());
  EXPECT_EQ(clicked.count(), 1);
  QTest::mouseClick(c, Qt::LeftButton);
  EXPECT_TRUE(c->GetCheck()) << "a radio button stays set";
}

TEST_F(ShapedButton, CheckBoxTogglesAndPushButtonNeverChecks) {
  using B = CShapedBitmapButton;
  B* box = Make(B::kStyleAutoCheckBox);
  B* push = Make(0, QRect(10, 50, 40, 20));
  box->SetBitmaps(kNormal, kPressed, 0, 0, 0, 0, 1, 0, 0);
  Show();
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(box->GetCheck());
  EXPECT_EQ(Centre(box), kBlue) << "checked shows the pressed bitmap";
  box->setFocus();
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_FALSE(box->GetCheck());
  // The last argument marks the key press as an auto-repeat, as a held Space bar produces.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
  QApplication::sendEvent(box, &repeat);
  EXPECT_FALSE(box->GetCheck()) << "a repeat does not toggle";

  push->setFocus();
  QSignalSpy clicked(push, &QAbstractButton::clicked);
  QTest::keyClick(push, Qt::Key_Space);
  QTest::mouseClick(push, Qt::LeftButton);
  push->SetCheck(true);
  EXPECT_FALSE(push->GetCheck());
  EXPECT_EQ(clicked.count(), 2) << "Space and the click still click";
}

TEST_F(ShapedButton, DraggingOutShowsItReleasedAndBackPressed) {
  CShapedBitmapButton* b = Make();
  b->SetBitmaps(kNormal, kPressed, kHover, 0, 0, 0, 1, 0, 0);
  Show();
  QSignalSpy clicked(b, &QAbstractButton::clicked);
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(Centre(b), kBlue);
  // No button changes in a move, but the left one is reported as held, which makes it a drag. x =
  // 80 is beyond the button's width of 40.
  QMouseEvent out(QEvent::MouseMove, QPointF(80, 10), b->mapToGlobal(QPointF(80, 10)), Qt::NoButton, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(b, &out);
  EXPECT_FALSE(b->isDown());
  EXPECT_EQ(Centre(b), kRed) << "no hover while the button is held";
  QMouseEvent back(QEvent::MouseMove, QPointF(10, 10), b->mapToGlobal(QPointF(10, 10)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(b, &back);
  EXPECT_TRUE(b->isDown());
  EXPECT_EQ(Centre(b), kBlue);
  // The button was down again after the second move, so it is the release position that prevents
  // the click.
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(80, 10));
  EXPECT_EQ(clicked.count(), 0);
}

TEST_F(ShapedButton, StateBitmaps) {
  CShapedBitmapButton* b = Make();
  CShapedBitmapButton* other = Make(0, QRect(10, 50, 40, 20));
  b->SetBitmaps(kNormal, kPressed, kHover, 0, kFocus, 0, 1, 0, 0);
  Show();
  // Takes the focus away from b, whose focus bitmap would otherwise hide the normal and hover
  // ones.
  other->setFocus();
  EXPECT_EQ(Centre(b), kRed);
  QTest::mouseMove(b, QPoint(10, 10));
  EXPECT_TRUE(b->IsHovering());
  EXPECT_EQ(Centre(b), kGreen);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(b, &leave);
  EXPECT_FALSE(b->IsHovering());
  b->setFocus();
  EXPECT_EQ(Centre(b), kYellow);
  other->setFocus();
  b->setEnabled(false);
  EXPECT_EQ(Centre(b), kRed) << "the disabled bitmap falls back to the normal one";
  b->setEnabled(true);
  b->SetBitmaps(kNormal, kPressed, kHover, kDisabled, kFocus, 0, 1, 0, 0);
  b->setEnabled(false);
  EXPECT_EQ(Centre(b), kGrey);
}

}  // namespace
