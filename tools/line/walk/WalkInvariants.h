// What must hold after every station of a line history, checked from the pass's
// records (WalkRecords.h) and what the walk knows of each slot's drive:
//
//   verdicts   a drive that failed a station never passes a later station that
//              stands on that station's work, unless a station that redoes the
//              work passed in between (kRedoTable);
//   records    every pass has its results line, its serial-record entry (where
//              the station keeps serial records and the pass has a serial) and
//              the slot's device report ending with its "[ End ]" line;
//   serials    one serial number is never carried by two drives, none is
//              recorded for an empty socket, and a drive a station refused
//              before it wrote anything to it draws none (its records name no
//              serial but the one its drive carries or reports);
//   agreement  the results file, the error log, the Fail_Log copies, the serial
//              record and the runner's JSON agree slot by slot.
//
// (Same seed, same records is the walk's own check: WalkRun.h.)
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "line/walk/WalkRecords.h"

namespace walk {

// One station's row of the table: its work, the stations whose pass redoes that
// work (a failure of the station is settled by one of them), and the stations
// whose work its own pass stands on (a failure of one of those, not yet redone,
// must not be followed by its pass).
struct RedoRow {
  const char* station;
  const char* work;
  std::vector<std::string> redoneBy;
  std::vector<std::string> standsOn;
};
const std::vector<RedoRow>& RedoTable();
const RedoRow* FindRedoRow(const std::string& station);

// What the walk knows of the line between stations.
class LineLedger {
 public:
  explicit LineLedger(int slots);
  void SetPresent(int slot, bool present) { present_[slot] = present; }
  // A new drive went into the slot's socket: none of the failures of the drive
  // that was there are its own.
  void NewDrive(int slot) {
    present_[slot] = true;
    unsettled_[slot].clear();
    carried_.erase(slot);
  }
  bool Present(int slot) const { return present_.at(slot); }

  // Checks a station's pass and then takes its outcomes in; every broken
  // invariant is one text ("<invariant>: slot N ...").
  std::vector<std::string> Check(const std::string& station, const PassRecords& pass);
  // The burn-in rack ran: `burnedIn` when the slot's drive ran its burn-in to the end.
  void Rack(int slot, bool burnedIn);

 private:
  std::map<int, bool> present_;
  std::map<int, std::vector<std::string>> unsettled_;  // failed stations not redone, per slot
  std::map<std::string, int> serialSlot_;              // serial number -> the slot whose drive carries it
  std::map<int, std::string> carried_;                 // slot -> the serial its drive's records named last
};

// The code of a slot that had no drive to test (idle, or a bridge without drive).
bool NoDriveCode(const std::string& code);
// The code of a station that refused a drive not at its place in the line before
// working on it (MP on a drive running its normal code, M_T29, or on the boot code
// without burn-in firmware, M_T50; a station that needs the flash code, I_B67 and
// P_B09): no failure of the drive's work, and no pass either.
bool RefusalCode(const std::string& code);

}  // namespace walk
