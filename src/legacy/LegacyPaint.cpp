/*
 * Paints captions, edges and images straight onto the caller's QPainter, with colours from the
 * given palette.
 */
#include "legacy/LegacyPaint.h"

#include <qdrawutil.h>
#include <QPalette>

namespace legacy {

void DrawDisabledText(QPainter& painter, const QRect& rect, int flags, const QString& text, const QPalette& palette) {
  // The light copy goes first so that the grey text covers it where they overlap. The painter
  // keeps the grey pen on return.
  painter.setPen(palette.color(QPalette::Light));
  painter.drawText(rect.translated(1, 1), flags, text);
  painter.setPen(palette.color(QPalette::Disabled, QPalette::ButtonText));
  painter.drawText(rect, flags, text);
}

void DrawEdge(QPainter& painter, const QRect& rect, bool sunken, const QPalette& palette) {
  qDrawWinPanel(&painter, rect, palette, sunken, nullptr);
}

void DrawStretched(QPainter& painter, const QRect& rect, const QImage& image) {
  painter.drawImage(rect, image, image.rect());
}

}  // namespace legacy
