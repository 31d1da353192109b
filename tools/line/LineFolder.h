// The scratch tool folder of a line run: the sample recipe set of data/recipes
// laid out the way the program finds its files, with the firmware images the
// image tool's builder writes.
//
//   <folder>/param.ini                            recipes/param.ini + every stations/*.ini
//   <folder>/Configuration/System/MPToolSetting.ini   with TestStation, QX_U2A, SlotNumber
//   <folder>/Configuration/System/FlashInfo.ini, ErrorCodeList.txt, ENG.ini (when the set has it)
//   <folder>/drive_c/SATA_Setting.ini             (C: is the tool folder's drive; where the
//                                                 platform setting DriveRoot_C moves C:, there)
//   <folder>/PC_MAC_Address.txt
//   <folder>/FW/*.bin                             sample images
//   <folder>/<WorkingNo>_<PC>/<station log folder>/   log root with its report folders
//
// A folder laid out before goes on as it is: the recipe and the settings the
// engineer keeps there (param.ini as Set Param saved it or a hand edited it, the
// flash list, the error list, the captions, the tool settings the program stored)
// and the files the runs keep writing (the serial-number rule with its counter,
// the results file, the serial records and logs below the log root) are left as
// they are, so one folder never issues a serial number twice, never loses a
// results line and never loses a recipe change. A file of the recipe set the
// folder lacks is laid; the set is laid over the folder's own files only when the
// plan asks for it, and each file it then replaces is said. Of the tool settings
// only the run's keys are set (QX_U2A and SlotNumber of the line, TestStation
// unless the plan keeps the folder's), and each value they replace is said. The
// firmware images are laid only where one is missing. A folder goes on when it
// holds the parameter file, the tool settings, the serial-number rule file, a
// saved line or a run's records (a results file or the serial record below a log
// root); it must then hold all three files, and the rule file its counter
// (SerialNum) and prefix (SerialNumMask): a folder without one is refused with its
// name and never laid again (a rule file laid anew would hand out the folder's
// serial numbers a second time). A new folder is marked while it is laid out
// ("ferrodan-layout.unfinished", removed last): a folder that holds the mark and
// neither a saved line nor a serial record was never run in (its layout was
// stopped half way) and is laid anew. A work order that would put the log root
// outside the folder is refused.
#pragma once

#include <string>
#include <vector>

namespace line {

struct FolderPlan {
  std::string recipeFolder;  // data/recipes
  std::string toolFolder;    // the scratch folder (made when missing)
  std::string stationText;   // TestStation text: "MP", "QC", ...
  int station = 0;           // its number
  bool u2a = false;
  int slotNumber = 8;  // SlotNumber of the tool settings
  // A folder that goes on keeps its TestStation (--prepare without --station: the
  // window's own choice stays).
  bool keepStation = false;
  // A folder that goes on gets the recipe set's files over its own (said in
  // `replaced`); by default it keeps them.
  bool layRecipesAgain = false;
};

struct FolderResult {
  std::string logFolder;    // the station log folder, a system path text (".\WO0001_PC\MP")
  std::string resultsFile;  // the results file, a system path text
  bool continued = false;   // the folder had been laid out by an earlier run
  // What the layout replaced in a folder that goes on, one line each
  // ("Configuration/System/MPToolSetting.ini: TestStation=RDT replaced by TestStation=MP").
  std::vector<std::string> replaced;
};

// The recipe folder: `given` when not empty, else recipes/ of the data folder
// (platform/DataFolder.h); empty when there is none.
std::string FindRecipeFolder(const std::string& given);

// Whether the folder was laid out before (see above).
bool ToolFolderGoesOn(const std::string& toolFolder);
// The refusal of a folder that goes on without one of its kept files, or whose
// serial-number rule has no counter or prefix; writes nothing. True for a new folder.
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
