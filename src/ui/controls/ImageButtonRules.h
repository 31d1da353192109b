// The pixel rules of the image button that need no window: colour shading, the
// placement of image and caption, and the grey and dimmed pixels of derived images.
#pragma once

#include <cstdint>

#include "ui/controls/ColorRef.h"

namespace ctl {

// Rectangles as the button computes them: right and bottom exclusive.
struct PixRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  void Offset(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
  bool operator==(const PixRect&) const = default;
};

struct PixPoint {
  int x = 0, y = 0;
  bool operator==(const PixPoint&) const = default;
};

enum ImageAlign : int {
  kImageLeft = 0,     // image left of the caption
  kImageAbove = 1,    // image above the caption
  kImageRight = 2,    // image right of the caption
  kImageOverlap = 3,  // image at the top-left corner, caption centred over the button
};

struct ImageLayoutInput {
  PixRect client;
  int imageWidth = 0, imageHeight = 0;
  bool hasCaption = false;
  int align = kImageLeft;
  PixPoint margin{3, 3};
  PixPoint pressOffset{1, 1};
  bool pressed = false;
  bool checkBoxMode = false;
};

struct ImageLayout {
  PixPoint image;   // top-left corner where the image is drawn
  PixRect caption;  // rectangle the caption is centred in
  bool operator==(const ImageLayout&) const = default;
};

ImageLayout ComputeImageRect(const ImageLayoutInput& in);

// Where a caption measured as (width, height) is drawn inside its rectangle, after
// the press offset when pressed outside check-box mode.
PixRect PlaceCaption(PixRect caption, int textWidth, int textHeight, bool pressed, bool checkBoxMode,
                     PixPoint pressOffset);

// Adds one step to red, green and blue so that no part leaves 0..255: for a positive
// shade the smallest of the shade and each part's room up, for a negative shade the
// largest of the shade and each part's room down.
ColorRef ShadeColor(ColorRef color, int shade);

// 0.299 R + 0.587 G + 0.114 B, truncated.
int GreyLevel(int red, int green, int blue);
// part - 0.25 part, truncated.
int DimPart(int part);

// Result codes of the button's setters.
enum ImageButtonResult : int {
  kBtnOk = 0,
  kBtnInvalidResource = 1,
  kBtnFailedMask = 2,
  kBtnInvalidIndex = 3,
  kBtnInvalidAlign = 4,
  kBtnBadParam = 5,
  kBtnInvalidPressedStyle = 6,
};

// Colour table indices.
enum ButtonColorIndex : int {
  kColorBackIn = 0,   // background when hovered or pressed
  kColorForeIn = 1,   // text when hovered or pressed
  kColorBackOut = 2,  // background normal
  kColorForeOut = 3,  // text normal
  kColorBackFocus = 4,
  kColorForeFocus = 5,
  kColorCount = 6,
};

// Which colour pair paints the caption and background: (text, back) indices.
struct ColorPair {
  int text, back;
};
ColorPair CaptionColors(bool hoveredOrPressed, bool focused);
int BackgroundColorIndex(bool hoveredOrPressed, bool focused);

// Image choice: the "in" image when pressed in check-box mode, or pressed or hovered
// otherwise; else the "out" image when there is one.
bool UseInImage(bool pressed, bool hovered, bool checkBoxMode, bool hasOutImage);

}  // namespace ctl
