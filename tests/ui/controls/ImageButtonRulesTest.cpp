/*
 * Checks the arithmetic and the choices behind an image button as plain functions, without a
 * window. Tables pair inputs with expected numbers, and each row reports its own failure. The
 * pixel formulas are tested first alone and then through DeriveImage, which applies them to whole
 * images: the pixel 100, 150, 200 gives 140 when greyed and 75, 112, 150 when dimmed in both
 * places.
 */
#include "ui/controls/ImageButtonRules.h"

#include <gtest/gtest.h>

#include <QImage>

#include "ui/controls/DerivedImages.h"

namespace {

using namespace ctl;

// The step is the shade cut down to the room left: up to 255 for the largest part, down to 0 for
// the smallest. For 200, 100, 50 a shade of 100 becomes 255 - 200 = 55, and -100 becomes -50.
// Since the parts move together, the differences between them stay.
TEST(ImageButtonRules, ShadeMovesAllThreePartsByOneStep) {
  struct Case {
    ColorRef color;
    int shade;
    ColorRef expected;
  } cases[] = {
      {MakeColorRef(200, 100, 50), 100, MakeColorRef(255, 155, 105)},  // step 55
      {MakeColorRef(200, 100, 50), -100, MakeColorRef(150, 50, 0)},    // step -50
      {MakeColorRef(10, 20, 30), 5, MakeColorRef(15, 25, 35)},
      {MakeColorRef(10, 20, 30), -5, MakeColorRef(5, 15, 25)},
      {MakeColorRef(255, 0, 0), 50, MakeColorRef(255, 0, 0)},   // no room up
      {MakeColorRef(255, 0, 0), -50, MakeColorRef(255, 0, 0)},  // no room down
      {MakeColorRef(1, 2, 3), 0, MakeColorRef(1, 2, 3)},
      {MakeColorRef(0, 0, 0), 255, MakeColorRef(255, 255, 255)},
      {MakeColorRef(255, 255, 255), -255, MakeColorRef(0, 0, 0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShadeColor(c.color, c.shade), c.expected) << std::hex << c.color << " by " << std::dec << c.shade;
  }
}

// A 16x16 image in a 100x40 button is centred at (100 - 16) / 2 = 42 and (40 - 16) / 2 = 12. On
// the left it sits 3 pixels in and the caption begins at 3 + 16 = 19; on the right it sits at 100
// - 16 - 3 = 81, where the caption ends. Above the caption, the text area begins at 16, the bare
// image height.
TEST(ImageButtonRules, ImagePlacement) {
  const PixRect client{0, 0, 100, 40};
  struct Case {
    const char* name;
    int align;
    bool caption, pressed, checkBox;
    ImageLayout expected;
  } cases[] = {
      {"left with caption", kImageLeft, true, false, false, {{3, 12}, {19, 0, 100, 40}}},
      {"left without caption", kImageLeft, false, false, false, {{42, 12}, client}},
      {"above with caption", kImageAbove, true, false, false, {{42, 3}, {0, 16, 100, 40}}},
      {"above without caption", kImageAbove, false, false, false, {{42, 12}, client}},
      {"right with caption", kImageRight, true, false, false, {{81, 12}, {3, 0, 81, 40}}},
      {"right without caption: only centred across", kImageRight, false, false, false, {{42, 0}, client}},
      {"overlap", kImageOverlap, true, false, false, {{0, 0}, client}},
      {"pressed moves the image", kImageLeft, true, true, false, {{4, 13}, {19, 0, 100, 40}}},
      {"pressed check box does not", kImageLeft, true, true, true, {{3, 12}, {19, 0, 100, 40}}},
  };
  for (const auto& c : cases) {
    ImageLayoutInput in;
    in.client = client;
    in.imageWidth = 16;
    in.imageHeight = 16;
    in.hasCaption = c.caption;
    in.align = c.align;
    in.pressed = c.pressed;
    in.checkBoxMode = c.checkBox;
    const ImageLayout got = ComputeImageRect(in);
    EXPECT_EQ(got.image, c.expected.image) << c.name << ": " << got.image.x << "," << got.image.y;
    EXPECT_EQ(got.caption, c.expected.caption) << c.name << ": " << got.caption.left << "," << got.caption.top << ","
                                               << got.caption.right << "," << got.caption.bottom;
  }

  // Alignment and caption stay at their defaults here, which centre the image at 42, 12. The press
  // offset of 0, 2 then replaces the 1, 1 step seen in the table and gives 42, 14.
  ImageLayoutInput offset;
  offset.client = client;
  offset.imageWidth = offset.imageHeight = 16;
  offset.pressed = true;
  offset.pressOffset = {0, 2};
  EXPECT_EQ(ComputeImageRect(offset).image, (PixPoint{42, 14}));
}

// The text is centred in the caption area, not in the button: 19 + (81 - 41) / 2 = 39 across and
// (40 - 14) / 2 = 13 down. Pressing moves both edges by the offset, and the second flag cancels
// that.
TEST(ImageButtonRules, CaptionCentredAndPressed) {
  const PixRect caption{19, 0, 100, 40};
  EXPECT_EQ(PlaceCaption(caption, 41, 14, false, false, {1, 1}), (PixRect{39, 13, 80, 27}));
  EXPECT_EQ(PlaceCaption(caption, 41, 14, true, false, {1, 1}), (PixRect{40, 14, 81, 28}));
  EXPECT_EQ(PlaceCaption(caption, 41, 14, true, true, {1, 1}), (PixRect{39, 13, 80, 27}));
}

// Results are cut, not rounded. For 4, 8, 3 the grey sum is 1.196 + 4.696 + 0.342 = 6.234, so 6;
// dimming takes three quarters, so 150 gives 112.5 and then 112.
TEST(ImageButtonRules, GreyAndDimPixels) {
  struct Case {
    int r, g, b, grey, dimR, dimG, dimB;
  } cases[] = {
      {100, 150, 200, 140, 75, 112, 150},  // 29.9 + 88.05 + 22.8 = 140.75
      {255, 0, 0, 76, 191, 0, 0},
      {0, 255, 0, 149, 0, 191, 0},
      {0, 0, 255, 29, 0, 0, 191},
      {1, 1, 1, 0, 0, 0, 0},  // 0.99999... truncated; 0.75 truncated
      {4, 8, 3, 6, 3, 6, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GreyLevel(c.r, c.g, c.b), c.grey) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(DimPart(c.r), c.dimR);
    EXPECT_EQ(DimPart(c.g), c.dimG);
    EXPECT_EQ(DimPart(c.b), c.dimB);
  }
}

TEST(ImageButtonRules, DerivedImagesLeaveTransparentPixels) {
  QImage bitmap(3, 1, QImage::Format_RGB32);
  bitmap.setPixel(0, 0, qRgb(255, 0, 255));  // key colour
  bitmap.setPixel(1, 0, qRgb(100, 150, 200));
  bitmap.setPixel(2, 0, qRgb(0, 0, 0));
  const ColorRef key = MakeColorRef(255, 0, 255);

  // The key pixel must keep its exact colour in the copy, because a later match against the key is
  // what makes it transparent.
  const QImage grey = DeriveImage(bitmap, DeriveKind::Grey, key);
  EXPECT_EQ(grey.pixel(0, 0), qRgb(255, 0, 255));
  EXPECT_EQ(grey.pixel(1, 0), qRgb(140, 140, 140));
  EXPECT_EQ(grey.pixel(2, 0), qRgb(0, 0, 0));
  const QImage dim = DeriveImage(bitmap, DeriveKind::Dim, key);
  EXPECT_EQ(dim.pixel(1, 0), qRgb(75, 112, 150));

  // Icons: black and invisible pixels stay, everything else changes.
  QImage icon(3, 1, QImage::Format_ARGB32);
  icon.setPixel(0, 0, qRgba(0, 0, 0, 255));
  icon.setPixel(1, 0, qRgba(255, 0, 0, 255));
  icon.setPixel(2, 0, qRgba(0, 0, 0, 0));
  // Without a key colour, transparency comes from the icon's own alpha, which the grey copy has to
  // keep.
  const QImage greyIcon = DeriveImage(icon, DeriveKind::Grey, std::nullopt);
  EXPECT_EQ(greyIcon.pixel(0, 0), qRgba(0, 0, 0, 255));
  EXPECT_EQ(greyIcon.pixel(1, 0), qRgba(76, 76, 76, 255));
  EXPECT_EQ(qAlpha(greyIcon.pixel(2, 0)), 0);

  // Here the key colour is turned into alpha: the matching pixel gets 0 and the others become
  // fully opaque.
  const QImage keyed = ApplyKeyColor(bitmap, key);
  EXPECT_EQ(qAlpha(keyed.pixel(0, 0)), 0);
  EXPECT_EQ(keyed.pixel(1, 0), qRgba(100, 150, 200, 255));
}

TEST(ImageButtonRules, ColourAndImageChoice) {
  // With both flags set the first one wins, so the "in" colour goes before the focus colour.
  EXPECT_EQ(BackgroundColorIndex(true, true), kColorBackIn);
  EXPECT_EQ(BackgroundColorIndex(false, true), kColorBackFocus);
  EXPECT_EQ(BackgroundColorIndex(false, false), kColorBackOut);
  EXPECT_EQ(CaptionColors(true, false).text, kColorForeIn);
  EXPECT_EQ(CaptionColors(false, true).text, kColorForeFocus);
  EXPECT_EQ(CaptionColors(false, false).text, kColorForeOut);

  // pressed, hovered, check-box mode, has out image -> in image
  EXPECT_TRUE(UseInImage(false, true, false, true));
  EXPECT_FALSE(UseInImage(false, true, true, true)) << "hover does not count in check-box mode";
  EXPECT_TRUE(UseInImage(true, false, true, true));
  EXPECT_FALSE(UseInImage(false, false, false, true));
  EXPECT_TRUE(UseInImage(false, false, false, false)) << "no out image: the in image";
}

}  // namespace
