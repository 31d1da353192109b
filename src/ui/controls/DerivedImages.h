// Images the image button derives from the ones it is given: grey and dimmed copies
// (for the "out" image) and the transparency of a bitmap's key colour.
#pragma once

#include <QImage>
#include <optional>

#include "ui/controls/ColorRef.h"

namespace ctl {

// Which pixels a derived copy changes: for a bitmap every pixel but the key
// colour; for an icon (no key) every visible pixel that is not black.
enum class DeriveKind { Grey, Dim };
QImage DeriveImage(const QImage& source, DeriveKind kind, std::optional<ColorRef> keyColor);

// The bitmap with every pixel of the key colour made transparent.
QImage ApplyKeyColor(const QImage& bitmap, ColorRef keyColor);

}  // namespace ctl
