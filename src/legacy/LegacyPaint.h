// Painting shared by the legacy owner-drawn buttons: the embossed caption of a
// disabled button and the two-pixel raised or sunken edge.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QString>

namespace legacy {

// The caption as a disabled button shows it: in the highlight colour one pixel
// down and right, then in the grey text colour at `rect`.
void DrawDisabledText(QPainter& painter, const QRect& rect, int flags, const QString& text, const QPalette& palette);

// A raised (or sunken) two-pixel edge round `rect`.
void DrawEdge(QPainter& painter, const QRect& rect, bool sunken, const QPalette& palette);

// `image` stretched over `rect` (fast when the sizes already match).
void DrawStretched(QPainter& painter, const QRect& rect, const QImage& image);

}  // namespace legacy
