#include "line/LineFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "device/StationHelpers.h"
#include "engine/rules/SafeFileName.h"
#include "platform/DataFolder.h"
#include "platform/Files.h"
#include "platform/HostFiles.h"
#include "platform/IniDocument.h"
#include "platform/Paths.h"
#include "platform/SystemFacts.h"
#include "run/RecipeFiles.h"
#include "run/SerialRuleCheck.h"
#include "sim/FirmwareImageBuilder.h"
#include "sim/LineState.h"

namespace fs = std::filesystem;

namespace line {
namespace {

constexpr const char* kMacAddress = "02005E10CAFE";

bool ReadText(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  text = out.str();
  return true;
}

// Writes a temporary file of its own beside `path` (a name no other process
// uses) and renames it over `path`, so a reader (or a run stopped half way) never
// meets a half-written settings file. A file that already holds `text` is left
// as it is: a folder that goes on is not written where nothing changes.
bool WriteText(const fs::path& path, const std::string& text) {
  std::string now;
  if (ReadText(path, now) && now == text) return true;
  std::error_code ec;
  fs::create_directories(path.parent_path(), ec);
  return plat::detail::WriteHostFileAtomic(path.string(), text.data(), text.size());
}

// Writes `text` only when `path` does not exist yet (a file the runs go on with).
bool WriteTextOnce(const fs::path& path, const std::string& text) {
  std::error_code ec;
  return fs::exists(path, ec) || WriteText(path, text);
}

// The section of the tool settings (and of param.ini) the run's keys lie in.
constexpr const char* kGeneralInfo = "General Info";

// The files a layout writes once and the runs then keep: a folder that holds any
// of them (or a saved line) goes on, and must hold them all (the rule file where
// the folder's runs read it, RuleFileOf).
constexpr const char* kToolSettingsFile = "Configuration/System/MPToolSetting.ini";
constexpr const char* kRuleFile = "drive_c/SATA_Setting.ini";
const char* const kKeptFiles[] = {"param.ini", kToolSettingsFile, kRuleFile};
constexpr const char* kRuleFileName = "SATA_Setting.ini";

bool AllSampleImagesThere(const fs::path& folder) {
  std::error_code ec;
  for (const std::string& name : sim::SampleImageNames())
    if (!fs::is_regular_file(folder / name, ec)) return false;
  return true;
}

// Whether `name` is a record a run of the folder wrote: the serial record or a
// results file ("WO_<working order>_<tag>.txt").
bool IsRecordFile(const std::string& name) {
  return name == "SATA_RecordSN.ini" ||
         (name.rfind("WO_", 0) == 0 && name.size() > 7 && name.compare(name.size() - 4, 4, ".txt") == 0);
}

// Whether the folder holds a run's records: below its log roots
// (<working order>_<PC>\<station>\), where the serial record and the results
// files lie.
bool HoldsRecords(const fs::path& tool) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(tool, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it.depth() >= 2) it.disable_recursion_pending();
    if (it.depth() == 0) {
      const std::string top = it->path().filename().string();
      if (top == "FW" || top == "Configuration" || top == "sim-sysfs" || top == "drive_c") {
        it.disable_recursion_pending();
        continue;
      }
    }
    if (it->is_regular_file(ec) && IsRecordFile(it->path().filename().string())) return true;
  }
  return false;
}

// The shared serial-number rule file of a folder's runs: SATA_Setting.ini at the
// root of the tool drive as the program finds it from the folder (drive_c below
// it, or the root the platform setting DriveRoot_<letter> moves it to), the file
// the draw and the start read.
fs::path SharedRuleFileOf(const fs::path& tool) {
  return fs::path(plat::DriveRootIn(plat::ToolDriveLetter(), tool.string())) / kRuleFileName;
}

// The serial-number rule's file of a folder: its tool settings when they say
// UseLocalSN, else the shared one.
fs::path RuleFileOf(const fs::path& tool) {
  std::string toolSettings;
  if (ReadText(tool / kToolSettingsFile, toolSettings)) {
    const std::optional<std::string> local =
        plat::ini::IniDocument::Parse(toolSettings).Get("General Info", "UseLocalSN");
    if (local && !local->empty() && std::atoi(local->c_str()) != 0) return tool / kToolSettingsFile;
  }
  return SharedRuleFileOf(tool);
}

// The marker a layout of a new folder leaves while it lays it: a folder that holds
// it and no run's records or saved line was never run in, and is laid anew.
constexpr const char* kLayoutMarker = "ferrodan-layout.unfinished";
bool LayoutUnfinished(const fs::path& tool) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(tool / kLayoutMarker, ec));
}

std::string ResultsTag(int station) {
  const std::string folder = StationLogFolder(station);
  return folder == "RDTlog" || folder == "QC" ? "Init" : folder;
}

}  // namespace

std::string StationLogFolder(int station) {
  switch (station) {
    case kStationEraseAll: return "EA";
    case kStationRDT:
    case kStationReRDT: return "RDTtest";
    case kStationRDTResult: return "RDTlog";
    case kStationQC:
    case kStationUpdateFW: return "QC";
    default: return "MP";
  }
}

std::string FindRecipeFolder(const std::string& given) {
  std::error_code ec;
  if (!given.empty()) return fs::is_directory(given, ec) ? fs::absolute(given).string() : std::string();
  const std::string data = plat::DataFolder();
  if (data.empty()) return {};
  const fs::path recipes = fs::path(data) / "recipes";
  return fs::is_regular_file(recipes / "param.ini", ec) ? recipes.string() : std::string();
}

bool ToolFolderGoesOn(const std::string& toolFolder) {
  const fs::path tool(toolFolder);
  std::error_code ec;
  const bool savedLine = fs::exists(fs::symlink_status(tool / sim::kLineStateFileName, ec));
  // A layout stopped half way (killed) left files, but no run saved drives or drew
  // a number on them (its runs start after the mark is gone).
  if (LayoutUnfinished(tool) && !savedLine && runstart::SerialRecordsBelow(toolFolder).empty()) return false;
  for (const char* file : kKeptFiles)
    if (fs::exists(fs::symlink_status(tool / file, ec))) return true;
  return savedLine || HoldsRecords(tool);
}

bool CheckToolFolder(const std::string& toolFolder, std::string& error) {
  if (!ToolFolderGoesOn(toolFolder)) return true;
  const fs::path tool(toolFolder);
  std::error_code ec;
  const fs::path ruleFile = RuleFileOf(tool);
  // The files the runs write in place: never a link or anything else than a plain file.
  for (const fs::path& file : {tool / "param.ini", tool / kToolSettingsFile, ruleFile}) {
    if (const std::string refusal = plat::FolderFileRefusal(file.string()); !refusal.empty()) {
      error = "the tool folder " + tool.string() + ": " + refusal;
      return false;
    }
  }
  const bool ran = fs::exists(fs::symlink_status(tool / sim::kLineStateFileName, ec)) || HoldsRecords(tool);
  for (const fs::path& file : {tool / "param.ini", tool / kToolSettingsFile, ruleFile}) {
    if (fs::is_regular_file(file, ec)) continue;
    const std::string below = file.lexically_relative(tool).generic_string();
    const std::string shown = below.starts_with("..") ? file.string() : below;
    error = ran ? "the tool folder " + tool.string() + " goes on but has no " + shown +
                      "; it is never laid again from the recipe set (its serial counter and settings would start "
                      "over): put the file back, or use a new folder"
                : "the tool folder " + tool.string() + " has no " + shown +
                      ", though no run left its records or a saved line there: it holds files of a layout that did "
                      "not finish, without the mark a layout leaves until it has; it is not laid over: put the file "
                      "back, or empty the folder to lay it anew";
    return false;
  }
  // A rule file without its counter or its prefix would hand out the folder's
  // numbers again (from 1, or without the prefix): it is refused as a missing one.
  std::string ruleText;
  if (!ReadText(ruleFile, ruleText)) {
    error = "cannot read " + ruleFile.string();
    return false;
  }
  // One that is no settings file at all is refused by the start's check, naming that.
  if (SettingsTextProblem(ruleText)) return true;
  const plat::ini::IniDocument rule = plat::ini::IniDocument::Parse(ruleText);
  for (const char* key : {"SerialNum", "SerialNumMask"}) {
    const std::optional<std::string> value = rule.Get("General Info", key);
    if (value && !value->empty()) continue;
    error = "the tool folder " + tool.string() + " goes on but its serial-number rule " + ruleFile.string() +
            " has no [General Info] " + key + (std::string(key) == "SerialNum" ? " (its counter)" : " (its prefix)") +
            "; it is never laid again from the recipe set (its serial counter would start over): "
            "put the rule back, or use a new folder";
    return false;
  }
  return true;
}

namespace {

// One file a layout lays: its place in the tool folder and the text it lays there.
struct LaidFile {
  fs::path rel;
  std::string text;
};

// The texts a layout lays: the recipe set's, the tool settings with the run's keys
// set over what the folder keeps, and what a folder that goes on keeps instead.
struct FolderTexts {
  std::vector<LaidFile> recipe;  // param.ini, flash list, error list, captions (when the set has them)
  std::string toolSettings, rule;
  std::vector<std::string> notes;  // what a folder that goes on has replaced
};

const fs::path kSystemFolder = fs::path("Configuration") / "System";

bool ComposeTexts(const FolderPlan& plan, bool goesOn, FolderTexts& texts, std::string& error) {
  const fs::path recipes(plan.recipeFolder);
  const fs::path tool(plan.toolFolder);
  std::error_code ec;
  std::string param, stationParts, flashInfo, errorList, toolSettings;
  const struct {
    const char* name;
    std::string* text;
  } inputs[] = {{"param.ini", &param},
                {"MPToolSetting.ini", &toolSettings},
                {"SATA_Setting.ini", &texts.rule},
                {"FlashInfo.ini", &flashInfo},
                {"ErrorCodeList.txt", &errorList}};
  for (const auto& input : inputs) {
    if (!ReadText(recipes / input.name, *input.text)) {
      error = "the recipe set " + recipes.string() + " has no " + input.name;
      return false;
    }
  }
  // Every station's part joins the parameter file, not only the chosen one's: the
  // window chooses its station on the page, and a station whose section is missing
  // would run on defaults (an RDT without its burn-in firmware).
  for (int station = kStationEraseAll; station <= kStationReRDT; ++station) {
    const std::string stationFile = GetStationFolderName(station) + ".ini";
    std::string stationPart;
    if (!ReadText(recipes / "stations" / stationFile, stationPart)) {
      error = "the recipe set " + recipes.string() + " has no stations/" + stationFile;
      return false;
    }
    // One that is no settings text would land below the last section there, so it
    // is refused here, by its name.
    if (const std::optional<std::string> problem = SettingsTextProblem(stationPart)) {
      error =
          "the recipe file " + (recipes / "stations" / stationFile).string() + " is not a settings file: " + *problem;
      return false;
    }
    if (!stationPart.empty() && stationPart.back() != '\n') stationPart += "\r\n";
    stationParts += stationPart;
  }
  texts.recipe.push_back({"param.ini", param + "\r\n" + stationParts});
  texts.recipe.push_back({kSystemFolder / "FlashInfo.ini", flashInfo});
  texts.recipe.push_back({kSystemFolder / "ErrorCodeList.txt", errorList});
  // The captions of the window, when the recipe set carries them.
  std::string captions;
  if (ReadText(recipes / "ENG.ini", captions)) texts.recipe.push_back({kSystemFolder / "ENG.ini", captions});

  // A folder that goes on keeps its tool settings (what the program stored in
  // them); only the run's own keys change, each said where it replaces a value.
  const fs::path toolSettingsFile = tool / kToolSettingsFile;
  if (fs::exists(toolSettingsFile, ec) && !ReadText(toolSettingsFile, toolSettings)) {
    error = "cannot read " + toolSettingsFile.string();
    return false;
  }
  // Each key is found and set by the rules the program reads it by (any case,
  // blanks around it, the first of its name): the value set is the one the run
  // reads.
  plat::ini::IniDocument settings = plat::ini::IniDocument::Parse(toolSettings);
  const auto setKey = [&](const std::string& key, const std::string& value) {
    const std::optional<std::string> held = settings.Get(kGeneralInfo, key);
    if (goesOn && held && *held != value)
      texts.notes.push_back(std::string(kToolSettingsFile) + ": " + key + "=" + *held + " replaced by " + key + "=" +
                            value);
    settings.Set(kGeneralInfo, key, value);
  };
  if (!goesOn || !plan.keepStation) setKey("TestStation", plan.stationText);
  setKey("QX_U2A", plan.u2a ? "1" : "0");
  setKey("SlotNumber", std::to_string(plan.slotNumber));
  texts.toolSettings = settings.Serialize();
  return true;
}

// The text a layout leaves at `rel` below the tool folder: on a folder that goes
// on, the folder's own where it holds the file (its param.ini, lists and captions
// as the engineer left them); else, or when the plan asks for the recipe set
// again, the set's.
const std::string& LaidText(const FolderPlan& plan, bool goesOn, const LaidFile& file, std::string& kept) {
  if (goesOn && !plan.layRecipesAgain && ReadText(fs::path(plan.toolFolder) / file.rel, kept)) return kept;
  return file.text;
}

}  // namespace

bool StageRunSettings(const FolderPlan& plan, const std::string& stagingFolder, std::string& error) {
  const bool goesOn = ToolFolderGoesOn(plan.toolFolder);
  FolderTexts texts;
  if (!ComposeTexts(plan, goesOn, texts, error)) return false;
  const fs::path staging(stagingFolder);
  // The rule file the folder keeps is the one its run reads; a new folder's is the
  // set's. One outside the folder (a moved drive root) is checked where it lies.
  const fs::path sharedRule = SharedRuleFileOf(plan.toolFolder);
  const fs::path ruleBelow = sharedRule.lexically_relative(plan.toolFolder);
  std::string rule;
  if (ReadText(sharedRule, rule)) texts.rule = rule;
  bool written =
      WriteText(staging / kToolSettingsFile, texts.toolSettings) &&
      (ruleBelow.empty() || ruleBelow.begin()->string() == ".." || WriteText(staging / ruleBelow, texts.rule));
  for (const LaidFile& file : texts.recipe) {
    std::string kept;
    written = written && WriteText(staging / file.rel, LaidText(plan, goesOn, file, kept));
  }
  // The folder's serial records, which the start's rule check reads (a link as a link).
  for (const std::string& record : runstart::SerialRecordsBelow(plan.toolFolder)) {
    const fs::path staged = staging / fs::path(record).lexically_relative(plan.toolFolder);
    std::error_code ec;
    fs::create_directories(staged.parent_path(), ec);
    if (fs::is_symlink(fs::symlink_status(record, ec))) fs::copy_symlink(record, staged, ec);
    else fs::copy_file(record, staged, ec);
    written = written && !ec;
  }
  if (!written) error = "cannot write the settings files to check below " + staging.string();
  return written;
}

bool PrepareToolFolder(const FolderPlan& plan, FolderResult& result, std::string& error) {
  const fs::path tool(plan.toolFolder);
  std::error_code ec;
  fs::create_directories(tool, ec);
  if (!fs::is_directory(tool, ec)) {
    error = "cannot make the tool folder " + tool.string();
    return false;
  }
  result.continued = ToolFolderGoesOn(plan.toolFolder);
  FolderTexts texts;
  if (!ComposeTexts(plan, result.continued, texts, error)) return false;
  const fs::path toolSettingsFile = tool / kToolSettingsFile;

  // The work order names the log root and the results file: one name in the folder.
  std::string param;
  for (const LaidFile& file : texts.recipe) {
    std::string kept;
    if (file.rel == "param.ini") param = LaidText(plan, result.continued, file, kept);
  }
  // The working order as the program reads it.
  const std::string workingNo =
      plat::ini::IniDocument::Parse(param).Get(kGeneralInfo, "WorkingNo").value_or(std::string("WO"));
  if (NameLeavesFolder(workingNo)) {
    error = "[General Info] WorkingNo=" + workingNo + " of " + (tool / "param.ini").string() +
            " would put the log folders outside the tool folder; give the work order as one name";
    return false;
  }

  // A new folder is marked until its layout is done: one stopped half way is laid
  // anew by the next run rather than taken for a folder that goes on.
  const fs::path marker = tool / kLayoutMarker;
  if (!result.continued && !WriteText(marker, "a layout of this folder has not finished\r\n")) {
    error = "cannot write " + marker.string();
    return false;
  }

  // The recipe files: a new folder gets the set's; one that goes on keeps its own
  // and gets only a file it lacks, unless the plan asks for the set again, and then
  // each file the set replaces is said.
  bool written = true;
  for (const LaidFile& file : texts.recipe) {
    std::string kept;
    const std::string& text = LaidText(plan, result.continued, file, kept);
    std::string held;
    if (result.continued && plan.layRecipesAgain && ReadText(tool / file.rel, held) && held != text)
      texts.notes.push_back(file.rel.generic_string() + " laid again from the recipe set " + plan.recipeFolder);
    written = written && WriteText(tool / file.rel, text);
  }
  if (!written) {
    error = "cannot write the recipe files below " + tool.string();
    return false;
  }

  // Named as the window names them (its bookkeeping's folder root and results file).
  const std::string logRoot = SafeFileNamePart(workingNo) + "_" + plat::ComputerName();
  const std::string stationFolder = StationLogFolder(plan.station);
  const fs::path logFolder = tool / logRoot / stationFolder;
  const std::string resultsName = "WO_" + SafeFileNamePart(workingNo) + "_" + ResultsTag(plan.station) + ".txt";

  written =
      WriteText(toolSettingsFile, texts.toolSettings) && WriteTextOnce(SharedRuleFileOf(tool), texts.rule) &&
      WriteTextOnce(tool / "PC_MAC_Address.txt", std::string("[PC Info]\r\nMAC_Address=") + kMacAddress + "\r\n") &&
      WriteTextOnce(logFolder / resultsName, "[Base Info]\r\nWorkOrder=" + workingNo + "\r\n");
  if (!written) {
    error = "cannot write the settings files below " + tool.string();
    return false;
  }
  for (const char* sub : {"D_Reports", "Fail_Log", "Pass_Log"}) fs::create_directories(logFolder / sub, ec);
  fs::create_directories(tool / "Configuration" / "Temp", ec);
  fs::create_directories(tool / "Log", ec);
  fs::create_directories(tool / "FW", ec);
  // The images are built only where they are missing: a folder that goes on keeps
  // the ones laid with it.
  if (!AllSampleImagesThere(tool / "FW") && !sim::WriteSampleImages((tool / "FW").string())) {
    error = "cannot write the sample firmware images into " + (tool / "FW").string();
    return false;
  }

  // The layout is whole: the mark goes last.
  if (LayoutUnfinished(tool) && !plat::DeleteFile(marker.string())) {
    error = "cannot remove " + marker.string() + " after the layout";
    return false;
  }
  result.logFolder = ".\\" + logRoot + "\\" + stationFolder;
  result.resultsFile = result.logFolder + "\\" + resultsName;
  result.replaced = std::move(texts.notes);
  return true;
}

}  // namespace line
