// What one pass of a line history recorded, slot by slot: the runner's JSON and
// the entries the pass added to the station's files below the log root (results
// lines, serial-record entries, error-log entries, Fail_Log copies, the slot's
// device report). The files are read before and after the pass; what the pass
// added is what the second reading holds and the first did not.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace walk {

// Every file below the tool folder's log root (its WO* folders): relative path ->
// contents.
using Snapshot = std::map<std::string, std::string>;
Snapshot TakeSnapshot(const std::string& toolFolder);

struct SlotRecords {
  bool inJson = false;
  std::string verdict, code, message, statusText;  // the runner's JSON
  std::vector<std::vector<std::string>> results;   // the pass's results lines, as fields
  std::vector<std::string> passEntries;            // serials of new "[Tester-N PASS]" entries
  std::vector<std::string> errorEntries;           // serials of new "[Port-N Error]" entries
  std::vector<std::string> errorLog;               // serials of new error-log entries
  std::vector<std::string> failCopies;             // serials of Fail_Log copies written
  bool reportWritten = false;                      // the slot's device report was written
  std::string reportLastLine;                      // its last line
};

struct PassRecords {
  std::map<int, SlotRecords> slots;
  bool serialRecordKept = false;  // the station's folder holds a serial record
  std::vector<std::string> jsonErrors;
};

// `stationFolder`: the station's log folder below the log root ("MP", "QC", "EA", ...).
PassRecords ReadPass(const Snapshot& before, const Snapshot& after, const std::string& json,
                     const std::string& stationFolder);

// The results line's serial (field 6), verdict word (10) and code (11); "" when short.
std::string ResultField(const std::vector<std::string>& fields, size_t index);

}  // namespace walk
