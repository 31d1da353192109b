// What a tool folder's saved line (LineState.h) allows a run, known before the run
// writes anything: a saved line that does not fit the run's line is refused, and
// so is a folder whose last pass could not save its drives.
//
// When the line cannot be saved at the end of a pass, the folder keeps the line
// saved before that pass, which does not hold what the pass did to the drives; the
// next station on those drives would test drives that never went through it. The
// failed save therefore leaves a marker beside the saved line ("<state>.unsaved",
// holding the reason; an empty one when even that could not be written), and a
// run that starts on the folder is refused while it is there. A later save of the
// same line (the window's next pass, its drives still in memory) removes it.
// Deleting the marker goes on with the drives as saved before the failed pass.
#pragma once

#include <string>

namespace sim {

class SimLine;
struct Scenario;

// "<statePath>.unsaved".
std::string UnsavedLineMarker(const std::string& statePath);

// Saves `line` to `statePath` at the end of a pass. False with `error` naming the
// file and the system's error; the marker is then left beside it. On success a
// marker left before is removed.
bool SaveLineAfterPass(SimLine& line, const std::string& statePath, std::string& error);

// The refusal of a folder whose last pass could not save its line; empty when the
// marker is not there.
std::string UnsavedLineRefusal(const std::string& statePath);

// Whether a run of `scenario` (in U2A mode or not) may go on with the line saved in
// `statePath`: builds the scenario's line in memory and puts the saved drives onto
// it, writing nothing. False with the reason (the marker's refusal, or why the saved
// line does not fit); true also when nothing was saved.
bool SavedLineFits(const Scenario& scenario, bool u2a, const std::string& statePath, std::string& error);

}  // namespace sim
