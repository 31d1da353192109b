// One step of a line history, run the way the line runner runs a station in a
// tool folder that goes on: in a process of its own (a child of the walk), with
// the simulated line of the history's scenario on virtual time, the drives of the
// folder's saved line, the tool folder laid out from the sample recipe set, the
// real worker pool and run workers, and the runner's JSON as its record. Before
// the pass the step's slots are emptied or refilled on the line; a step with a
// stop runs its slots one after another and raises the operator's stop right
// after the named report line of its slot, so the same step stops at the same
// point on every run.
#pragma once

#include <string>

#include "line/walk/WalkHistory.h"

namespace walk {

struct StepPlace {
  std::string recipes;   // the sample recipe set
  std::string scenario;  // the history's scenario file
  std::string folder;    // the tool folder (kept from step to step)
  std::string output;    // where the step's JSON goes (outside the tool folder)
  bool u2a = false;
  int index = 0;  // the step's place in its history: its virtual day
};

struct StepResult {
  int status = -1;    // the runner's exit status: 0 every slot passed, 1 not, 2 bad input
  std::string json;   // the runner's JSON (the rack: its slots as "slot N  outcome" lines)
  std::string error;  // what the step said on its standard error
};

StepResult RunStep(const Step& step, const StepPlace& place);

// The station number of a TestStation text (FQC is QC's); -1 for none.
int StationNumber(const std::string& station);

}  // namespace walk
