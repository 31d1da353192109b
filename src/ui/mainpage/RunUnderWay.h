// Whether the main page has a run under way, from its Start until the run has
// ended and been counted. The other pages read it on the GUI thread: while it is
// true they write no parameter file and send nothing to a drive.
#pragma once

namespace mainpage {

bool MainPageRunActive();
void SetMainPageRunActive(bool active);

// The message of a page command refused for that reason.
inline constexpr const char* kRunUnderWayMessage =
    "A run is under way.\nThe parameter file and the drives can be used here once it has ended.";

}  // namespace mainpage
