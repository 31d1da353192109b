/*
 * Works out where a button's image and caption go, which colours and image it uses, and how single
 * colour values are shaded, greyed or dimmed. The functions hold no state and depend on their
 * arguments alone. ComputeImageRect yields the caption rectangle that PlaceCaption then centres
 * the measured text in.
 */
#include "ui/controls/ImageButtonRules.h"

#include <algorithm>

namespace ctl {

ImageLayout ComputeImageRect(const ImageLayoutInput& in) {
  const PixRect& r = in.client;
  PixRect image = r;
  PixRect caption = r;
  const int w = in.imageWidth;
  const int h = in.imageHeight;
  switch (in.align) {
    case kImageLeft:
      if (in.hasCaption) {
        image.left += in.margin.x;
        caption.left += w + in.margin.x;
      } else {
        image.left += (image.Width() - w) / 2;
      }
      image.top += (image.Height() - h) / 2;
      break;
    case kImageAbove:
      image.left += (image.Width() - w) / 2;
      if (in.hasCaption) {
        image.top = in.margin.y;
        caption.top += h;
      } else {
        image.top += (image.Height() - h) / 2;
      }
      break;
    case kImageRight:
      if (in.hasCaption) {
        // Right must be set before left, because Width() reads left. In a client area 100 wide at
        // origin 0, with a 16 pixel image and margin 3, the caption spans 3 to 81 and the image
        // starts at 81.
        caption.right = caption.Width() - w - in.margin.x;
        caption.left = in.margin.x;
        image.left = r.right - w - in.margin.x;
        image.top += (image.Height() - h) / 2;
      } else {
        image.left += (image.Width() - w) / 2;
      }
      break;
    default:  // overlap: both keep the whole client rectangle
      break;
  }
  if (in.pressed && !in.checkBoxMode) image.Offset(in.pressOffset.x, in.pressOffset.y);
  return {{image.left, image.top}, caption};
}

PixRect PlaceCaption(PixRect caption, int textWidth, int textHeight, bool pressed, bool checkBoxMode,
                     PixPoint pressOffset) {
  // ComputeImageRect moves only the image when pressed, so the caption gets its own shift here.
  if (pressed && !checkBoxMode) caption.Offset(pressOffset.x, pressOffset.y);
  PixRect text{0, 0, textWidth, textHeight};
  text.Offset(caption.left + (caption.Width() - textWidth) / 2, caption.top + (caption.Height() - textHeight) / 2);
  return text;
}

ColorRef ShadeColor(ColorRef color, int shade) {
  const int r = RedOf(color), g = GreenOf(color), b = BlueOf(color);
  int step = shade;
  // One common step keeps the differences between the parts. Shade 20 on (250, 100, 0) is cut to 5
  // and gives (255, 105, 5); shade -20 leaves it unchanged, as blue has no room down.
  if (shade > 0) {
    step = std::min({shade, 255 - r, 255 - g, 255 - b});
  } else if (shade < 0) {
    step = std::max({shade, -r, -g, -b});
  }
  return MakeColorRef(r + step, g + step, b + step);
}

int GreyLevel(int red, int green, int blue) { return static_cast<int>(0.299 * red + 0.587 * green + 0.114 * blue); }

int DimPart(int part) { return static_cast<int>(part - 0.25 * part); }

ColorPair CaptionColors(bool hoveredOrPressed, bool focused) {
  // Hover and press win over focus.
  if (hoveredOrPressed) return {kColorForeIn, kColorBackIn};
  if (focused) return {kColorForeFocus, kColorBackFocus};
  return {kColorForeOut, kColorBackOut};
}

int BackgroundColorIndex(bool hoveredOrPressed, bool focused) { return CaptionColors(hoveredOrPressed, focused).back; }

bool UseInImage(bool pressed, bool hovered, bool checkBoxMode, bool hasOutImage) {
  const bool in = checkBoxMode ? pressed : (pressed || hovered);
  return in || !hasOutImage;
}

}  // namespace ctl
