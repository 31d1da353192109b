// A scratch tool folder for the benches that run a station: laid out from the sample
// recipe set, made the current folder and the program folder, with an empty sysfs
// root so that nothing of this PC is listed as a drive.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "line/LineFolder.h"

namespace benchsupport {

// Lays out the folder (name prefix under the temporary folder) for `station` with
// `slotNumber` slots. False, with nothing made current, when any step fails.
inline bool LayOutToolFolder(const char* prefix, const char* stationText, int station, int slotNumber,
                             std::string& folder, line::FolderResult& laid, std::string& recipeFolder) {
  namespace fs = std::filesystem;
  folder = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(folder.data())) return false;
  line::FolderPlan plan;
  plan.recipeFolder = line::FindRecipeFolder("");
  plan.toolFolder = folder;
  plan.stationText = stationText;
  plan.station = station;
  plan.slotNumber = slotNumber;
  std::string error;
  if (plan.recipeFolder.empty() || !line::PrepareToolFolder(plan, laid, error)) return false;
  if (::chdir(folder.c_str()) != 0) return false;
  const std::string sysfs = folder + "/no-sysfs";
  fs::create_directories(sysfs);
  ::setenv("FERRO_SYSFSROOT", sysfs.c_str(), 1);
  recipeFolder = plan.recipeFolder;
  return true;
}

}  // namespace benchsupport
