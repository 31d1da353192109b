// The run bookkeeping of the main page: the log folder tree of the work order (one
// folder per station, each with its run logs, serial-number record and results
// file), the station's folder, the pass/fail counters that every run pass adds to,
// and the PC's MAC address file. No window: the page shows the texts kept here.
//
// Folder trees are system path texts:
//   <SetLogFolderPath>\<work order>\<folder>   when the parameter file names a root
//   .\<work order>_<PC name>\<folder>          otherwise
// Work order and PC name become single name components (no separators, no "..").
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace mainpage {

inline constexpr const char* kPcMacFilePath = ".\\PC_MAC_Address.txt";
inline constexpr const char* kLogMode = "Init";
inline constexpr int kStationFolderCount = 5;

// The station folders in the order they are built, and the tag of each results
// file ("WO_<work order>_<tag>.txt").
struct StationFolderName {
  const char* folder;
  const char* resultsTag;
};
inline constexpr std::array<StationFolderName, kStationFolderCount> kStationFolders = {
    {{"RDTtest", "RDTtest"}, {"MP", "MP"}, {"EA", "EA"}, {"RDTlog", "Init"}, {"QC", "Init"}}};

// The folder (index into kStationFolders) and the mode text of a test station;
// false for an unknown station.
struct StationLogChoice {
  const char* text;
  int folderIndex;
};
bool StationLogFolder(int station, StationLogChoice& choice);

// The text of `path` up to its last "\" (else its last "/") followed by "\"; "\"
// alone when it has neither.
std::string FolderOfPath(const std::string& path);

// Result codes that never count: the slot did not run.
bool IsUncountedCode(const std::string& code);

struct CountTexts {
  std::string total = "0";
  std::string good = "0";
  std::string bad = "0";
};

class CRunBookkeeping {
 public:
  // Where the page gets the PC's name and MAC text (tests hand in their own).
  struct HostFacts {
    std::function<std::string()> computerName;  // at most 15 characters
    std::function<std::string()> macText;       // twelve hexadecimal digits
  };
  CRunBookkeeping();
  explicit CRunBookkeeping(HostFacts facts);

  // Builds every station folder with its files, then chooses the current
  // station's folder (m_strLogFolder, m_strTotalLog, m_strErrorLog and the run's
  // results file g_ResultsFilePath). An unknown station shows "Test Station
  // error!" and leaves the last folder built (QC) chosen.
  //
  // The functions that write return the first write that failed as the text the
  // operator is shown (CSaveCheck: code, file and system error), empty when every
  // write was made; the other writes are still made.
  std::string SetupRunLogFolders();
  // The header of a new total log.
  std::string InitTotalLog(const std::string& path);
  // The page's refresh when it opens or becomes active again: the MAC file, the
  // folders, the counts shown and the run flag.
  std::string RefreshPageState();
  // Adds a finished run pass: `codes` holds the slots' result codes (entry s - 1
  // for slot s); the first m_nMaxSlot of them count. Counts hold at INT_MAX. The
  // counts shown change only when the total log took them.
  std::string UpdateRunCounters(const std::vector<std::string>& codes);
  // The operator's Reset: the total log's counters and the counts shown go to 0
  // (the counts shown stay when the log could not be written).
  std::string Reset();
  // Writes the PC's MAC text as MAC_Address of [PC Info] into PC_MAC_Address.txt.
  std::string WriteMacFile();

  std::string m_strLogFolder;
  std::string m_strTotalLog;
  std::string m_strErrorLog;
  std::string m_strSnFile;
  int m_nStation = 0;
  int m_nMaxSlot = 24;
  int m_nRunFlag = 0;                // entry 0 of the page's run state
  std::string m_strStationModeText;  // "<station> Mode", shown in the "FT1 Mode" box
  std::string m_strResultsFirstLine;
  std::array<std::string, kStationFolderCount> m_folders;
  CountTexts m_counts;
  std::string m_strMacText;
  std::string m_strComputerName;

 private:
  std::string SetupSerialNumberRecord(const std::string& folder);
  // False when the results file is missing and cannot be created.
  bool SetupResultsFile(const std::string& path, const std::string& workOrder, const std::string& folderName);
  std::string FolderRoot(const std::string& workOrder, const std::string& folderName) const;

  HostFacts facts_;
};

// The work order number: WorkingNo of [General Info] in the working parameter file.
std::string WorkOrderNumber();

}  // namespace mainpage
