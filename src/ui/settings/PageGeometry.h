// Where the settings page places its controls: computed from the page's own
// rectangle, as the page laid itself out on its first showing. The groups keep
// their order and stated sizes; the rows inside them are this page's own.
#pragma once

#include <QRect>

#include "ui/settings/PageControls.h"

namespace settings {

// Places and shows every control but the animation 1550 and "Detect ID" 1778
// (placed hidden) and the parameter-file path group and message list (hidden);
// gives every control the page font (Arial, 14 pixels high).
void LayoutControls(const PageControls& controls, const QRect& page);

}  // namespace settings
