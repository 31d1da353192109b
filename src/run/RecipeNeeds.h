// What Start asks of the parameter file for the chosen station, from the
// recipe-key catalogue (engine/RecipeKeys.h): every key the station cannot run
// without (the catalogue's neededBy column), in the section the station reads it
// from (its own section for a station key), and every value a key may hold (the
// values column). A key the file lacks would be read as its default (a DDR size of
// 0, no flash type, no erase choice of an MP station, no burn-in check), and every
// drive would fail on it, or pass with an empty model name; a value outside the
// key's values is read by no rule (AutoCapacity_Enable=2 fails every drive's scan).
// A file cut short (a copy or a save stopped half way) loses the keys after the
// cut. Start refuses such a file, naming it, the section and the key, before any
// serial number is drawn, as it refuses a file that is no settings file at all.
#pragma once

#include <string>

namespace runstart {

// "Recipe file <host path> lacks [<section>] <key>, which station <name> needs" for
// the first key the station needs that `paramFile` lacks (the shared sections'
// keys first, then the station's own; a key the station reads only while another
// key holds a value, the catalogue's neededWhenBy, is needed while it holds it,
// and the text ends " with [<section>] <key>=<value>"), else "Recipe file <host path> holds
// [<section>] <key>=<value>, which station <name> cannot run with: the key takes
// <values>" for the first value outside its key's values, else "Recipe file <host
// path> names [<section>] <key>=<name>, which station <name> reads: <host path>
// is missing or empty" for a file the station's flows would read by that name
// (the MP stations' copy-compare pattern); empty when the file holds every key the
// station needs, each with a value its key takes, and names no file that is not there.
std::string RecipeKeyRefusal(int station, const std::string& paramFile);

}  // namespace runstart
