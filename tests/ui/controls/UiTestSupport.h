// Helpers of the control tests: a tool folder with its settings file, painting a
// widget offscreen, and looking at the pixels.
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <cstdio>
#include <set>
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
inline int CountColor(const QImage& image, const QColor& color, int top, int bottom, int left = 0, int right = -1) {
  if (right < 0) right = image.width();
  int count = 0;
  for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y) {
    for (int x = std::max(0, left); x < std::min(right, image.width()); ++x) {
      if (image.pixelColor(x, y).rgb() == color.rgb()) ++count;
    }
  }
  return count;
}

// Screenshots for a person to look at go to $FERRO_SCREENSHOT_DIR, or a
// "ferro-ui-screenshots" folder in the system's temporary folder.
inline QString ScreenshotDir() {
  const QString dir = qEnvironmentVariableIsSet("FERRO_SCREENSHOT_DIR") ? qEnvironmentVariable("FERRO_SCREENSHOT_DIR")
                                                                        : QDir::temp().filePath("ferro-ui-screenshots");
  QDir().mkpath(dir);
  return dir;
}

// The number of colours of the image, counted up to `enough`.
inline int ColourCount(const QImage& image, int enough) {
  std::set<QRgb> seen;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      seen.insert(image.pixel(x, y));
      if (static_cast<int>(seen.size()) >= enough) return enough;
    }
  }
  return static_cast<int>(seen.size());
}

// Shows the widget and saves what it paints as `name` (a PNG) in ScreenshotDir.
// What it captured must be the widget, at its size, with something painted on it:
// a capture of one or two colours is a page that drew nothing of its own.
inline void SaveScreenshot(QWidget& page, const char* name) {
  page.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  QCoreApplication::processEvents();
  const QString path = QDir(ScreenshotDir()).filePath(QString::fromLatin1(name));
  const QImage image = page.grab().toImage();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.size(), page.size() * page.devicePixelRatioF()) << name << ": the capture is not the whole widget";
  EXPECT_GE(ColourCount(image, 3), 3) << name << ": the capture is of one or two colours";
  ASSERT_TRUE(image.save(path)) << path.toStdString();
  std::printf("screenshot: %s\n", path.toStdString().c_str());
}

}  // namespace uitest
