/*
 * Builds the work order's folder tree on disk and keeps the run counts in its ini files.
 * RefreshPageState writes the MAC file and calls SetupRunLogFolders, which walks the station
 * folders, creates missing files and leaves the path members on the current station's folder.
 * UpdateRunCounters and Reset rely on those members, so the folders have to be set up first.
 * Failed writes are noted in a CSaveCheck, and a caller takes over a helper's failure text with
 * Keep, so one failure does not stop the writes after it.
 */
#include "ui/mainpage/RunBookkeeping.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>

#include "device/FolderHelpers.h"
#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/RecipeKeys.h"
#include "engine/formats/CountSum.h"
#include "engine/rules/SafeFileName.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/NetAdapterInfo.h"
#include "platform/Profile.h"
#include "platform/SystemFacts.h"
#include "run/RunFileNames.h"
#include "run/RunState.h"
#include "run/SaveCheck.h"
#include "ui/mainpage/TextSlice.h"

namespace mainpage {

namespace {

constexpr const char* kSerialRecordName = "SATA_RecordSN.ini";
constexpr const char* kDefaultSerialNum = "0000000000000000001";
// The number of slots given placeholder sections in a new serial number record. It is separate
// from m_nMaxSlot, which limits how many result codes are counted.
constexpr int kRecordSlots = 24;

std::string Now() { return RunLogTimeText(plat::LocalTime()); }

// The size passed on is one above maxChars, in the manner of the Windows profile calls, whose size
// includes the closing null: 249 becomes 250.
std::string ParamText(const char* section, const char* key, uint32_t maxChars) {
  return TrimText(plat::GetProfileString(section, key, "", EngineParamIniPath(), maxChars + 1));
}

bool WriteKey(const std::string& file, const char* section, const char* key, const std::string& value) {
  return plat::WritePrivateProfileString(section, key, value.c_str(), file.c_str());
}

// A count key of a run log plus `amount`, held at the ends of the int range as the
// workers' counts are (the text may hold anything a hand edit left).
int CountAfter(const std::optional<std::string>& text, int amount) {
  // A missing key counts as 0, and so does text that does not begin with a number. Clamping before
  // the cast matters: 3000000000 becomes INT_MAX here, where a plain cast to int would give a
  // negative count.
  const long long read = std::strtoll(text.value_or("0").c_str(), nullptr, 10);
  const int count = static_cast<int>(std::clamp<long long>(read, INT_MIN, INT_MAX));
  return CountPlus(count, amount);
}

std::string DefaultComputerName() { return plat::ComputerName(); }

}  // namespace

bool StationLogFolder(int station, StationLogChoice& choice) {
  // The station number is the index into this table, and the second value is the index into
  // kStationFolders: station 6 gives "QC" and folder 4, station 8 gives "ReRDT" and folder 0,
  // RDTtest. Several stations share a folder. Reordering kStationFolders means changing these
  // indexes too.
  static const StationLogChoice kChoices[] = {{"EraseAll", 2}, {"RDT", 0}, {"RDTResult", 3}, {"MP", 1},   {"ReMP", 1},
                                              {"EraseMP", 1},  {"QC", 4},  {"UpdateFW", 4},  {"ReRDT", 0}};
  if (station < 0 || station >= static_cast<int>(std::size(kChoices))) return false;
  choice = kChoices[station];
  return true;
}

std::string FolderOfPath(const std::string& path) {
  // A backslash wins over a slash even when the slash comes later: "a\b/c" gives "a\".
  size_t cut = path.rfind('\\');
  if (cut == std::string::npos) cut = path.rfind('/');
  return (cut == std::string::npos ? std::string() : path.substr(0, cut)) + "\\";
}

// The match is exact, case included. UpdateRunCounters drops a code listed here before it sorts
// passes from failures, so the slot reaches neither the totals nor the ErrorList.
bool IsUncountedCode(const std::string& code) {
  return code == kNotRunCode || code == "H_AF" || code == "T_01" || code == "P_A01" || code == "P_x01" ||
         code == kStoppedCode;
}

std::string WorkOrderNumber() { return ParamText(kGeneralInfoSection, "WorkingNo", 249); }

CRunBookkeeping::CRunBookkeeping() : CRunBookkeeping(HostFacts{}) {}

// Each function is filled in on its own, so a caller may hand in just one of them. Afterwards both
// can be called without a test; calling an empty std::function would throw.
CRunBookkeeping::CRunBookkeeping(HostFacts facts) : facts_(std::move(facts)) {
  if (!facts_.computerName) facts_.computerName = DefaultComputerName;
  if (!facts_.macText) facts_.macText = plat::PcMacText;
}

// Without a configured root the path uses m_strComputerName, so that member has to be set before
// the first call. Order WO1 on a PC named LAB gives ".\WO1_LAB\MP" for folder MP; with the root
// "D:\Logs" it gives "D:\Logs\WO1\MP". The configured root is used as it stands, while the work
// order and PC name go through SafeFileNamePart.
std::string CRunBookkeeping::FolderRoot(const std::string& workOrder, const std::string& folderName) const {
  const std::string safeOrder = SafeFileNamePart(workOrder);
  const std::string root = ParamText("Log Path", "SetLogFolderPath", 249);
  if (!root.empty()) return FormatText("%s\\%s\\%s", root.c_str(), safeOrder.c_str(), folderName.c_str());
  return FormatText(".\\%s_%s\\%s", safeOrder.c_str(), SafeFileNamePart(m_strComputerName).c_str(), folderName.c_str());
}

std::string CRunBookkeeping::SetupRunLogFolders() {
  CSaveCheck check;
  m_strComputerName = TextLeft(facts_.computerName(), 15);
  m_strSnFile = GetSataSettingPath();
  // Writing one empty key is enough to create the file. A file that exists is not touched here, so
  // the serial numbers saved in it stay.
  if (!plat::FileExists(m_strSnFile))
    check.Note(WriteKey(m_strSnFile, "Global_Setting", "SN_Log_Path", ""), "SN", m_strSnFile);
  m_nStation = GetTestStation();
  // The results file's first line names the MAC: the MAC file comes first.
  if (!plat::FileExists(kPcMacFilePath)) check.Keep(WriteMacFile());

  const std::string workOrder = WorkOrderNumber();
  const bool saveCurrent = recipe::Number("Log", "save_current") == 1;
  std::array<std::string, kStationFolderCount> resultsFiles;
  for (int index = 0; index < kStationFolderCount; ++index) {
    const StationFolderName& name = kStationFolders[static_cast<size_t>(index)];
    const std::string folder = FolderRoot(workOrder, name.folder);
    m_folders[static_cast<size_t>(index)] = folder;
    MakeDirectoryPath(folder + "\\D_Reports\\");
    MakeDirectoryPath(folder + "\\Fail_Log\\");
    const RunLogPaths logs = WorkerRunLogPaths(folder, 1);
    // The log members are reused for each folder in turn. After the loop they name the last one,
    // QC, which is what an unknown station is left with; a known station sets them again below.
    m_strTotalLog = logs.total;
    m_strErrorLog = logs.error;
    if (!plat::FileExists(m_strTotalLog)) check.Keep(InitTotalLog(m_strTotalLog));
    if (!plat::FileExists(m_strErrorLog))
      check.Note(WriteKey(m_strErrorLog, "Error List", "[Year-Month-Day Hour:Min:Sec]   SlotNo:No   SN:xxxxx",
                          "--Error_Code:Error_Msg"),
                 "error log", m_strErrorLog);
    const std::string summary = RunSummaryPath(folder);
    if (!plat::FileExists(summary)) {
      // The zeros are the starting values that UpdateRunCounters adds to. "ErrorCode = count" acts
      // as a caption for its section, where one key per failure code joins it later.
      check.Note(plat::EditProfileFile(summary,
                                       [](plat::ini::IniDocument& doc) {
                                         doc.Set("Time", "Start Time", Now());
                                         doc.Set("Time", "End Time", "");
                                         doc.Set("Results", "Pass", "0");
                                         doc.Set("Results", "TotalErrorCount", "0");
                                         doc.Set("ErrorList", "ErrorCode", "count");
                                         return true;
                                       }),
                 "run summary", summary);
    }
    if (saveCurrent) MakeDirectoryPath(folder + "\\Current\\");
    check.Keep(SetupSerialNumberRecord(folder));
    resultsFiles[static_cast<size_t>(index)] =
        FormatText("%s\\WO_%s_%s.txt", folder.c_str(), SafeFileNamePart(workOrder).c_str(), name.resultsTag);
    // A results file that cannot be made leaves this folder without one; the other
    // folders and the station's choice go on.
    const std::string results = resultsFiles[static_cast<size_t>(index)];
    // Each success moves g_ResultsFilePath, so with an unknown station it stays on the last folder
    // whose results file was set up. That is why the paths are also collected in resultsFiles: the
    // station's own one is picked from there once the loop has ended.
    if (check.Note(SetupResultsFile(results, workOrder, name.folder), "results", results)) g_ResultsFilePath = results;
    MakeDirectoryPath(folder + "\\Pass_Log\\");
  }

  StationLogChoice choice{};
  // An unknown station returns early, after the folders are built, and m_strStationModeText keeps
  // the text it had.
  if (!StationLogFolder(m_nStation, choice)) {
    plat::MessageBox("Test Station error!");
    m_strLogFolder = m_folders.back();
    return check.Failure();
  }
  const size_t chosen = static_cast<size_t>(choice.folderIndex);
  m_strStationModeText = FormatText("%s Mode", choice.text);
  m_strLogFolder = m_folders[chosen];
  const RunLogPaths logs = WorkerRunLogPaths(m_strLogFolder, 1);
  m_strTotalLog = logs.total;
  m_strErrorLog = logs.error;
  // Each station writes the results file of its own folder.
  g_ResultsFilePath = resultsFiles[chosen];
  return check.Failure();
}

// Works out the start serial number and writes it into the folder's record. With no last number
// saved, the start is the configured SerialNum, which is also stored as Start SN; otherwise it is
// derived from the last number and SerialNumLength. It reads m_strSnFile, so SetupRunLogFolders
// sets that member before the loop.
std::string CRunBookkeeping::SetupSerialNumberRecord(const std::string& folder) {
  CSaveCheck check;
  const std::string record = FormatText("%s\\%s", folder.c_str(), kSerialRecordName);
  // UseLocalSN decides only where SerialNum and SerialNumLength are read from. Last SN is read
  // from m_strSnFile and Start SN is written there in either case.
  const std::string settings = plat::GetPrivateProfileInt(kGeneralInfoSection, "UseLocalSN", 0, kToolSettingPath) != 0
                                   ? kToolSettingPath
                                   : m_strSnFile;
  const std::string last = TrimText(plat::GetProfileString("Global_Setting", "Last SN", "", m_strSnFile, 250));
  const long length =
      std::strtol(plat::GetProfileString(kGeneralInfoSection, "SerialNumLength", "20", settings).c_str(), nullptr, 10);
  std::string start;
  if (last.empty()) {
    start = TrimText(plat::GetProfileString(kGeneralInfoSection, "SerialNum", kDefaultSerialNum, settings, 255));
    check.Note(WriteKey(m_strSnFile, "Global_Setting", "Start SN", start), "SN", m_strSnFile);
  } else {
    std::string padded = last;
    // The length is tested for being positive before the cast, since a negative value would become
    // a huge size_t. A last number longer than the length keeps its rightmost characters: with
    // length 6, "12345678" becomes "345678".
    if (length > 0 && padded.size() < static_cast<size_t>(length))
      padded.append(static_cast<size_t>(length) - padded.size(), '0');
    start = TextRight(padded, length);
  }
  // This has to be asked before the edit, because the edit creates the file. The two serial number
  // keys are renewed on each call, while the placeholder sections go only into a new record, so
  // what an existing record holds for its slots is kept.
  const bool existed = plat::FileExists(record);
  check.Note(plat::EditProfileFile(record,
                                   [&](plat::ini::IniDocument& doc) {
                                     doc.Set("Serial Number", "Start Serial Number", start);
                                     doc.Set("Serial Number", "Last Serial Number", "");
                                     if (!existed) {
                                       for (int slot = 1; slot <= kRecordSlots; ++slot) {
                                         doc.Set(FormatText("Tester-%d PASS", slot),
                                                 "[Year-Month-Day-Hour-Minute-Second]", "xxxxxxxxxxxxxxxxxxxx");
                                         doc.Set(FormatText("Tester-%d Error", slot),
                                                 "[Year-Month-Day-Hour-Minute-Second]", "xxxxxxxxxxxxxxxxxxxx");
                                       }
                                     }
                                     return true;
                                   }),
             "SN record", record);
  return check.Failure();
}

bool CRunBookkeeping::SetupResultsFile(const std::string& path, const std::string& workOrder,
                                       const std::string& folderName) {
  // An existing results file is left as it is and counts as success, so m_strResultsFirstLine
  // changes only when a file has to be made.
  if (plat::FileExists(path)) return true;
  const std::string mac = TrimText(plat::GetProfileString("PC Info", "MAC_Address", "", kPcMacFilePath));
  m_strResultsFirstLine = FormatText("%s\\%s\\%s\\", workOrder.c_str(), folderName.c_str(), TextRight(mac, 4).c_str());
  // The plain first line is written before the ini key, so that it stands above the [Base Info]
  // section. For order WO1, folder MP and a MAC ending in 9A0B it reads "WO1\MP\9A0B\".
  if (!plat::WriteNewFile(path, m_strResultsFirstLine)) return false;
  return WriteKey(path, "Base Info", "WorkOrder", workOrder);
}

// Sets zero counts and a copy of the current settings in one edit. TestStation and SlotNumber come
// from the tool settings file, most other values from the parameter file, and NetCardID from the
// MAC file, which should therefore be written first. Callers check that the log is missing before
// they call, because a call on an existing log would set its counts back to 0.
std::string CRunBookkeeping::InitTotalLog(const std::string& path) {
  CSaveCheck check;
  const std::string param = EngineParamIniPath();
  auto param99 = [&](const char* section, const char* key, uint32_t maxChars = 99) {
    return plat::GetProfileString(section, key, "", param, maxChars + 1);
  };
  const std::string workOrder = WorkOrderNumber();
  const std::string mac = plat::GetProfileString("PC Info", "MAC_Address", "", kPcMacFilePath, 20);
  check.Note(plat::EditProfileFile(
                 path,
                 [&](plat::ini::IniDocument& doc) {
                   const std::string now = Now();
                   doc.Set("Time", "Start Time", now);
                   doc.Set("Time", "End Time", now);
                   doc.Set("Total Results", "Total", "0");
                   doc.Set("Total Results", "Good", "0");
                   doc.Set("Total Results", "Bad", "0");
                   doc.Set("General Info", "TestStation",
                           plat::GetProfileString(kGeneralInfoSection, "TestStation", "", kToolSettingPath));
                   doc.Set("General Info", "WorkingNo", workOrder);
                   doc.Set("General Info", "ModelName", param99("General Info", "ModelName"));
                   doc.Set("General Info", "MaxCurrent", param99("General Info", "MaxCurrent"));
                   doc.Set("General Info", "SlotNumber",
                           plat::GetProfileString(kGeneralInfoSection, "SlotNumber", "", kToolSettingPath));
                   for (const char* key : {"Flh_Type", "Flh_MakeCode", "Flh_DeviceCode", "Flh_Number", "Flh_Capacity"})
                     doc.Set("Flash Info", key, param99("Flash Info", key));
                   doc.Set("Card Info", "Capacity", param99("Flash Info", "Flh_Capacity"));
                   for (const char* key : {"Flh_LogicalSize", "Flh_ID"})
                     doc.Set("Flash Info", key, param99("Flash Info", key));
                   const std::string controller = param99("Device Info", "ControllerType");
                   doc.Set("Device Info", "ControllerType", controller);
                   doc.Set("Device Info", "ICFWVersion", param99("Device Info", "ICFWVersion"));
                   // Only the first six characters are compared, without regard to case, so a
                   // longer type name that begins with QX7310 gets the two ISP keys as well. For
                   // other controllers they are not written.
                   if (plat::ini::EqualsNoCase(TextLeft(controller, 6), "QX7310")) {
                     doc.Set("Device Info", "ISP_CodeVersion", param99("Device Info", "ISP_CodeVersion"));
                     doc.Set("Device Info", "ISP_MPBINCode", param99("Device Info", "ISP_MPBINCode"));
                   }
                   doc.Set("Device Info", "SATASpeed", param99("Device Info", "SATASpeed"));
                   doc.Set("Options", "OnlyDoISP", param99("Options", "OnlyDoISP"));
                   for (const char* key : {"SkipBuildFAT", "AutoIncreseSerialNum", "DDRSize"})
                     doc.Set("Options", key, param99("Options", key, 9));
                   doc.Set("General Info", "NetCardID", mac);
                   // The format yields "2.05": the second number is padded to two hexadecimal
                   // digits.
                   doc.Set("General Info", "MPVersion", FormatText("%x.%02x", 2, 5));
                   return true;
                 }),
             "total log", path);
  return check.Failure();
}

// The member takes the MAC text before the write, so it holds the current text even when the file
// could not be written.
std::string CRunBookkeeping::WriteMacFile() {
  m_strMacText = facts_.macText();
  CSaveCheck check;
  check.Note(WriteKey(kPcMacFilePath, "PC Info", "MAC_Address", m_strMacText), "MAC", kPcMacFilePath);
  return check.Failure();
}

std::string CRunBookkeeping::RefreshPageState() {
  CSaveCheck check;
  if (g_strToolFolder.empty()) g_strToolFolder = ".\\";
  // Unlike SetupRunLogFolders, which writes the MAC file only when it is missing, a refresh renews
  // it each time. It comes first because a results file made during the folder setup takes its MAC
  // digits from it.
  check.Keep(WriteMacFile());
  m_strLogFolder.assign(1, ' ');
  g_TestCount = 0;
  check.Keep(SetupRunLogFolders());
  m_counts = CountTexts{};
  // The order of the names decides, not the age of the files: if Total_Init.log exists, the other
  // two are not looked at. If none exists, the counts stay at the zeros set just before.
  for (const char* mode : {"Init", "QC", "Debug"}) {
    const std::string total = FormatText("%s\\Total_%s.log", m_strLogFolder.c_str(), mode);
    if (!plat::FileExists(total)) continue;
    m_counts.total = plat::GetProfileString("Total Results", "Total", "0", total);
    m_counts.good = plat::GetProfileString("Total Results", "Good", "0", total);
    m_counts.bad = plat::GetProfileString("Total Results", "Bad", "0", total);
    break;
  }
  m_nRunFlag = 0;
  return check.Failure();
}

std::string CRunBookkeeping::UpdateRunCounters(const std::vector<std::string>& codes) {
  CSaveCheck check;
  // SetupRunLogFolders asked for the paths with 1, while here the run flag is passed, so the
  // members may change to other files at this point. A total log that is missing under the new
  // name gets its header before anything is added.
  const RunLogPaths logs = WorkerRunLogPaths(m_strLogFolder, m_nRunFlag);
  m_strTotalLog = logs.total;
  m_strErrorLog = logs.error;
  if (!plat::FileExists(m_strTotalLog)) check.Keep(InitTotalLog(m_strTotalLog));

  int passes = 0;
  std::vector<std::string> failures;
  // The inner max keeps a negative slot count from turning into a huge size_t, and the min stops
  // at the codes handed in: with 24 slots and 8 codes, 8 are looked at.
  const size_t counted = std::min(codes.size(), static_cast<size_t>(std::max(m_nMaxSlot, 0)));
  for (size_t i = 0; i < counted; ++i) {
    if (IsUncountedCode(codes[i])) continue;
    // For example, two slots with 0_00, one with an error code and one with H_AF give passes 2 and
    // one failure, so Total grows by 3, Good by 2 and Bad by 1.
    if (codes[i] == "0_00") ++passes;
    else failures.push_back(codes[i]);
  }
  const int failed = static_cast<int>(failures.size());

  const std::string now = Now();
  CountTexts counts;
  const bool totalsWritten = check.Note(plat::EditProfileFile(m_strTotalLog,
                                                              [&](plat::ini::IniDocument& doc) {
                                                                auto add = [&](const char* key, int amount) {
                                                                  // The sum starts from what the log holds, not from
                                                                  // m_counts, so counts carry on after the program has
                                                                  // been restarted.
                                                                  const int value =
                                                                      CountAfter(doc.Get("Total Results", key), amount);
                                                                  doc.Set("Total Results", key, std::to_string(value));
                                                                  return std::to_string(value);
                                                                };
                                                                counts.total = add("Total", passes + failed);
                                                                counts.good = add("Good", passes);
                                                                counts.bad = add("Bad", failed);
                                                                doc.Set("Time", "End Time", now);
                                                                return true;
                                                              }),
                                        "total log", m_strTotalLog);
  // The boxes show what the log holds: counts that were not saved are not shown.
  if (totalsWritten) m_counts = counts;

  const std::string summary = RunSummaryPath(m_strLogFolder);
  // The summary is edited on its own, even when the total log could not be written, so after a
  // failure the two files may hold different sums.
  check.Note(plat::EditProfileFile(summary,
                                   [&](plat::ini::IniDocument& doc) {
                                     auto add = [&](const char* section, const std::string& key, int amount) {
                                       doc.Set(section, key, std::to_string(CountAfter(doc.Get(section, key), amount)));
                                     };
                                     doc.Set("Time", "End Time", now);
                                     add("Results", "Pass", passes);
                                     add("Results", "TotalErrorCount", failed);
                                     // The list has one entry per failed slot, so two slots with
                                     // the same code add 2 to its key. A code seen for the first
                                     // time starts from 0, because CountAfter takes a missing key
                                     // as 0.
                                     for (const std::string& code : failures) add("ErrorList", code, 1);
                                     return true;
                                   }),
             "run summary", summary);
  return check.Failure();
}

std::string CRunBookkeeping::Reset() {
  CSaveCheck check;
  // Only the log that m_strTotalLog names at this moment is set to zero. The run summary keeps its
  // pass count, error count and ErrorList.
  const bool written = check.Note(plat::EditProfileFile(m_strTotalLog,
                                                        [](plat::ini::IniDocument& doc) {
                                                          doc.Set("Total Results", "Total", "0");
                                                          doc.Set("Total Results", "Good", "0");
                                                          doc.Set("Total Results", "Bad", "0");
                                                          return true;
                                                        }),
                                  "total log", m_strTotalLog);
  if (written) m_counts = CountTexts{};
  return check.Failure();
}

}  // namespace mainpage
