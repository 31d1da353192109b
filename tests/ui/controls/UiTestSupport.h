// Helpers of the control tests: a tool folder with its settings file, painting a
// widget offscreen, and looking at the pixels.
#pragma once

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <string>

#include "platform/Profile.h"
#include "support/TempDir.h"

namespace uitest {

// A scratch tool folder made current, with ".\Configuration\System\MPToolSetting.ini".
class ToolFolder {
 public:
  explicit ToolFolder(const std::string& generalInfo = "") { Write(generalInfo); }
  void Write(const std::string& generalInfo) {
    dir_.write("Configuration/System/MPToolSetting.ini", "[General Info]\r\n" + generalInfo);
    plat::InvalidateProfileCache();
  }
  const testsupport::TempDir& dir() const { return dir_; }

 private:
  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_{dir_.path()};
};

// Runs posted events (queued repaints) and paints the widget into an image.
inline QImage Paint(QWidget& widget) {
  QCoreApplication::processEvents();
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Number of pixels of `color` in the rows [top, bottom) of the image.
inline int CountColor(const QImage& image, const QColor& color, int top, int bottom, int left = 0,
                      int right = -1) {
  if (right < 0) right = image.width();
  int count = 0;
  for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y) {
    for (int x = std::max(0, left); x < std::min(right, image.width()); ++x) {
      if (image.pixelColor(x, y).rgb() == color.rgb()) ++count;
    }
  }
  return count;
}

}  // namespace uitest
