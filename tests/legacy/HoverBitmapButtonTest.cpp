/*
 * Checks a hover button by reading pixels back from a painted page instead of asking the button
 * which bitmap it drew. The fixture registers three one-colour bitmaps under ids 1 to 3 and puts
 * two buttons on a page of a fourth colour, so one pixel near a button's corner tells the normal,
 * hovered and pressed faces and the bare page apart. The tests pick the bitmaps first, then show
 * the page, then send mouse, leave or focus events and compare that pixel and the button's state.
 * The bitmap table is shared by the whole process, so it is cleared before and after each test.
 */
#include "legacy/CHoverBitmapButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "ui/controls/ControlResources.h"
#include "ui/controls/UiTestSupport.h"

namespace {

using legacy::CHoverBitmapButton;

constexpr QRgb kRed = qRgb(200, 0, 0), kGreen = qRgb(0, 200, 0), kBlue = qRgb(0, 0, 200), kPage = qRgb(10, 20, 30);

QImage Filled(QRgb color) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

class HoverButton : public ::testing::Test {
 protected:
  HoverButton() {
    // Ids left by another test would otherwise still resolve, and a case that counts on a missing
    // id, such as 99, could find a bitmap.
    ctl::ClearControlResources();
    ctl::RegisterBitmapResource(1, Filled(kRed));
    ctl::RegisterBitmapResource(2, Filled(kGreen));
    ctl::RegisterBitmapResource(3, Filled(kBlue));
    page_.resize(300, 200);
    QPalette pal = page_.palette();
    pal.setColor(QPalette::Window, QColor(kPage));
    page_.setPalette(pal);
    page_.setAutoFillBackground(true);
    button_ = new CHoverBitmapButton(&page_);
    button_->setGeometry(20, 20, 120, 40);
    // The second button gets no bitmaps. It is there to receive the focus when the first one is
    // disabled.
    next_ = new CHoverBitmapButton(&page_);
    next_->setGeometry(20, 100, 120, 40);
  }
  ~HoverButton() override { ctl::ClearControlResources(); }
  void Show() {
    page_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page_));
  }
  // A pixel of the button as the page shows it, away from the caption.
  QRgb Corner() { return uitest::Paint(page_).pixel(button_->x() + 3, button_->y() + 3); }

  QWidget page_;
  CHoverBitmapButton* button_;
  CHoverBitmapButton* next_;
};

TEST_F(HoverButton, BitmapsFollowTheCursorAndThePress) {
  button_->SetBitmaps(1, 2, 3);
  ASSERT_TRUE(button_->HasBitmaps());
  Show();
  EXPECT_EQ(Corner(), kRed) << "stretched over the whole button";
  QTest::mouseMove(button_, QPoint(60, 20));
  EXPECT_TRUE(button_->IsHovering());
  EXPECT_EQ(Corner(), kGreen);
  QTest::mousePress(button_, Qt::LeftButton, {}, QPoint(60, 20));
  EXPECT_EQ(Corner(), kBlue);
  EXPECT_TRUE(button_->WasPressed());
  QTest::mouseRelease(button_, Qt::LeftButton, {}, QPoint(60, 20));
  EXPECT_EQ(Corner(), kGreen);
  EXPECT_TRUE(button_->WasPressed()) << "never cleared";
  // The leave event is sent directly, so the result does not depend on where the real cursor is.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button_, &leave);
  EXPECT_FALSE(button_->IsHovering());
  EXPECT_EQ(Corner(), kRed);
}

TEST_F(HoverButton, WithoutBitmapsOnlyTheCaptionIsDrawn) {
  button_->SetBitmaps(1, 2, 99);  // the pressed bitmap does not exist: none is kept
  EXPECT_FALSE(button_->HasBitmaps());
  button_->setText("Start");
  Show();
  // The page is painted once, and both the corner and the caption are read from that same image.
  const QImage image = uitest::Paint(page_);
  EXPECT_EQ(image.pixel(button_->x() + 3, button_->y() + 3), kPage) << "no face, no frame";
  const QColor text = button_->palette().color(QPalette::ButtonText);
  EXPECT_GT(uitest::CountColor(image, text, button_->y(), button_->y() + button_->height(), button_->x(),
                               button_->x() + button_->width()),
            0)
      << "the caption";
}

TEST_F(HoverButton, NoHoverStartsWhileTheButtonIsHeld) {
  button_->SetBitmaps(1, 2, 3);
  Show();
  // A move reports NoButton as the button that changed and LeftButton as the one held down, which
  // is how a drag that began elsewhere reaches the button.
  QMouseEvent held(QEvent::MouseMove, QPointF(60, 20), button_->mapToGlobal(QPointF(60, 20)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(button_, &held);
  EXPECT_FALSE(button_->IsHovering());

  // No button is held in this second move, so the switched-off tracking alone has to keep the
  // hover from starting.
  button_->EnableHoverTracking(false);
  QTest::mouseMove(button_, QPoint(50, 20));
  EXPECT_FALSE(button_->IsHovering()) << "tracking off";
}

TEST_F(HoverButton, DisablingTheFocusedButtonMovesTheFocusOn) {
  button_->SetBitmaps(1, 2, 3);
  Show();
  // A widget has the keyboard focus only inside the active window, so without this the hasFocus
  // check below could fail.
  QApplication::setActiveWindow(&page_);
  button_->setFocus();
  ASSERT_TRUE(button_->hasFocus());
  QTest::mouseMove(button_, QPoint(60, 20));
  ASSERT_TRUE(button_->IsHovering());
  // Disabling has to do two things at once: pass the focus to the next button and end the hover,
  // though no leave event is sent.
  button_->setEnabled(false);
  EXPECT_TRUE(next_->hasFocus());
  EXPECT_FALSE(button_->IsHovering());
}

}  // namespace
