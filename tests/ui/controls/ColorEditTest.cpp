/*
 * Checks how a status box paints its text, colours and frame, and how it shares them with a model
 * object that other threads may write. The usual path is a ToolFolder holding the settings, then a
 * box, then writes through the box or its Model(), then Paint, whose image is read pixel by pixel.
 * The folder comes before the box, so the settings are in place when the box is built and painted.
 * Writes from a worker reach the box's own text on the UI thread, so those tests read it after
 * Paint.
 */
#include "ui/controls/CColorEdit.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QFontMetrics>
#include <QTest>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "UiTestSupport.h"

namespace {

using ctl::CColorEdit;
using ctl::ToQColor;
using uitest::CountColor;
using uitest::Paint;

// A disabled status box as the pages have them.
struct StatusBox {
  // The height must cover the bands that InkedLines reads: twelve lines of 20 pixels end at y = 2
  // + 12 * 20 = 242, inside the default 260.
  explicit StatusBox(int width = 240, int height = 260) {
    box.resize(width, height);
    box.setEnabled(false);
  }
  CColorEdit box;
};

// Which line bands (y = 2 + i * h .. + h) hold pixels of the text colour.
std::vector<bool> InkedLines(const QImage& image, const QColor& ink, int lineHeight, int bands) {
  std::vector<bool> inked;
  for (int i = 0; i < bands; ++i) {
    const int top = 2 + i * lineHeight;
    // Starting at row 2 and leaving out the outer columns keeps the black frame from counting as
    // black text. With 20-pixel lines, band 1 covers rows 22 up to 42.
    inked.push_back(CountColor(image, ink, top, top + lineHeight, 1, image.width() - 1) > 0);
  }
  return inked;
}

// The request is a cell in pixels, while a font comes in the sizes its design allows, so the
// measured height may differ by 2.
TEST(ColorEdit, StatusFontFillsTheRequestedCell) {
  struct Case {
    int height, width;
  } cases[] = {{20, 9}, {20, 10}, {18, 9}, {15, 6}, {30, 14}, {50, 50}};
  for (const auto& c : cases) {
    const QFont font = ctl::MakeStatusFont(c.height, c.width);
    const QFontMetrics metrics(font);
    EXPECT_NEAR(metrics.height(), c.height, 2) << c.height << "x" << c.width;
    // The width tolerance grows with the cell: a width of 9 gives max(2, 0) = 2, a width of 50
    // gives max(2, 5) = 5.
    EXPECT_NEAR(metrics.averageCharWidth(), c.width, std::max(2, c.width / 10)) << c.height << "x" << c.width;
    EXPECT_EQ(font.weight(), QFont::Black);
  }
}

// The colour pairs the run reporter uses for its states, painted on a disabled box.
TEST(ColorEdit, PaintsStatusColoursFrameAndLinesPerState) {
  uitest::ToolFolder folder("SlotNumber=16\r\n");
  struct Case {
    const char* state;
    // Red is in the low byte and blue in the high one: 0x00FFFF is yellow, and 0xFF6400 is red 0,
    // green 100, blue 255.
    ctl::ColorRef text, back;
    // A '*' ends a line, so "3*Testing" inks two bands. A '*' at the end adds no ink, and one at
    // the very start leaves the whole box without text.
    std::string shown;
    // One flag for each band from the top; the length also sets how many bands are read, so a last
    // false proves that nothing follows the text.
    std::vector<bool> lines;
  } cases[] = {
      {"testing", 0x000000, 0x00FFFF, "3*Testing", {true, true, false}},
      {"pass", 0x000000, 0x00FF00, "Pass", {true, false, false}},
      {"fail", 0x000000, 0x0000FF, "3*0x401*[F_Open]", {true, true, true, false}},
      {"idle", 0x000000, 0xFFFFFF, "3", {true, false}},
      {"note", 0xFFFFFF, 0xFF6400, "3*Wait...*", {true, true, false}},
      {"reset", 0x0000FF, 0x000000, "*hidden", {false, false}},
  };
  for (const auto& c : cases) {
    StatusBox s;
    s.box.SetStatusColors(c.text, c.back);
    s.box.SetWindowText(c.shown);
    const QImage image = Paint(s.box);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black)) << c.state << ": frame";
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), QColor(Qt::black)) << c.state;
    // The pixel just inside the bottom left corner of the frame lies below these short texts, so
    // it shows the plain background.
    EXPECT_EQ(image.pixelColor(1, image.height() - 2), ToQColor(c.back)) << c.state << ": background";
    EXPECT_EQ(InkedLines(image, ToQColor(c.text), 20, static_cast<int>(c.lines.size())), c.lines) << c.state;
  }
}

// The same twelve-line text is painted under two slot counts: with 16 slots the lines after the
// ninth are dropped, with 8 slots all twelve are drawn. The 300-pixel box has room for twelve in
// both cases, so the cut comes from the line limit and not from the height.
TEST(ColorEdit, NineLinesUnlessEightSlots) {
  std::string twelve;
  // Builds "L1*L2*...*L12", with no '*' before the first piece, since a leading one would blank
  // the box.
  for (int i = 1; i <= 12; ++i) twelve += (i > 1 ? "*" : "") + std::string("L") + std::to_string(i);
  {
    // The braces end this folder's life before the next block sets up its own settings.
    uitest::ToolFolder folder("SlotNumber=16\r\nColorEditTextH=20\r\nColorEditTextW=9\r\n");
    StatusBox s(240, 300);
    s.box.SetStatusColors(0x000000, 0xFFFFFF);
    s.box.SetWindowText(twelve);
    const auto lines = InkedLines(Paint(s.box), Qt::black, 20, 12);
    EXPECT_EQ(lines, (std::vector<bool>{true, true, true, true, true, true, true, true, true, false, false, false}));
  }
  {
    uitest::ToolFolder folder("SlotNumber=8\r\nTestStation=MP\r\n");
    StatusBox s(240, 300);
    s.box.SetStatusColors(0x000000, 0xFFFFFF);
    s.box.SetWindowText(twelve);
    const auto lines = InkedLines(Paint(s.box), Qt::black, 20, 12);
    EXPECT_EQ(lines, std::vector<bool>(12, true)) << "eight slots: up to 25 lines";
  }
}

// The box starts at the 20x9 size and drops to 15x6 under this station. The drop is kept in the
// box's state, so a later change of station does not undo it.
TEST(ColorEdit, EightSlotResultStationCapsTheFontForGood) {
  uitest::ToolFolder folder("SlotNumber=8\r\nTestStation=RDTResult\r\n");
  StatusBox s;
  EXPECT_EQ(s.box.GetFontSize(), (plat::ColorEditFontSize{20, 9}));
  s.box.SetWindowText("1*2*3");
  s.box.SetStatusColors(0x000000, 0x00FFFF);
  const QImage image = Paint(s.box);
  EXPECT_EQ(s.box.GetFontSize(), (plat::ColorEditFontSize{15, 6}));
  // The bands are now 15 pixels high, because the line height follows the reduced font.
  EXPECT_EQ(InkedLines(image, Qt::black, 15, 4), (std::vector<bool>{true, true, true, false}));

  folder.Write("SlotNumber=8\r\nTestStation=MP\r\n");
  Paint(s.box);
  EXPECT_EQ(s.box.GetFontSize(), (plat::ColorEditFontSize{15, 6})) << "the cap stays";
}

// The box and its model are two ways to one state: values written through either are read back
// through the other. SetTextSize(18, 9) also takes the place of the 0 and 5 from the settings.
TEST(ColorEdit, OutcomeTextsAndSizeGoThroughTheModel) {
  uitest::ToolFolder folder("ColorEditTextH=0\r\nColorEditTextW=5\r\n");
  CColorEdit box;
  box.SetTextSize(18, 9);
  EXPECT_EQ(box.Model()->GetFontSize(), (plat::ColorEditFontSize{18, 9}));
  box.Model()->SetStateText("Error");
  box.Model()->SetErrorCodeText("0x401");
  box.SetErrorMessageText("Access key failed");
  EXPECT_EQ(box.GetStateText(), "Error");
  EXPECT_EQ(box.GetErrorCodeText(), "0x401");
  EXPECT_EQ(box.Model()->GetErrorMessageText(), "Access key failed");
  box.SetStatusColors(0x000000, 0x0000FF);
  EXPECT_EQ(box.GetStatusBackColor(), 0x0000FFu);
  EXPECT_EQ(box.Model()->GetStatusBackColor(), 0x0000FFu);
}

// A worker writes the model; the box repaints on the UI thread once events run.
TEST(ColorEdit, WriteFromWorkerThreadRepaintsOnUiThread) {
  uitest::ToolFolder folder;
  StatusBox s;
  auto model = s.box.Model();
  // The model pointer is captured by value, so the thread holds its own reference.
  std::thread worker([model] {
    model->SetStatusColors(0x000000, 0x00FF00);
    model->SetText("5*Pass");
  });
  // Joining first makes the write complete before Paint, so what is left to prove is that the box
  // picks it up.
  worker.join();
  const QImage image = Paint(s.box);
  EXPECT_EQ(image.pixelColor(1, image.height() - 2), QColor(0, 255, 0));
  EXPECT_EQ(s.box.text(), QString("5*Pass")) << "the edit text follows on the UI thread";
}

// The burn-in pass text holds the degree sign as the box's code page does (Big5
// A2 58); other bytes of the drive stand for the code points of their values. The
// box shows the characters they mean, never a replacement character.
TEST(ColorEdit, BytesOfTheDriveShowAsTheCharactersTheyMean) {
  uitest::ToolFolder folder;
  StatusBox s;
  // The literal is split because C is a hex digit: written as one piece, \x58C would be read as a
  // single escape.
  s.box.Model()->SetText(
      "Pass*T(\xA2\x58"
      "C):45*Caf\xE9");
  Paint(s.box);
  EXPECT_EQ(s.box.text(), QString::fromUtf8("Pass*T(\u00B0C):45*Caf\u00E9"));
  EXPECT_FALSE(s.box.text().contains(QChar(0xFFFD)));
}

TEST(ColorEdit, ModelOutlivesTheBox) {
  uitest::ToolFolder folder;
  std::shared_ptr<plat::ColorEditModel> model;
  {
    StatusBox s;
    // This copy of the shared pointer keeps the model alive when the box is destroyed at the
    // closing brace.
    model = s.box.Model();
  }
  model->SetText("after the page closed");  // nobody is told, nothing breaks
  EXPECT_EQ(model->GetText(), "after the page closed");
}

TEST(ColorEdit, EnabledBoxHoverFollowsTheCursor) {
  uitest::ToolFolder folder;
  QWidget page;
  page.resize(300, 200);
  CColorEdit box(&page);
  box.setGeometry(10, 10, 120, 40);
  // The second colour is the background at rest, white; the fourth is the one under the cursor,
  // with 0x80 in the blue byte.
  box.SetColors(0x000000, 0xFFFFFF, 0xFFFFFF, 0x800000);
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

  QCursor::setPos(box.mapToGlobal(QPoint(20, 20)));
  QTest::mouseMove(&box, QPoint(20, 20));
  EXPECT_TRUE(box.IsHovered());
  EXPECT_EQ(box.palette().color(QPalette::Base), QColor(0, 0, 0x80));
  QImage image = Paint(box);
  EXPECT_EQ(image.pixelColor(box.width() / 2, box.height() - 6), QColor(0, 0, 0x80));

  // The test sends no leave event here, so it waits until the box itself finds that the cursor has
  // gone. The minute is an upper bound.
  QCursor::setPos(page.mapToGlobal(QPoint(250, 150)));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !box.IsHovered(); }, 60000));
  EXPECT_EQ(box.palette().color(QPalette::Base), QColor(Qt::white));
}

// 32 writers hammer the model while the UI thread keeps painting the box.
TEST(ColorEdit, ThirtyTwoWritersWhileTheBoxPaints) {
  uitest::ToolFolder folder("SlotNumber=8\r\nTestStation=MP\r\n");
  StatusBox s;
  auto model = s.box.Model();
  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 32; ++t) {
    writers.emplace_back([model, t, &stop] {
      const std::string slot = std::to_string(t + 1);
      // A writer ends at the stop flag or after 4000 rounds, whichever comes first, so the join
      // below cannot wait for ever.
      for (int i = 0; !stop && i < 4000; ++i) {
        switch (i % 5) {
          case 0: model->SetText(slot); break;
          case 1: model->AppendPiece("Testing " + std::to_string(i)); break;
          // In this case i is 2, 7, 12 and so on, so its parity alternates and the background
          // switches between red and yellow.
          case 2: model->SetStatusColors(0x000000, i % 2 ? 0x00FFFF : 0x0000FF); break;
          case 3: model->SetTextSize(20, 10); break;
          default:
            model->SetStateText("Error");
            model->SetErrorCodeText("0x" + std::to_string(i));
            // The length runs from 4 up to 199 and starts again, so the string keeps being
            // replaced by one of another size.
            model->SetErrorMessageText(std::string(static_cast<size_t>(i % 200), 'm'));
        }
      }
    });
  }
  // A fixed number of paints, however fast the machine: the writers run on
  // (up to their own count) while the box paints.
  for (int paints = 0; paints < 20; ++paints) {
    const QImage image = Paint(s.box);
    // Text and colours change under the paint, so the black frame is the one thing each image can
    // be checked for.
    ASSERT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
  }
  stop = true;
  // The writers hold a reference to stop, so they must have ended before it goes out of scope.
  for (auto& w : writers) w.join();

  // After the storm the box shows the model's final state.
  model->SetStatusColors(0x000000, 0x00FF00);
  model->SetText("7*Pass");
  const QImage image = Paint(s.box);
  EXPECT_EQ(image.pixelColor(1, image.height() - 2), QColor(0, 255, 0));
  EXPECT_EQ(s.box.text(), QString("7*Pass"));
}

}  // namespace
