// The "sim" transport of the platform registry: the line the running program talks
// to when the platform setting "Transport" is "sim" (the default).
//
// Platform setting "SimScenario": a scenario file (host path), or the name of one of
// the scenarios shipped in the data folder's scenarios/ ("healthy-8"; DataFolder.h);
// empty gives the built-in healthy 8-slot line. A scenario in mode auto follows the tool's transport mode
// (key QX_U2A of [General Info] in .\Configuration\System\MPToolSetting.ini,
// default 1).
//
// The line writes its USB tree below the platform setting "SimSysfsRoot" (default
// "sim-sysfs" in the current folder) and, unless "SysfsRoot" is set, points the
// platform and the enumeration library at it; removals and arrivals go to the
// process's device-change source.
//
// The line keeps its drives in the tool folder (platform setting "SimLineState",
// default "sim-line.state" in the current folder; LineState.h): the factory puts
// the saved drives onto the line it builds, and the line saves them whenever a
// pass of the station ends. A saved line that does not fit the scenario stops the
// line (no transport) with the reason in SimLineError(), and so does a folder
// whose last pass could not save its drives (SavedLineCheck.h).
//
// Each slot's command log keeps the scenario's `command_log` entries, else the
// platform setting "SimCommandLog" (default 1000; 0: no log).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sim {

class SimLine;

// Registers the factory "sim" with the platform's transport registry. The program
// calls it once at start-up, before the transport is first used.
void RegisterSimTransport();

// The line built by the factory (nullptr before the transport was first used or
// when the scenario could not be loaded).
std::shared_ptr<SimLine> ActiveSimLine();

// Where the program's line keeps its drives (see above).
std::string LineStatePath();
// Why the factory could not build the line, or the line could not save its
// drives the last time; empty when nothing went wrong.
std::string SimLineError();
// True when the factory built no line because the saved drives did not fit.
bool SavedLineRefused();

inline constexpr uint32_t kProgramCommandLogEntries = 1000;
// The command log size of the program's line when the scenario gives none.
uint32_t ProgramCommandLogEntries();

// Finds the scenario named by `setting` (see above); empty when there is none.
std::string FindScenarioFile(const std::string& setting);

}  // namespace sim
