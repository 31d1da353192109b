/*
 * Drives real button widgets with mouse and key events, then reads the outcome from their state,
 * their signals and painted pixels. The fixture fills the shared resource tables before each test,
 * so setters that take a number can find an icon, bitmap, menu or cursor, and empties them
 * afterwards. Buttons are children of the fixture's page, which shows and deletes them. The usual
 * order is Make, then the settings, then Show, then the events.
 */
#include "ui/controls/CImageButton.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include "TestImages.h"
#include "UiTestSupport.h"

namespace {

using namespace ctl;
using uitest::Paint;

// Stands in for the browser. Qt calls the handler by its slot name, so Open has to be a slot that
// takes one QUrl; that needs Q_OBJECT in this source file and the .moc include at its end.
class LinkCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public Q_SLOTS:
  void Open(const QUrl& url) { urls.push_back(url); }
};

class ImageButton : public ::testing::Test {
 protected:
  void SetUp() override {
    page_.resize(300, 200);
    // The tables outlive a single test, so they are emptied before they are filled as well as in
    // TearDown.
    ClearControlResources();
    RegisterIconResource(141, uitest::TickIcon());
    RegisterBitmapResource(300, uitest::KeyedBitmap());
    // The entry with number 0 and no text becomes a separator in the menu.
    RegisterMenuResource(500, {{2001, "Open log"}, {0, ""}, {2002, "Clear record"}});
    RegisterCursorResource(600, QCursor(Qt::PointingHandCursor));
  }
  void TearDown() override { ClearControlResources(); }

  // Each button gets the same place on the page, so a test with two must move the second. The page
  // owns the result, and nobody deletes it by hand.
  CImageButton* Make(int style = 0) {
    auto* button = new CImageButton(&page_, style);
    button->setGeometry(20, 20, 120, 40);
    return button;
  }
  // Buttons made before this call appear with the page; one made later needs its own show().
  void Show() {
    page_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page_));
  }

  QWidget page_;
};

// The refused values sit just outside the ranges: alignments end at 3, colour indexes at 5, and
// shades run from -255 to 255. Number 999 is not registered by the fixture, so each lookup of it
// fails.
TEST_F(ImageButton, SettersRefuseOutOfRangeValues) {
  CImageButton* b = Make();
  EXPECT_EQ(b->SetImageAlign(4), kBtnInvalidAlign);
  EXPECT_EQ(b->SetImageAlign(-1), kBtnInvalidAlign);
  EXPECT_EQ(b->SetImageAlign(3), kBtnOk);
  EXPECT_EQ(b->SetStateColor(6, 0), kBtnInvalidIndex);
  ColorRef color = 0;
  EXPECT_EQ(b->GetStateColor(6, &color), kBtnInvalidIndex);
  EXPECT_EQ(b->ShadeStateColor(0, 256), kBtnBadParam);
  EXPECT_EQ(b->ShadeStateColor(0, -256), kBtnBadParam);
  EXPECT_EQ(b->ShadeStateColor(7, 10), kBtnInvalidIndex);
  EXPECT_EQ(b->SetPressOffsetStyle(2), kBtnInvalidPressedStyle);
  EXPECT_EQ(b->CaptureBackground(), kBtnBadParam) << "only with the parent's background";
  EXPECT_EQ(b->SetIcons(999, 0), kBtnInvalidResource);
  EXPECT_EQ(b->SetBitmapsById(999, 0, 0, 0), kBtnInvalidResource);
  EXPECT_EQ(b->SetHoverCursor(999), kBtnInvalidResource);
  EXPECT_EQ(b->AttachMenu(999), kBtnInvalidResource);
  EXPECT_EQ(b->SetHoverCursor(600), kBtnOk);
  EXPECT_EQ(b->cursor().shape(), Qt::PointingHandCursor);

  EXPECT_EQ(b->SetStateColor(kColorBackOut, MakeColorRef(200, 100, 50)), kBtnOk);
  EXPECT_EQ(b->ShadeStateColor(kColorBackOut, 100), kBtnOk);
  EXPECT_EQ(b->GetStateColor(kColorBackOut, &color), kBtnOk);
  // The step is limited by the largest part, 255 - 200 = 55, and is added to all three.
  EXPECT_EQ(color, MakeColorRef(255, 155, 105));
  b->ResetColors();
  b->GetStateColor(kColorBackOut, &color);
  EXPECT_EQ(color, FromQColor(QApplication::palette().color(QPalette::Button)));
}

TEST_F(ImageButton, FlatButtonShowsItsBorderOnlyUnderTheCursor) {
  CImageButton* b = Make();
  b->setText("Scan");
  Show();
  const QColor light = b->palette().color(QPalette::Light);
  const QColor face = b->palette().color(QPalette::Button);
  // The corner pixel is enough to tell the states apart: it has the face colour with no border and
  // the light colour when the raised border is drawn.
  QImage image = Paint(*b);
  EXPECT_EQ(image.pixelColor(0, 0).rgb(), face.rgb()) << "flat, not hovered: no border";
  EXPECT_FALSE(b->IsHovered());

  QTest::mouseMove(b, QPoint(30, 20));
  EXPECT_TRUE(b->IsHovered());
  image = Paint(*b);
  EXPECT_EQ(image.pixelColor(0, 0).rgb(), light.rgb());
  EXPECT_EQ(image.pixelColor(b->width() - 1, b->height() - 1).rgb(), b->palette().color(QPalette::Dark).rgb());

  // sendEvent delivers the event before it returns, so the hover state can be read at once.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(b, &leave);
  EXPECT_FALSE(b->IsHovered());

  // A non-flat button never hovers; as the default button it has a black frame
  // around its raised border.
  CImageButton* def = Make(1);
  def->SetFlatStyle(false);
  def->setGeometry(20, 100, 120, 40);
  // The page is already on screen, and Qt does not show a child added after that by itself.
  def->show();
  EXPECT_TRUE(def->IsDefaultPush());
  QTest::mouseMove(def, QPoint(30, 20));
  EXPECT_FALSE(def->IsHovered());
  image = Paint(*def);
  EXPECT_EQ(image.pixelColor(0, 0).rgb(), QColor(Qt::black).rgb());
  // The black frame takes the outermost pixel, so the raised border starts one pixel further in on
  // each side.
  EXPECT_EQ(image.pixelColor(1, 1).rgb(), light.rgb());
  EXPECT_EQ(image.pixelColor(def->width() - 2, def->height() - 2).rgb(), def->palette().color(QPalette::Shadow).rgb());
}

TEST_F(ImageButton, CheckBoxModeStaysPressedWhileChecked) {
  CImageButton* box = Make(0x03);  // an auto check box made owner-drawn
  CImageButton* push = Make(0);
  push->setGeometry(20, 100, 120, 40);
  ASSERT_TRUE(box->IsCheckBoxMode());
  // The grey copy serves as the "out" image. Without one the button would show the "in" image in
  // any state, and ShowsInImage would prove nothing.
  box->SetIconHandles(uitest::TickIcon(), CImageButton::kOutGrey);
  Show();
  QSignalSpy clicked(box, &QAbstractButton::clicked);

  // The first click sets the check and the second clears it; the pressed look follows the check,
  // not the mouse button, which is up by now.
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_TRUE(box->GetCheckState());
  EXPECT_TRUE(box->IsDrawnPressed());
  EXPECT_TRUE(box->ShowsInImage());
  EXPECT_EQ(clicked.count(), 1) << "the parent still gets the click";
  QTest::mouseClick(box, Qt::LeftButton);
  EXPECT_FALSE(box->GetCheckState());
  EXPECT_FALSE(box->IsDrawnPressed());

  box->SetCheckState(true);
  EXPECT_TRUE(box->GetCheckState());
  push->SetCheckState(true);
  EXPECT_FALSE(push->GetCheckState()) << "only a check box keeps a check";
}

TEST_F(ImageButton, DoubleClickCountsAsTwoClicks) {
  CImageButton* b = Make();
  Show();
  QSignalSpy clicked(b, &QAbstractButton::clicked);
  // A quick second click arrives as a double click and then a release.
  QTest::mouseClick(b, Qt::LeftButton);
  QTest::mouseDClick(b, Qt::LeftButton);
  QTest::mouseRelease(b, Qt::LeftButton);
  // One signal comes from the click and one from the double click with its release; a button that
  // did not take the double click as a press would stop at 1.
  EXPECT_EQ(clicked.count(), 2);
}

TEST_F(ImageButton, GreyOutIconShownWhileTheCursorIsAway) {
  CImageButton* b = Make();
  ASSERT_EQ(b->SetIcons(141, CImageButton::kOutGrey), kBtnOk);
  b->SetImageAlign(kImageLeft);
  b->setText("Scan");
  Show();
  // The icon's centre pixel: green in the "in" icon, grey in the "out" copy.
  const QPoint centre(3 + 8, 12 + 4);  // margin 3, vertically centred in 40, on the disc
  QImage image = Paint(*b);
  EXPECT_FALSE(b->ShowsInImage());
  QColor px = image.pixelColor(centre);
  EXPECT_EQ(px.red(), px.green());
  EXPECT_EQ(px.green(), px.blue());
  // The sum is 0.587 * 160 + 0.114 * 60 = 100.76, cut to 100.
  EXPECT_EQ(px.red(), GreyLevel(0, 160, 60));

  // The point lies outside the icon: hovering anywhere on the button brings the coloured image.
  QTest::mouseMove(b, QPoint(60, 20));
  EXPECT_TRUE(b->ShowsInImage());
  image = Paint(*b);
  EXPECT_EQ(image.pixelColor(centre).rgb(), qRgb(0, 160, 60));
}

TEST_F(ImageButton, BitmapKeyColourIsTransparentAndFitToImage) {
  CImageButton* b = Make();
  ASSERT_EQ(b->SetBitmapsById(300, MakeColorRef(255, 0, 255), CImageButton::kOutDim, 0), kBtnOk);
  // The resting and hover backgrounds get the same colour, so the check of the transparent pixel
  // does not depend on where the cursor is.
  b->SetStateColor(kColorBackOut, MakeColorRef(10, 20, 30));
  b->SetStateColor(kColorBackFocus, MakeColorRef(10, 20, 30));
  // This takes the size from the bitmap, so the bitmap has to be set first; the 120x40 from Make
  // is replaced by 16x16.
  b->FitToImage();
  EXPECT_EQ(b->size(), QSize(16, 16));
  Show();
  const QImage image = Paint(*b);
  EXPECT_EQ(image.pixelColor(1, 1).rgb(), qRgb(10, 20, 30)) << "key colour shows the background";
  // 200 gives 150, and 30 gives 22.5, cut to 22.
  EXPECT_EQ(image.pixelColor(4, 4).rgb(), qRgb(DimPart(200), DimPart(30), DimPart(30))) << "dimmed out bitmap";
}

TEST_F(ImageButton, PopUpMenuPostsTheChosenCommand) {
  CImageButton* b = Make();
  b->setText("Tools");
  ASSERT_EQ(b->AttachMenu(500), kBtnOk);
  // The number 77 comes back as the second argument of MenuAboutToShow.
  b->SetMenuNotify(true, 77);
  Show();
  QSignalSpy command(b, &CImageButton::MenuCommand);
  QSignalSpy about(b, &CImageButton::MenuAboutToShow);
  bool shownPressed = false;
  QStringList entries;
  // The click below does not return while the menu is open, so the choice has to be queued
  // beforehand and runs inside the menu's own event loop. What it sees is stored in the two
  // locals, because the menu is gone by the time the checks run.
  QTimer::singleShot(50, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup) return;
    shownPressed = b->IsMenuShown() && b->IsDrawnPressed();
    for (QAction* a : popup->actions()) entries << (a->isSeparator() ? "-" : a->text());
    for (QAction* a : popup->actions()) {
      // The entry is found by its command number, not its text or position.
      if (a->data().toInt() == 2002) {
        popup->setActiveAction(a);
        QTest::keyClick(popup, Qt::Key_Return);
      }
    }
  });
  QTest::mouseClick(b, Qt::LeftButton);  // returns when the menu closed
  EXPECT_TRUE(shownPressed);
  EXPECT_EQ(entries, (QStringList{"Open log", "-", "Clear record"}));
  EXPECT_FALSE(b->IsMenuShown());
  ASSERT_EQ(about.count(), 1);
  EXPECT_EQ(about.at(0).at(1).toInt(), 77);
  // The signal waits in the event queue until processEvents runs, so the receiver acts after the
  // click has been fully handled.
  EXPECT_EQ(command.count(), 0) << "the command is posted, not sent";
  QCoreApplication::processEvents();
  ASSERT_EQ(command.count(), 1);
  EXPECT_EQ(command.at(0).at(0).toInt(), 2002);

  // Escape closes the menu without a command.
  QTimer::singleShot(50, [] {
    if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
  });
  QTest::mouseClick(b, Qt::LeftButton);
  QCoreApplication::processEvents();
  // The count is still the 1 from the first menu, so closing with Escape added nothing.
  EXPECT_EQ(command.count(), 1);
}

TEST_F(ImageButton, ClickOpensTheLink) {
  LinkCatcher catcher;
  QDesktopServices::setUrlHandler("https", &catcher, "Open");
  CImageButton* b = Make();
  b->SetLinkTarget("https://line.example/report");
  Show();
  QTest::mouseClick(b, Qt::LeftButton);
  // The handler holds for the whole process, so it is removed before an assertion can end the test
  // early.
  QDesktopServices::unsetUrlHandler("https");
  ASSERT_EQ(catcher.urls.size(), 1);
  EXPECT_EQ(catcher.urls[0], QUrl("https://line.example/report"));
  EXPECT_EQ(b->GetLinkTarget(), "https://line.example/report");
  // A null target clears the link, and the getter then gives an empty string, not null.
  b->SetLinkTarget(nullptr);
  EXPECT_EQ(b->GetLinkTarget(), "");
}

TEST_F(ImageButton, TooltipTextAndSwitch) {
  CImageButton* b = Make();
  b->EnableTip(true);
  EXPECT_TRUE(b->toolTip().isEmpty()) << "no tool yet";
  b->SetTipText("Start the run");
  EXPECT_EQ(b->toolTip(), QString("Start the run"));
  b->EnableTip(false);
  EXPECT_TRUE(b->toolTip().isEmpty());
  // The tip is switched off at this point, so the check also shows that this call does not bring
  // back the earlier text.
  b->SetTipText("", true);
  EXPECT_TRUE(b->toolTip().isEmpty()) << "an empty text does nothing";
}

// An embossed caption is drawn in a dark and a light colour. The button is flat and not hovered,
// so it has no border and pixels of those two colours must come from the text.
TEST_F(ImageButton, DisabledCaptionIsEmbossed) {
  CImageButton* b = Make();
  b->setText("IIIIIIII");
  b->setEnabled(false);
  Show();
  const QImage image = Paint(*b);
  EXPECT_GT(uitest::CountColor(image, b->palette().color(QPalette::Dark), 0, image.height()), 0);
  EXPECT_GT(uitest::CountColor(image, b->palette().color(QPalette::Light), 0, image.height()), 0);
}

}  // namespace

#include "ImageButtonTest.moc"
