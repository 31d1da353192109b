// Small images drawn for the control tests and screenshots.
#pragma once

#include <QImage>
#include <QPainter>

namespace uitest {

// A 16 x 16 icon: a green disc with a white tick on transparency.
inline QImage TickIcon(int size = 16) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 160, 60));
  p.drawEllipse(0, 0, size - 1, size - 1);
  p.setPen(QPen(Qt::white, size / 8.0));
  p.drawLine(QPointF(size * 0.25, size * 0.5), QPointF(size * 0.45, size * 0.7));
  p.drawLine(QPointF(size * 0.45, size * 0.7), QPointF(size * 0.75, size * 0.3));
  return image;
}

// A bitmap on a magenta key colour: a red square with a blue bar.
inline QImage KeyedBitmap(int size = 16) {
  QImage image(size, size, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  QPainter p(&image);
  p.fillRect(2, 2, size - 4, size - 4, QColor(200, 30, 30));
  p.fillRect(2, size / 2 - 1, size - 4, 3, QColor(30, 30, 200));
  return image;
}

}  // namespace uitest
