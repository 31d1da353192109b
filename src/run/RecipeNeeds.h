// The keys of the parameter file a station cannot run without: a key the file
// lacks would be read as its default (a DDR size of 0, no flash type, no burn-in
// firmware), and every drive would fail on it, or pass with an empty model name.
// A file cut short (a copy or a save stopped half way) loses the keys after the
// cut: Start refuses it, naming the first key it lacks, before any serial number
// is drawn, as it refuses a file that is no settings file at all.
#pragma once

#include <string>

namespace runstart {

// "Recipe file <host path> lacks [<section>] <key>, which station <name> needs"; empty
// when the parameter file `paramFile` holds every key `station` needs.
std::string MissingRecipeKeyMessage(int station, const std::string& paramFile);

}  // namespace runstart
