/*
 * Builds names and paths as text, with run mode, slot or station picking the variable part.
 * Folders passed in are joined with a backslash, so they should come without a trailing one.
 */
#include "run/RunFileNames.h"

#include <iterator>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"

RunLogPaths WorkerRunLogPaths(const std::string& folder, int runMode) {
  const char* tag = runMode == 1 ? "Init" : runMode == 4 ? "QC" : "Debug";
  return {FormatText("%s\\Total_%s.log", folder.c_str(), tag), FormatText("%s\\Error_%s.log", folder.c_str(), tag)};
}

std::string RunSummaryPath(const std::string& folder) { return FormatText("%s\\_Summary.log", folder.c_str()); }

// With the empty tag the record's name begins with the underscore, "_FailSNRecord.log".
std::string FailSNRecordTag(int runMode) { return runMode == 1 ? "F1" : runMode == 4 ? "QC" : ""; }

std::string FailSNRecordPath(const std::string& folder, int runMode) {
  return FormatText("%s\\%s_FailSNRecord.log", folder.c_str(), FailSNRecordTag(runMode).c_str());
}

// Ends in a backslash, so BlockInfoFileName can be appended directly.
std::string BlockInfoFolder() { return GetModuleDirectory() + "\\Configuration\\Temp\\"; }

std::string BlockInfoFileName(int slotNo) { return FormatText("#%d.bin", slotNo); }

std::string StationWord(int station) {
  // Indexed by station number, so the order is fixed: 3 gives "MP".
  static const char* const kWords[] = {"EraseAll", "RDT", "RDTResult", "MP",   "ReMP",
                                       "EraseMP",  "QC",  "UpdateFW",  "ReRDT"};
  if (station < 0 || station >= static_cast<int>(std::size(kWords))) return "unKnown";
  return kWords[station];
}

std::string RunLogCopyName(int port, int station, const plat::CalendarTime& t) {
  // Zero padding keeps the widths fixed: 9:04:02 and 15 ms gives " 09h04m02s015ms".
  return FormatText("#%d_%s_%04d%02d%02d", port, StationWord(station).c_str(), t.year, t.month, t.day) +
         FormatText(" %02dh%02dm%02ds%03dms", t.hour, t.minute, t.second, t.millisecond) + ".txt";
}

std::string RunLogTimeText(const plat::CalendarTime& t) {
  return FormatText("%02d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}
