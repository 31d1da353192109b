// A test rig for driving the window with real input events: when the program is
// started with FERRO_WIDGET_MAP naming a file, it rewrites that file (whole, through
// a rename) a few times a second with every visible top-level window and the named
// or captioned widgets inside them: where they are on the screen, whether they are
// enabled, and what they show. A script that moves the pointer and presses keys
// (XTest) reads the places it clicks from there.
//
// One line per entry, fields separated by TAB:
//   window  <title>  <class>  <x> <y> <w> <h>  <modal 0|1>
//   widget  <name>   <class>  <x> <y> <w> <h>  <enabled 0|1>  <text>
//   tab     <caption>         <x> <y> <w> <h>  <current 0|1>
// <name> is the object name, or empty; texts have their line ends as "\n".
#pragma once

#include <string>

namespace app {

// Starts the rewriting (needs the Qt application); "" does nothing.
void StartWidgetMap(const std::string& path);
// The map as it would be written now.
std::string DescribeWidgets();

}  // namespace app
