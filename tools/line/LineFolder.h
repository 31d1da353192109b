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
// section, flash list, error list, captions) and the run's keys of the tool
// settings (TestStation, QX_U2A, SlotNumber) are laid again, each only where its
// text changes; the firmware images only where one is missing. A folder goes on
// when it holds the parameter file, the tool settings, the serial-number rule file
// or a saved line; it must then hold all three files: one that is missing refuses
// the runner's run with its name and is never laid again (a rule file laid anew
// would hand out the folder's serial numbers a second time).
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

// Whether the folder was laid out before (see above).
bool ToolFolderGoesOn(const std::string& toolFolder);
// The refusal of a folder that goes on without one of its kept files; writes
// nothing. True for a new folder.
bool CheckToolFolder(const std::string& toolFolder, std::string& error);

// Lays the folder out; false with a message naming what is missing. It lays a
// kept file that is missing (the end-to-end tests rebuild their folders so): the
// line runner calls CheckToolFolder first and refuses such a folder.
bool PrepareToolFolder(const FolderPlan& plan, FolderResult& result, std::string& error);

// Lays the settings files a run's start reads (parameter file, tool settings,
// flash list, error list and serial-number rule) into `stagingFolder` as the
// layout would leave them in the tool folder (the kept rule file as the folder
// holds it), writing nothing in the tool folder: the runner makes the start's
// checks on them before its first write. False with the layout's refusal.
bool StageRunSettings(const FolderPlan& plan, const std::string& stagingFolder, std::string& error);

// The station log folder's name ("MP", "QC", "EA", "RDTtest", "RDTlog").
std::string StationLogFolder(int station);

}  // namespace line
