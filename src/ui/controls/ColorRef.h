// COLORREF colour values (0x00BBGGRR) as the tool's callers pass them, and their
// conversion to Qt colours.
#pragma once

#include <QColor>
#include <cstdint>

namespace ctl {

using ColorRef = uint32_t;

// The "system colour" marker that several colour setters accept.
inline constexpr ColorRef kDefaultColor = 0xFFFFFFFFu;

constexpr ColorRef MakeColorRef(int red, int green, int blue) {
  return static_cast<ColorRef>((red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16));
}
constexpr int RedOf(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

inline QColor ToQColor(ColorRef c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }
inline ColorRef FromQColor(const QColor& c) { return MakeColorRef(c.red(), c.green(), c.blue()); }

}  // namespace ctl
