#include "line/LineFolder.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "device/StationHelpers.h"
#include "platform/DataFolder.h"
#include "platform/HostFiles.h"
#include "platform/SystemFacts.h"
#include "run/RecipeFiles.h"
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

// Replaces (or adds to the first section) `key=value` in INI text.
std::string SetKey(const std::string& text, const std::string& key, const std::string& value) {
  std::istringstream in(text);
  std::string out, lineText;
  bool done = false;
  bool firstSectionSeen = false;
  while (std::getline(in, lineText)) {
    if (!lineText.empty() && lineText.back() == '\r') lineText.pop_back();
    if (!done && lineText.rfind(key + "=", 0) == 0) {
      lineText = key + "=" + value;
      done = true;
    }
    if (!done && !lineText.empty() && lineText[0] == '[') {
      if (firstSectionSeen) {
        out += key + "=" + value + "\r\n";
        done = true;
      }
      firstSectionSeen = true;
    }
    out += lineText + "\r\n";
  }
  if (!done) out += key + "=" + value + "\r\n";
  return out;
}

// The files a layout writes once and the runs then keep: a folder that holds any
// of them (or a saved line) goes on, and must hold them all.
constexpr const char* kToolSettingsFile = "Configuration/System/MPToolSetting.ini";
constexpr const char* kRuleFile = "drive_c/SATA_Setting.ini";
const char* const kKeptFiles[] = {"param.ini", kToolSettingsFile, kRuleFile};

bool AllSampleImagesThere(const fs::path& folder) {
  std::error_code ec;
  for (const std::string& name : sim::SampleImageNames())
    if (!fs::is_regular_file(folder / name, ec)) return false;
  return true;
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
  for (const char* file : kKeptFiles)
    if (fs::exists(tool / file, ec)) return true;
  return fs::exists(tool / sim::kLineStateFileName, ec);
}

bool CheckToolFolder(const std::string& toolFolder, std::string& error) {
  if (!ToolFolderGoesOn(toolFolder)) return true;
  const fs::path tool(toolFolder);
  std::error_code ec;
  for (const char* file : kKeptFiles) {
    if (fs::is_regular_file(tool / file, ec)) continue;
    error = "the tool folder " + tool.string() + " goes on but has no " + file +
            "; it is never laid again from the recipe set (its serial counter and settings would start over): "
            "put the file back, or use a new folder";
    return false;
  }
  return true;
}

namespace {

// The texts a layout lays: the recipe set's, the tool settings with the run's keys
// set over what the folder keeps.
struct FolderTexts {
  std::string param, toolSettings, rule, flashInfo, errorList;
};

bool ComposeTexts(const FolderPlan& plan, FolderTexts& texts, std::string& error) {
  const fs::path recipes(plan.recipeFolder);
  const fs::path tool(plan.toolFolder);
  std::error_code ec;
  std::string param, stationParts;
  const struct {
    const char* name;
    std::string* text;
  } inputs[] = {{"param.ini", &param},
                {"MPToolSetting.ini", &texts.toolSettings},
                {"SATA_Setting.ini", &texts.rule},
                {"FlashInfo.ini", &texts.flashInfo},
                {"ErrorCodeList.txt", &texts.errorList}};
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
  texts.param = param + "\r\n" + stationParts;

  // A folder laid out before keeps its tool settings (what the program stored in
  // them); only the run's own keys change.
  const fs::path toolSettingsFile = tool / kToolSettingsFile;
  if (fs::exists(toolSettingsFile, ec) && !ReadText(toolSettingsFile, texts.toolSettings)) {
    error = "cannot read " + toolSettingsFile.string();
    return false;
  }
  texts.toolSettings = SetKey(texts.toolSettings, "TestStation", plan.stationText);
  texts.toolSettings = SetKey(texts.toolSettings, "QX_U2A", plan.u2a ? "1" : "0");
  texts.toolSettings = SetKey(texts.toolSettings, "SlotNumber", std::to_string(plan.slotNumber));
  return true;
}

}  // namespace

bool StageRunSettings(const FolderPlan& plan, const std::string& stagingFolder, std::string& error) {
  FolderTexts texts;
  if (!ComposeTexts(plan, texts, error)) return false;
  const fs::path staging(stagingFolder);
  // The rule file the folder keeps is the one its run reads; a new folder's is the set's.
  std::string rule;
  if (ReadText(fs::path(plan.toolFolder) / kRuleFile, rule)) texts.rule = rule;
  const bool written = WriteText(staging / "param.ini", texts.param) &&
                       WriteText(staging / kToolSettingsFile, texts.toolSettings) &&
                       WriteText(staging / "Configuration" / "System" / "FlashInfo.ini", texts.flashInfo) &&
                       WriteText(staging / "Configuration" / "System" / "ErrorCodeList.txt", texts.errorList) &&
                       WriteText(staging / kRuleFile, texts.rule);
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
  FolderTexts texts;
  if (!ComposeTexts(plan, texts, error)) return false;
  result.continued = ToolFolderGoesOn(plan.toolFolder);
  const std::string& param = texts.param;
  const fs::path recipes(plan.recipeFolder);
  const fs::path toolSettingsFile = tool / kToolSettingsFile;

  const std::string workingNo = [&] {
    std::istringstream in(param);
    std::string l;
    while (std::getline(in, l)) {
      if (l.rfind("WorkingNo=", 0) == 0) {
        l = l.substr(10);
        while (!l.empty() && (l.back() == '\r' || l.back() == ' ')) l.pop_back();
        return l;
      }
    }
    return std::string("WO");
  }();
  const std::string logRoot = workingNo + "_" + plat::ComputerName();
  const std::string stationFolder = StationLogFolder(plan.station);
  const fs::path logFolder = tool / logRoot / stationFolder;
  const std::string resultsName = "WO_" + workingNo + "_" + ResultsTag(plan.station) + ".txt";

  const bool written =
      WriteText(tool / "param.ini", param) && WriteText(toolSettingsFile, texts.toolSettings) &&
      WriteText(tool / "Configuration" / "System" / "FlashInfo.ini", texts.flashInfo) &&
      WriteText(tool / "Configuration" / "System" / "ErrorCodeList.txt", texts.errorList) &&
      WriteTextOnce(tool / kRuleFile, texts.rule) &&
      WriteText(tool / "PC_MAC_Address.txt", std::string("[PC Info]\r\nMAC_Address=") + kMacAddress + "\r\n") &&
      WriteTextOnce(logFolder / resultsName, "[Base Info]\r\nWorkOrder=" + workingNo + "\r\n");
  if (!written) {
    error = "cannot write the settings files below " + tool.string();
    return false;
  }
  // The captions of the window, when the recipe set carries them.
  std::string captions;
  if (ReadText(recipes / "ENG.ini", captions) && !WriteText(tool / "Configuration" / "System" / "ENG.ini", captions)) {
    error = "cannot write the caption file below " + tool.string();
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

  result.logFolder = ".\\" + logRoot + "\\" + stationFolder;
  result.resultsFile = result.logFolder + "\\" + resultsName;
  return true;
}

}  // namespace line
