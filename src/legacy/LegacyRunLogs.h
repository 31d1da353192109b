// The legacy page's run bookkeeping, without the window: the log folder and its
// files, counting a pass's slot codes into the total log and the run summary,
// the serial record and the serial range shown on the page, the parameter
// profiles and the copy of a chosen profile over the working parameter file.
// Paths are system path texts; the parameter file is ".\param.ini".
#pragma once

#include <string>
#include <vector>

namespace legacy {

// Log kinds: the names of the total and error logs.
inline constexpr int kLogKindInit = 1;
inline constexpr int kLogKindQC = 4;

// Slot codes the page sets itself.
inline constexpr const char* kCodeNotRun = "H_F8";   // slot not run (every slot at run start)
inline constexpr const char* kCodeNoDrive = "H_AF";  // slot taken for the run, no drive behind it
inline constexpr const char* kCodePass = "0_00";

struct LegacyLogPaths {
  std::string total;
  std::string error;
};
// "<root>\Total_Init.log" / "Error_Init.log" (kind 1), "..._QC.log" (kind 4),
// "..._Debug.log" (any other kind).
LegacyLogPaths LegacyRunLogPaths(const std::string& root, int logKind);

// What a pass's slot codes count for: "0_00" a pass; "H_F8", "H_AF", "T_01",
// "P_A01", "P_x01" and the stopped slot's "H_S01" nothing; any other code a failure, listed once per slot.
struct SlotCodeCounts {
  int passes = 0;
  int fails = 0;
  std::vector<std::string> failCodes;
};
SlotCodeCounts CountSlotCodes(const std::vector<std::string>& codes, int slotCount);

struct CardCounts {
  int total = 0;
  int good = 0;
  int bad = 0;
  std::string failure;  // the first write that failed (see CSaveCheck); empty when all were made
};

// Writes the opening entries of a total log: start and end time, zero counts,
// the product's entries of the parameter file and the PC's MAC address. Every
// entry is written even after one failed; the first failure's text is returned
// (empty when all were written).
std::string InitTotalLog(const std::string& path);

// Adds a pass's codes (slots 1..slotCount, slot k in entry k-1) to the total log
// (made first when missing) and the run summary, stamps both with the end time,
// and returns the total log's new counts with the first write that failed.
CardCounts WriteRunLogs(const std::string& root, int logKind, const std::vector<std::string>& codes, int slotCount);

// The counts of the first of Total_Init, Total_QC and Total_Debug that exists in
// `root`; every count "0" when none does.
struct CardCountTexts {
  std::string total = "0";
  std::string good = "0";
  std::string bad = "0";
};
CardCountTexts ReadCardCounts(const std::string& root);
// Sets the counts of the total log to "0"; the first failed write's text, empty
// when all three were written.
std::string ClearCardCounts(const std::string& totalLogPath);

// The log folder root: [Log Path] SetLogFolderPath of the parameter file, trimmed
// and without a trailing separator; when that is empty ".\<WorkingNo>_<computer>".
std::string LogFolderRoot();

struct LogFolderSetup {
  std::string root;
  LegacyLogPaths logs;
  std::string serialRecord;  // "<root>\SATA_RecordSN.ini"
  std::string failure;       // the first write that failed; empty when all were made
};
// Makes the run's folders and the opening entries of its files (total and error
// logs of `logKind`, summary, serial record) where they are missing.
LogFolderSetup SetupLogFolders(int logKind);

// The serial range of the serial record, as the page shows it:
// "<prefix><start> ~ <end>", the prefix and end taken from Last Serial Number
// (its first 12 characters; its last 8 as a number, minus 1, "%08d"); both empty
// while Last Serial Number is.
std::string LoadSerialRange(const std::string& serialRecordPath);

// The parameter profiles of `folder`: every "*.ini" but param.ini (any case).
std::vector<std::string> ListParamProfiles(const std::string& folder);

enum class ProfileCopy { Copied, SameFile, Failed };
// Copies `chosen` over the parameter file `paramPath` through a temporary file,
// so that a failed copy leaves the old file as it was. Choosing the parameter
// file itself copies nothing.
ProfileCopy CopyProfileOver(const std::string& chosen, const std::string& paramPath);

}  // namespace legacy
