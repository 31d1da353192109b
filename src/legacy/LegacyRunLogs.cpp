/*
 * Keeps a run's books as profile-style text files under one log root. SetupLogFolders makes the
 * folders and opening entries, WriteRunLogs turns a pass's slot codes into counts and adds them to
 * the stored ones, and ReadCardCounts and ClearCardCounts read and reset the total log's counts.
 * Nothing is remembered here between calls: an addition reads the number from the file and writes
 * the sum back. Writes report to a CSaveCheck made for the operation, so the remaining entries are
 * still written after a failure and its text is handed back at the end. WriteRunLogs makes no
 * folders itself, so SetupLogFolders comes first.
 */
#include "legacy/LegacyRunLogs.h"

#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "device/FolderHelpers.h"
#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/formats/CountSum.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/SystemFacts.h"
#include "run/RunFileNames.h"
#include "run/RunState.h"
#include "run/SaveCheck.h"

namespace legacy {
namespace {

constexpr const char* kMacFile = ".\\PC_MAC_Address.txt";

std::string Param(const char* section, const char* key, uint32_t chars) {
  // The size is one above the wanted length, in the manner of the Windows profile call, whose size
  // includes the ending zero.
  return TrimText(plat::GetProfileString(section, key, "", GetParamIniPath(), chars + 1));
}

// What each file is called in the message of a write that failed.
const char* FileWhat(const std::string& file) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // taken as the name.
  const std::string name = file.substr(file.find_last_of("\\/") + 1);
  if (strncasecmp(name.c_str(), "Total_", 6) == 0) return "total log";
  if (strncasecmp(name.c_str(), "Error_", 6) == 0) return "error log";
  if (strcasecmp(name.c_str(), "SATA_RecordSN.ini") == 0) return "SN record";
  // Compared as a whole path with exact case, unlike the names above, because this file is known
  // by its path and not by a fixed name.
  if (file == GetSataSettingPath()) return "SN";
  return "run summary";
}

void Write(CSaveCheck& check, const std::string& file, const char* section, const char* key, const std::string& value) {
  check.Note(plat::WritePrivateProfileString(section, key, value.c_str(), file.c_str()), FileWhat(file), file);
}

int AddTo(CSaveCheck& check, const std::string& file, const char* section, const char* key, int amount) {
  // A missing entry reads as 0, so the first addition also creates it. The sum is returned whether
  // or not its write succeeded; a failed write shows only in `check`.
  const int value = CountPlus(plat::GetPrivateProfileInt(section, key, 0, file.c_str()), amount);
  Write(check, file, section, key, FormatText("%d", value));
  return value;
}

bool IsQX7310(const std::string& controller) {
  // Only the first six characters count, so a type with a suffix after them matches too.
  return controller.size() >= 6 && strncasecmp(controller.c_str(), "QX7310", 6) == 0;
}

std::string Now() { return RunLogTimeText(plat::LocalTime()); }

bool NotCounted(const std::string& code) {
  // Matched exactly, case included. An empty code is not in this list and therefore counts as a
  // failure.
  static const char* const kSkipped[] = {kCodeNotRun, kCodeNoDrive, "T_01", "P_A01", "P_x01", kStoppedCode};
  for (const char* skipped : kSkipped)
    if (code == skipped) return true;
  return false;
}

}  // namespace

LegacyLogPaths LegacyRunLogPaths(const std::string& root, int logKind) {
  const char* word = logKind == kLogKindInit ? "Init" : logKind == kLogKindQC ? "QC" : "Debug";
  return {FormatText("%s\\Total_%s.log", root.c_str(), word), FormatText("%s\\Error_%s.log", root.c_str(), word)};
}

SlotCodeCounts CountSlotCodes(const std::vector<std::string>& codes, int slotCount) {
  SlotCodeCounts counts;
  // Stops at the shorter of the two lengths, so a slot without a code, or a code beyond slotCount,
  // is not counted.
  for (int i = 0; i < slotCount && i < static_cast<int>(codes.size()); ++i) {
    const std::string& code = codes[i];
    // Skipped codes add to neither side: "0_00", "H_F8" and "T_02" give 1 pass and 1 fail, and the
    // total later grows by 2, not 3.
    if (NotCounted(code)) continue;
    if (code == kCodePass) {
      ++counts.passes;
    } else {
      ++counts.fails;
      counts.failCodes.push_back(code);
    }
  }
  return counts;
}

std::string InitTotalLog(const std::string& path) {
  CSaveCheck check;
  // Read once so that a new log starts with equal start and end times.
  const std::string now = Now();
  Write(check, path, "Time", "Start Time", now);
  Write(check, path, "Time", "End Time", now);
  // This would wipe the counts of a log already in use, so both callers in this file first check
  // that the log does not exist.
  for (const char* key : {"Total", "Good", "Bad"}) Write(check, path, "Total Results", key, "0");
  for (const char* key : {"TestStation", "WorkingNo", "ModelName", "MaxCurrent", "SlotNumber"})
    Write(check, path, "General Info", key, Param("General Info", key, 100));
  for (const char* key : {"Flh_Type", "Flh_MakeCode", "Flh_DeviceCode", "Flh_Number", "Flh_Capacity"})
    Write(check, path, "Flash Info", key, Param("Flash Info", key, 100));
  // The flash capacity is stored a second time under the card's own section.
  Write(check, path, "Card Info", "Capacity", Param("Flash Info", "Flh_Capacity", 100));
  for (const char* key : {"Flh_LogicalSize", "Flh_ID"})
    Write(check, path, "Flash Info", key, Param("Flash Info", key, 100));
  const std::string controller = Param("Device Info", "ControllerType", 100);
  Write(check, path, "Device Info", "ControllerType", controller);
  Write(check, path, "Device Info", "ICFWVersion", Param("Device Info", "ICFWVersion", 100));
  // The firmware entries are written for this controller family only; logs of other types do not
  // get these keys.
  if (IsQX7310(controller)) {
    for (const char* key : {"ISP_CodeVersion", "ISP_MPBINCode"})
      Write(check, path, "Device Info", key, Param("Device Info", key, 100));
  }
  Write(check, path, "Device Info", "SATASpeed", Param("Device Info", "SATASpeed", 100));
  Write(check, path, "Options", "OnlyDoISP", Param("Options", "OnlyDoISP", 100));
  for (const char* key : {"SkipBuildFAT", "AutoIncreseSerialNum", "DDRSize"})
    Write(check, path, "Options", key, Param("Options", key, 10));
  // The address comes from its own text file, not from the parameter file.
  Write(check, path, "General Info", "NetCardID",
        TrimText(plat::GetProfileString("PC Info", "MAC_Address", "", kMacFile, 21)));
  // Hex formatting with a two-digit second part: 2 and 5 give "2.05".
  Write(check, path, "General Info", "MPVersion", FormatText("%x.%02x", 2, 5));
  return check.Failure();
}

CardCounts WriteRunLogs(const std::string& root, int logKind, const std::vector<std::string>& codes, int slotCount) {
  const LegacyLogPaths logs = LegacyRunLogPaths(root, logKind);
  CSaveCheck check;
  // Must come before the additions, because InitTotalLog writes zero counts and would undo them.
  if (!plat::FileExists(logs.total)) check.Keep(InitTotalLog(logs.total));
  const SlotCodeCounts counts = CountSlotCodes(codes, slotCount);

  CardCounts cards;
  // The total is an entry of its own and is not computed from the other two. With 10, 8 and 2
  // stored, a pass with 3 good and 1 bad slot gives 14, 11 and 3.
  cards.total = AddTo(check, logs.total, "Total Results", "Total", counts.passes + counts.fails);
  cards.good = AddTo(check, logs.total, "Total Results", "Good", counts.passes);
  cards.bad = AddTo(check, logs.total, "Total Results", "Bad", counts.fails);

  const std::string summary = RunSummaryPath(root);
  // One time for both files, so their end times agree.
  const std::string now = Now();
  Write(check, logs.total, "Time", "End Time", now);
  Write(check, summary, "Time", "End Time", now);
  AddTo(check, summary, "Results", "Pass", counts.passes);
  AddTo(check, summary, "Results", "TotalErrorCount", counts.fails);
  // Two slots that failed with the same code are two list entries and raise its count by 2. An
  // empty code is part of TotalErrorCount but has no key to be listed under, so the list can add
  // up to less than that count.
  for (const std::string& code : counts.failCodes)
    if (!code.empty()) AddTo(check, summary, "ErrorList", code.c_str(), 1);
  cards.failure = check.Failure();
  return cards;
}

CardCountTexts ReadCardCounts(const std::string& root) {
  CardCountTexts texts;
  for (const char* name : {"Total_Init.log", "Total_QC.log", "Total_Debug.log"}) {
    const std::string path = root + "\\" + name;
    if (!plat::FileExists(path)) continue;
    // The default here is empty, so a log that exists but lacks an entry yields empty text instead
    // of the initial "0".
    texts.total = plat::GetProfileString("Total Results", "Total", "", path);
    texts.good = plat::GetProfileString("Total Results", "Good", "", path);
    texts.bad = plat::GetProfileString("Total Results", "Bad", "", path);
    break;
  }
  return texts;
}

std::string ClearCardCounts(const std::string& totalLogPath) {
  CSaveCheck check;
  // Resets the three counts only; the log's times and product entries and the run summary keep
  // their values.
  for (const char* key : {"Total", "Good", "Bad"}) Write(check, totalLogPath, "Total Results", key, "0");
  return check.Failure();
}

std::string LogFolderRoot() {
  // Trailing separators are cut because callers append "\" and a name: "D:\Logs\" becomes
  // "D:\Logs". The length test leaves a root that is a single separator as it is.
  std::string root = TrimText(plat::GetProfileString("Log Path", "SetLogFolderPath", "", GetParamIniPath(), 251));
  while (root.size() > 1 && (root.back() == '\\' || root.back() == '/')) root.pop_back();
  if (!root.empty()) return root;
  return FormatText(".\\%s_%s", Param("General Info", "WorkingNo", 255).c_str(), plat::ComputerName().c_str());
}

LogFolderSetup SetupLogFolders(int logKind) {
  LogFolderSetup setup;
  CSaveCheck check;
  const std::string settings = GetSataSettingPath();
  // Writing one empty entry brings a missing settings file into being.
  if (!plat::FileExists(settings)) Write(check, settings, "Global_Setting", "SN_Log_Path", "");

  setup.root = LogFolderRoot();
  setup.logs = LegacyRunLogPaths(setup.root, logKind);
  // The root gets no call of its own; it is made as part of these paths, so they come before the
  // first file written into it.
  MakeDirectoryPath(setup.root + "\\D_Reports\\");
  MakeDirectoryPath(setup.root + "\\Fail_Log\\");
  if (!plat::FileExists(setup.logs.total)) check.Keep(InitTotalLog(setup.logs.total));
  // A new error log gets a sample entry whose key and value show the format of the real ones.
  if (!plat::FileExists(setup.logs.error))
    Write(check, setup.logs.error, "Error List", "[Year-Month-Day Hour:Min:Sec]   SlotNo:No   SN:xxxxx",
          "--Error_Code:Error_Msg");

  const std::string summary = RunSummaryPath(setup.root);
  // An existing summary is left alone, so its counts run on over several setups.
  if (!plat::FileExists(summary)) {
    Write(check, summary, "Time", "Start Time", Now());
    Write(check, summary, "Time", "End Time", "");
    Write(check, summary, "Results", "Pass", "0");
    Write(check, summary, "Results", "TotalErrorCount", "0");
    // A heading in the form of an entry: keys are error codes, values their counts.
    Write(check, summary, "ErrorList", "ErrorCode", "count");
  }
  if (plat::GetPrivateProfileInt("Log", "save_current", 0, GetParamIniPath().c_str()) == 1)
    MakeDirectoryPath(setup.root + "\\Current\\");

  setup.serialRecord = setup.root + "\\SATA_RecordSN.ini";
  // Asked before the two serial number writes below, which create the file. Asked after them it
  // would be true even for a new record, and the tester sections would be left out.
  const bool recordExisted = plat::FileExists(setup.serialRecord);
  const std::string lastSn = plat::GetProfileString("Global_Setting", "Last SN", "", settings);
  // The last 8 characters of the last serial number, so "AB1200000345" gives "00000345"; a shorter
  // one is used whole. Without one, the parameter file's number is padded to 8 digits, 345 giving
  // the same text.
  const std::string start =
      lastSn.empty()
          ? FormatText("%08d", plat::GetPrivateProfileInt("General Info", "SerialNum", 0, GetParamIniPath().c_str()))
          : lastSn.substr(lastSn.size() > 8 ? lastSn.size() - 8 : 0);
  // Both entries are rewritten at each setup, also in an existing record. Clearing the last number
  // makes LoadSerialRange show no prefix and no end until a new one is stored.
  Write(check, setup.serialRecord, "Serial Number", "Start Serial Number", start);
  Write(check, setup.serialRecord, "Serial Number", "Last Serial Number", "");
  if (!recordExisted) {
    // Two sections for each of 24 testers, 48 in all, each opened with a sample entry.
    for (int tester = 1; tester <= 24; ++tester) {
      for (const char* kind : {"PASS", "Error"}) {
        const std::string section = FormatText("Tester-%d %s", tester, kind);
        Write(check, setup.serialRecord, section.c_str(), "[Year-Month-Day-Hour-Minute-Second]", std::string(20, 'x'));
      }
    }
  }
  MakeDirectoryPath(setup.root + "\\Pass_Log\\");
  setup.failure = check.Failure();
  return setup;
}

std::string LoadSerialRange(const std::string& serialRecordPath) {
  const std::string start =
      TrimText(plat::GetProfileString("Serial Number", "Start Serial Number", "", serialRecordPath, 26));
  const std::string last =
      TrimText(plat::GetProfileString("Serial Number", "Last Serial Number", "", serialRecordPath, 26));
  std::string prefix, end;
  if (!last.empty()) {
    prefix = last.substr(0, 12);
    const std::string digits = last.substr(last.size() > 8 ? last.size() - 8 : 0);
    // The stored number is one past the end of the range. Last "ABCDEFGH123400000101" gives prefix
    // "ABCDEFGH1234" and end "00000100"; with start "00000051" the page shows
    // "ABCDEFGH123400000051 ~ 00000100".
    end = FormatText("%08d", std::atoi(digits.c_str()) - 1);
  }
  return prefix + start + " ~ " + end;
}

std::vector<std::string> ListParamProfiles(const std::string& folder) {
  std::vector<std::string> profiles;
  for (const std::string& name : plat::ListFolder(folder, "*.ini"))
    if (strcasecmp(name.c_str(), "param.ini") != 0) profiles.push_back(name);
  return profiles;
}

ProfileCopy CopyProfileOver(const std::string& chosen, const std::string& paramPath) {
  const std::string from = plat::ToHostPath(chosen);
  const std::string to = plat::ToHostPath(paramPath);
  std::error_code error;
  // Equal texts are caught first; equivalent() then finds one file reached by two spellings or a
  // link. With the error argument it returns false instead of throwing when a file is missing, so
  // a missing choice goes on to the existence test below.
  if (from == to || std::filesystem::equivalent(from, to, error)) return ProfileCopy::SameFile;
  if (!plat::FileExists(chosen)) return ProfileCopy::Failed;
  return plat::CopyFileOverwrite(chosen, paramPath) ? ProfileCopy::Copied : ProfileCopy::Failed;
}

}  // namespace legacy
