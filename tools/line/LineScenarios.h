// The scenarios shipped in the data folder (data/scenarios), by name, for the
// runner's help and for its answer to a scenario it cannot find.
#pragma once

#include <cstddef>
#include <string>

namespace line {

// "bad-blocks-10, flash-faults, ..." (sorted), or "none found" when the data
// folder holds no scenario. With `indent`, broken into lines of at most 80
// characters, each but the first indented by that many spaces.
std::string ShippedScenarioNames(size_t indent = 0);

}  // namespace line
