/*
 * Checks, before a run starts, that the serial-number rule, the work order and the files to be
 * written allow it. The checks share one convention: an empty string lets the run go on, any other
 * text is the reason to refuse. SerialRuleRefusal is the long one: it gathers the serial records,
 * has FolderFilesRefusal look at them before reading them, then composes the first number from the
 * rule and tests it against each record. The settings are read afresh on each call, and nothing is
 * kept between calls.
 */
#include "run/SerialRuleCheck.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "device/FolderHelpers.h"
#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/rules/SafeFileName.h"
#include "engine/rules/SerialNumberRule.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "run/RunPreparation.h"

namespace fs = std::filesystem;

namespace runstart {

namespace {

constexpr const char* kSerialRecordName = "SATA_RecordSN.ini";
constexpr int kMaxSerialLength = 254;  // the mask's room, as the draw takes it

// The value is trimmed, so a key holding only blanks reads as empty, as a missing key with an
// empty default does.
std::string RuleKey(const std::string& file, const char* key, const char* defaultValue) {
  return TrimText(plat::GetProfileString(kGeneralInfoSection, key, defaultValue, file, 256));
}

}  // namespace

// "<root>/<log root>/<station>/SATA_RecordSN.ini" below `root`; a folder reached
// through a link is not entered.
std::vector<std::string> SerialRecordsBelow(const std::string& hostFolder) {
  std::vector<std::string> records;
  const fs::path root(hostFolder);
  std::error_code ec;
  // Errors go to ec instead of being thrown: a root that is missing or cannot be read gives an
  // empty list.
  for (fs::directory_iterator top(root, ec), end; !ec && top != end; top.increment(ec)) {
    if (!fs::is_directory(top->symlink_status(ec))) continue;
    for (fs::directory_iterator station(top->path(), ec); !ec && station != end; station.increment(ec)) {
      if (!fs::is_directory(station->symlink_status(ec))) continue;
      const fs::path record = station->path() / kSerialRecordName;
      // symlink_status looks at the entry itself, so a link under the record's name is listed too,
      // even one whose target is gone, and the caller's file check gets to see it.
      if (fs::exists(fs::symlink_status(record, ec))) records.push_back(record.string());
    }
    // A log root that could not be listed is passed over; its error must not count against the
    // walk of the outer folder.
    ec.clear();
  }
  return records;
}

std::vector<std::string> FolderSerialRecords() {
  std::vector<std::string> records = SerialRecordsBelow(plat::ToHostPath("."));
  // A record that lies below both folders is listed twice, which only repeats its checks.
  const std::string logRoot = TrimText(recipe::Text("Log Path", "SetLogFolderPath", 250));
  if (!logRoot.empty()) {
    const std::vector<std::string> more = SerialRecordsBelow(plat::ToHostPath(logRoot));
    records.insert(records.end(), more.begin(), more.end());
  }
  return records;
}

std::string SerialRuleRefusal(int station, const std::string& ruleFile) {
  // A station that draws nothing from the rule leaves here, before any record is looked for, so a
  // bad record cannot stop it.
  if (!StationTakesBarCode(station) || ReadUseBarCode(ruleFile) != 0 || !CMPEngine::SerialIncreasesPerDrive())
    return {};
  const std::vector<std::string> records = FolderSerialRecords();
  // This comes before the records are read: the profile reads below must not open something other
  // than a plain file.
  if (const std::string refusal = FolderFilesRefusal(records); !refusal.empty()) return refusal;
  const std::string shown = plat::ShownPath(ruleFile);
  // The numbers each record says went out (a record made before any draw holds none).
  std::vector<std::pair<std::string, std::string>> recorded;
  for (const std::string& record : records) {
    const std::string next = TrimText(plat::GetProfileString("Serial Number", "Last Serial Number", "", record, 256));
    if (!next.empty()) recorded.emplace_back(record, next);
  }
  if (!recorded.empty()) {
    // Without a record a missing key is no reason to refuse, and the defaults below stand in for
    // it.
    for (const char* key : {"SerialNum", "SerialNumMask"}) {
      if (!RuleKey(ruleFile, key, "").empty()) continue;
      return FormatText(
          "The serial-number rule %s has no [General Info] %s (%s), but this folder's serial record %s "
          "holds numbers handed out already: a rule laid anew would hand them out again; put the "
          "rule back",
          shown.c_str(), key, std::string(key) == "SerialNum" ? "its counter" : "its prefix",
          recorded.front().first.c_str());
    }
  }
  // The first number as the draw composes it: the start number under the mask's
  // prefix (with its date code), in the counter's width.
  int length = std::atoi(RuleKey(ruleFile, "SerialNumLength", "20").c_str());
  // Held to 0 to 254: -5 becomes 0, 300 becomes 254, and a text without a number gives 0 through
  // atoi.
  length = length < 0 ? 0 : length > kMaxSerialLength ? kMaxSerialLength : length;
  std::string prefix = serial::MaskPrefix(RuleKey(ruleFile, "SerialNumMask", serial::kDefaultMask), length);
  // Any text but "0" turns the date code on. The prefix size handed to DrawRefusal below is the
  // one after this step.
  if (RuleKey(ruleFile, "SerialNumAddDate", "0") != "0")
    prefix = serial::ApplyDateCode(prefix, std::atoi(RuleKey(ruleFile, "SerialNumDateType", "0").c_str()),
                                   plat::Clock().UtcTime());
  const std::string first = serial::ComposeSerial(prefix, StartSerialUnderMask(ruleFile), length);
  const std::string end = RuleKey(ruleFile, "SerialNumEnd", serial::kDefaultEnd);
  // With no record an empty pair is added, so the loop still runs once and the first number is
  // tested against the rule's end; the empty record name keeps the brackets out of the message.
  if (recorded.empty()) recorded.emplace_back();
  for (const auto& [record, next] : recorded) {
    const std::string why = serial::DrawRefusal(first, prefix.size(), end, next);
    if (!why.empty())
      return FormatText("The serial-number rule %s cannot start: %s%s", shown.c_str(), why.c_str(),
                        record.empty() ? "" : (" (" + record + ")").c_str());
  }
  return {};
}

// The name is trimmed before the test, and the message quotes that trimmed text.
std::string WorkOrderNameRefusal() {
  const std::string workOrder =
      TrimText(plat::GetProfileString(kGeneralInfoSection, "WorkingNo", "", EngineParamIniPath(), 250));
  if (!NameLeavesFolder(workOrder)) return {};
  return FormatText(
      "Recipe file %s holds [General Info] WorkingNo=%s, which would put the log folders and results "
      "files outside the tool folder: give the work order as one name (no \\, /, : and not . or ..)",
      plat::ShownPath(EngineParamIniPath()).c_str(), workOrder.c_str());
}

// Stops at the first file refused, so the order of the list decides which one is named.
std::string FolderFilesRefusal(const std::vector<std::string>& files) {
  for (const std::string& file : files)
    if (const std::string refusal = plat::FolderFileRefusal(file); !refusal.empty()) return refusal;
  return {};
}

}  // namespace runstart
