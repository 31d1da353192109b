// The program's start before its window opens: the checks that can refuse it and
// the device transport. A program started from a desktop menu has no terminal to
// read, so every refusal is said in a box (through the message sink,
// platform/MessageBox.h) as well as on standard error, and the program then ends
// with kStartRefused.
#pragma once

#include <functional>
#include <string>

namespace app {

inline constexpr int kStartRefused = 2;
// The caption of the program's boxes before its window has one.
inline constexpr const char* kProgramCaption = "Ferrodan";

// Why `hostFolder` is no tool folder, or empty when it is one. A tool folder holds
// the tool settings (Configuration/System/MPToolSetting.ini, any case): a program
// started anywhere else (a desktop entry started in the home folder) would lay its
// run folders, and on the simulated line the line itself, out there.
std::string NotToolFolderReason(const std::string& hostFolder);

// Says `reason` on standard error ("ferrodan: <reason>") and in an error box;
// returns kStartRefused.
int RefuseStart(const std::string& reason);

// What the simulated line says when its transport did not start (sim/
// SimTransportFactory.h, which the program's entry reaches): why, and whether that
// refuses the start (saved drives that do not fit the line).
struct LineStartFailure {
  std::string error;
  bool refuses = false;
};

// The start in the current folder, in order: the tool folder check; on the
// simulated line the folder's run lock, held until the program ends (a runner or
// another window on the folder refuses the program, as does a lock file that
// cannot be opened); the configured device transport (a line that refuses, as
// `lineFailure` says, refuses the program; another transport that cannot start is
// said and the window opens without drives). Nothing is written in the folder
// before its checks passed. 0 when the window may open, else the exit status, the
// reason said.
int PrepareProgramStart(const std::function<LineStartFailure()>& lineFailure);

}  // namespace app
