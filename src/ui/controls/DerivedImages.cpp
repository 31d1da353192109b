/*
 * Rewrites the pixels of an ARGB copy: one function greys or dims colours and keeps alpha, the
 * other clears the pixels of a key colour. The source image stays unchanged.
 */
#include "ui/controls/DerivedImages.h"

#include "ui/controls/ImageButtonRules.h"

namespace ctl {

QImage DeriveImage(const QImage& source, DeriveKind kind, std::optional<ColorRef> keyColor) {
  QImage image = source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = line[x];
      const int r = qRed(px), g = qGreen(px), b = qBlue(px), a = qAlpha(px);
      // A key colour is compared on red, green and blue alone, so alpha plays no part. Without a
      // key, transparent and black pixels stay as they are, which keeps an icon's outline.
      const bool keep = keyColor ? MakeColorRef(r, g, b) == *keyColor : (a == 0 || (r == 0 && g == 0 && b == 0));
      if (keep) continue;
      if (kind == DeriveKind::Grey) {
        const int grey = GreyLevel(r, g, b);
        line[x] = qRgba(grey, grey, grey, a);
      } else {
        line[x] = qRgba(DimPart(r), DimPart(g), DimPart(b), a);
      }
    }
  }
  return image;
}

QImage ApplyKeyColor(const QImage& bitmap, ColorRef keyColor) {
  QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb px = line[x];
      if (MakeColorRef(qRed(px), qGreen(px), qBlue(px)) == keyColor) line[x] = qRgba(0, 0, 0, 0);
    }
  }
  return image;
}

}  // namespace ctl
