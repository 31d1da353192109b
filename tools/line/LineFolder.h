// The scratch tool folder of a line run: the sample recipe set of data/recipes
// laid out the way the program finds its files, with the firmware images the
// image tool's builder writes.
//
//   <folder>/param.ini                            recipes/param.ini + every stations/*.ini
//   <folder>/Configuration/System/MPToolSetting.ini   with TestStation, QX_U2A, SlotNumber
//   <folder>/Configuration/System/FlashInfo.ini, ErrorCodeList.txt, ENG.ini (when the set has it)
//   <folder>/drive_c/SATA_Setting.ini             (C: is the tool folder's drive)
//   <folder>/PC_MAC_Address.txt
//   <folder>/FW/*.bin                             sample images
//   <folder>/<WorkingNo>_<PC>/<station log folder>/   log root with its report folders
//
// A folder laid out before goes on as it is: the files the runs keep writing (the
// serial-number rule with its counter, the results file, the serial records and
// logs below the log root, the tool settings the program stores) are left as
// they are, so one folder never issues a serial number twice and never loses a
// results line. Only the inputs of the run (parameter file with every station's
// section, flash list, error list, captions, firmware images) and the run's keys
// of the tool settings (TestStation, QX_U2A, SlotNumber) are laid again.
#pragma once

#include <string>

namespace line {

struct FolderPlan {
  std::string recipeFolder;  // data/recipes
  std::string toolFolder;    // the scratch folder (made when missing)
  std::string stationText;   // TestStation text: "MP", "QC", ...
  int station = 0;           // its number
  bool u2a = false;
  int slotNumber = 8;  // SlotNumber of the tool settings
};

struct FolderResult {
  std::string logFolder;    // the station log folder, a system path text (".\WO0001_PC\MP")
  std::string resultsFile;  // the results file, a system path text
  bool continued = false;   // the folder had been laid out by an earlier run
};

// The recipe folder: `given` when not empty, else recipes/ of the data folder
// (platform/DataFolder.h); empty when there is none.
std::string FindRecipeFolder(const std::string& given);

// Lays the folder out; false with a message naming what is missing.
bool PrepareToolFolder(const FolderPlan& plan, FolderResult& result, std::string& error);

// The station log folder's name ("MP", "QC", "EA", "RDTtest", "RDTlog").
std::string StationLogFolder(int station);

}  // namespace line
