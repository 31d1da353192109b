// The one folder the program reads its shipped data from (simulator scenarios now;
// language files and images as they come), found in this order:
//   1. the platform setting "DataFolder", when it is set;
//   2. the installed share folder beside the program (<prefix>/bin/<program> reads
//      <prefix>/share/ferrodan), when it exists;
//   3. the source tree's data/ folder, which the build gives a program that runs from
//      the build tree, when it exists.
// Empty when none of them is there.
#pragma once

#include <string>

namespace plat {

std::string DataFolder();

// The same choice from given facts (for tests): `setting` (empty: not set), the
// folder of the program's file and the build's data folder.
std::string ChooseDataFolder(const std::string& setting, const std::string& executableFolder,
                             const std::string& buildDataFolder);

// Where the installed share folder lies, seen from the folder of the program's file.
inline constexpr const char* kInstalledDataFromProgram = "../share/ferrodan";

}  // namespace plat
