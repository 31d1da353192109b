/*
 * Judges the records of one station's pass against a table of which passes redo a station's work
 * and which rely on it, and against what earlier passes left in the ledger. Check goes slot by
 * slot: it compares the records with each other, then the serials and the verdict with the ledger,
 * and writes the slot's outcome back for the next call. It is therefore to be called once per
 * station, in the order the stations ran, with Rack, SetPresent and NewDrive called in between as
 * the rack runs and drives move.
 */
#include "line/walk/WalkInvariants.h"
#include "line/walk/WalkHistory.h"

#include <algorithm>

namespace walk {
namespace {

// RedoTable copies this list into its rows on its first call, so that call must not come from
// another file's static initialiser, where the list may not be built yet.
const std::vector<std::string> kMakers = {"MP", "ReMP", "EraseMP"};

// Keeps order and duplicates: {"QC", "FQC"} joined with kMakers gives QC, FQC, MP, ReMP, EraseMP.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// An empty list reads "none", so a message built from it shows no gap.
std::string List(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text.empty() ? "none" : text;
}

}  // namespace

const std::vector<RedoRow>& RedoTable() {
  // Station names must match the text given to Check letter for letter, or the row is not found.
  // An empty standsOn means a pass of that station breaks no verdict, whatever failed before. A
  // redoneBy that names the station itself lets a plain repeat settle the failure.
  static const std::vector<RedoRow> kTable = {
      {"EraseAll",
       "erases every block from the boot code; the drive starts the line again",
       {"EraseAll", "EraseMP"},
       {}},
      // A burn-in that failed is done again from the pre-test, or erased with every
      // block: after EraseAll the drive has no burn-in, and a station that makes it
      // without one marks it so (no burn-in good mark, which QC checks when asked).
      {"RDT", "burn-in pre-test: checks the drive, writes and marks the burn-in firmware", {"RDT", "EraseAll"}, {}},
      {"BurnIn",
       "the rack: the drive runs the burn-in firmware the pre-test wrote (a failure here: the drive burned in although "
       "its pre-test had failed)",
       {"RDT", "EraseAll"},
       {}},
      {"RDTResult",
       "judges the burn-in the drive ran (its logs and table)",
       {"RDT", "EraseAll"},
       {"BurnIn", "RDTResult"}},
      {"MP",
       "makes the drive: firmware, bad-block table, info block, serial number, good-card mark",
       kMakers,
       {"RDT", "RDTResult"}},
      {"ReMP", "MP's work again on the burn-in's table", kMakers, {"RDT", "RDTResult"}},
      {"EraseMP", "a full erase, then MP's work", kMakers, {"RDT", "RDTResult"}},
      {"QC", "tests the finished drive", Join({"QC", "FQC"}, kMakers),
       Join({"RDT", "RDTResult", "QC", "FQC", "UpdateFW"}, kMakers)},
      {"FQC", "QC's test again, the last station", Join({"QC", "FQC"}, kMakers),
       Join({"RDT", "RDTResult", "QC", "FQC", "UpdateFW"}, kMakers)},
      {"UpdateFW", "writes the MP firmware again through the boot code", Join({"UpdateFW"}, kMakers), {}},
  };
  return kTable;
}

// Null for a station without a row; Check then leaves out the verdict rules but still applies the
// others.
const RedoRow* FindRedoRow(const std::string& station) {
  for (const RedoRow& row : RedoTable())
    if (station == row.station) return &row;
  return nullptr;
}

// Check keeps a slot with one of these codes out of the verdict rules, so its open failures stay
// as they are.
bool NoDriveCode(const std::string& code) { return code == "P_A01" || code == "P_x01" || code == "H_F8"; }

// In Check such a code neither opens a failure nor changes the serial the drive is known to carry.
bool RefusalCode(const std::string& code) {
  return code == "M_T29" || code == "M_T23" || code == "M_T49" || code == "M_T50" || code == "I_B67" || code == "P_B09";
}

// A rack run is entered only on top of a failed pre-test. RDTResult does not stand on RDT itself,
// so the BurnIn entry is what makes its pass a broken verdict until RDT or EraseAll passes. The
// slot must be one of the line's, since present_[slot] would enter an unknown number and Check
// would then walk it.
void LineLedger::Rack(int slot, bool burnedIn) {
  std::vector<std::string>& unsettled = unsettled_[slot];
  if (present_[slot] && burnedIn && Has(unsettled, "RDT") && !Has(unsettled, "BurnIn")) unsettled.push_back("BurnIn");
}

// Slots count from 1 and start with a drive in. The keys set here are the slots that Check walks.
LineLedger::LineLedger(int slots) {
  for (int slot = 1; slot <= slots; ++slot) present_[slot] = true;
}

// A broken rule does not stop the later ones, so one slot can add several texts; an empty result
// means no rule was found broken.
std::vector<std::string> LineLedger::Check(const std::string& station, const PassRecords& pass) {
  std::vector<std::string> broken;
  auto say = [&](const std::string& invariant, int slot, const std::string& what) {
    broken.push_back(invariant + ": slot " + std::to_string(slot) + " at " + station + ": " + what);
  };
  const RedoRow* row = FindRedoRow(station);
  // Every station but EraseAll adds a results line for each drive it tested.
  const bool keepsResults = station != "EraseAll";
  for (const auto& [slot, present] : present_) {
    const auto found = pass.slots.find(slot);
    const SlotRecords none;
    const SlotRecords& r = found == pass.slots.end() ? none : found->second;
    // Without a JSON line there is no verdict to compare with, so the slot's other records go
    // unread and the ledger keeps what it had.
    if (!r.inJson) {
      say("agreement", slot, "the runner's JSON has no line for the slot");
      continue;
    }
    const std::string outcome = r.verdict + " " + r.code + (r.message.empty() ? "" : " \"" + r.message + "\"");
    const bool passed = r.verdict == "pass";
    // A stop is kept apart from a failure: its results line must still say Fail with this code,
    // but it may leave no error log entry or Fail_Log copy, and it opens no failure in the ledger.
    const bool stopped = r.verdict == "fail" && r.code == "H_S01";
    const bool failed = r.verdict == "fail" && !stopped;
    const bool idle = r.verdict == "idle";

    // agreement: the results file, error log, Fail_Log and serial record say what the JSON says.
    if (idle) {
      if (!r.results.empty()) say("agreement", slot, outcome + ", but the results file has a line for it");
      if (!r.errorLog.empty()) say("agreement", slot, outcome + ", but the error log has an entry for it");
      if (!r.failCopies.empty()) say("agreement", slot, outcome + ", but Fail_Log has a copy for it");
      if (!r.passEntries.empty() || !r.errorEntries.empty())
        say("agreement", slot, outcome + ", but the serial record has an entry for it");
    } else if (!keepsResults) {
      if (!r.results.empty())
        say("agreement", slot, outcome + ", but " + station + " keeps no results file, and it has a line");
    } else {
      // With any count other than one the fields are not read. They count from 0, and a line too
      // short for field 9 gives an empty word, which is reported as a mismatch.
      if (r.results.size() != 1) {
        say("agreement", slot, outcome + ", but the results file has " + std::to_string(r.results.size()) + " lines");
      } else {
        const std::vector<std::string>& f = r.results.front();
        const std::string word = ResultField(f, 9);
        if (passed && word != "Pass") say("agreement", slot, outcome + ", the results line says " + word);
        if (!passed && (word != "Fail" || ResultField(f, 10) != r.code))
          say("agreement", slot, outcome + ", the results line says " + word + "," + ResultField(f, 10));
      }
      if (passed || stopped) {
        if (!r.errorLog.empty()) say("agreement", slot, outcome + ", but the error log has an entry for it");
        if (!r.failCopies.empty()) say("agreement", slot, outcome + ", but Fail_Log has a copy for it");
        if (!r.errorEntries.empty()) say("agreement", slot, outcome + ", but the serial record lists it as an error");
      }
      // A slot stopped in its test had not passed: no pass entry, no report ended as a pass.
      if (stopped && !r.passEntries.empty())
        say("agreement", slot, outcome + ", but the serial record lists it as passed");
      // rfind with position 0 looks only at the start of the line, so this is a prefix test.
      if (stopped && r.reportWritten && r.reportLastLine.rfind("[ End ]", 0) == 0)
        say("agreement", slot, outcome + ", but its device report ends with its pass");
      if (failed) {
        if (r.errorLog.empty()) say("agreement", slot, outcome + ", but the error log has no entry for it");
        if (r.failCopies.empty()) say("agreement", slot, outcome + ", but Fail_Log has no copy for it");
        if (pass.serialRecordKept && r.errorEntries.empty())
          say("agreement", slot, outcome + ", but the serial record has no error entry for it");
        if (!r.passEntries.empty()) say("agreement", slot, outcome + ", but the serial record lists it as passed");
      }
    }

    // records: a pass has its results line (above), its serial-record entry and its report's end.
    const std::string serial = r.results.size() == 1 ? ResultField(r.results.front(), 5) : std::string();
    if (passed) {
      if (pass.serialRecordKept && !serial.empty() &&
          std::find(r.passEntries.begin(), r.passEntries.end(), serial) == r.passEntries.end())
        say("records", slot, "passed with serial " + serial + ", but the serial record has no PASS entry for it");
      if (!r.reportWritten) {
        say("records", slot, "passed, but its device report was not written");
      } else if (r.reportLastLine.rfind("[ End ]", 0) != 0) {
        say("records", slot, "passed, but its device report ends with \"" + r.reportLastLine + "\"");
      }
    }

    // serials: one drive, one serial; none for an empty socket; never two drives.
    std::vector<std::string> named;
    for (const auto& fields : r.results) named.push_back(ResultField(fields, 5));
    for (const auto* list : {&r.passEntries, &r.errorEntries, &r.errorLog, &r.failCopies})
      named.insert(named.end(), list->begin(), list->end());
    // Empty serials go first, so that a record without a number does not count as a second serial.
    // The sort is needed because unique removes only neighbours.
    named.erase(std::remove(named.begin(), named.end(), std::string()), named.end());
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    if (!present && !named.empty())
      say("serials", slot, "the socket is empty (" + outcome + "), but its records name serial " + List(named));
    if (present && named.size() > 1) say("serials", slot, "one drive's records name serials " + List(named));
    // A refusal before anything was written draws no number at the stations that
    // draw one: its records name at most the serial the drive already carries, as
    // its records named it last or as it reports it (the one it came with from
    // assembly, which its boot code reports).
    if (present && RefusalCode(r.code) && (Has(kMakers, station) || station == "RDT")) {
      // carried_ must still hold the serial from before this pass, so it is updated only further
      // down. With ABC carried at slot 2, a refusal that names ABC or AssemblySerial(2) is
      // accepted and one that names XYZ is reported.
      const auto carried = carried_.find(slot);
      for (const std::string& s : named)
        if ((carried == carried_.end() || carried->second != s) && s != AssemblySerial(slot))
          say("serials", slot,
              "refused (" + outcome + ") before anything was written to it, but its records name serial " + s +
                  (carried == carried_.end() ? std::string(", and its drive carries none we know of")
                                             : ", while its drive carries " + carried->second));
    }
    // Two serials leave open which one is the drive's, so the known one stays. What a refusal
    // names must not replace it either, or the next refusal would be measured against it.
    if (present && named.size() == 1 && !RefusalCode(r.code)) carried_[slot] = named.front();
    // A serial stays with the first slot that named it: a clash is reported without moving the
    // entry, and NewDrive does not release it. An empty socket can clash but takes no serial.
    for (const std::string& s : named) {
      const auto owner = serialSlot_.find(s);
      if (owner != serialSlot_.end() && owner->second != slot)
        say("serials", slot,
            "serial " + s + " is carried by the drive of slot " + std::to_string(owner->second) + " too");
      else if (present) serialSlot_[s] = slot;
    }

    // verdicts: a failed drive passes no station that stands on the failed work
    // until a station that redoes it passed.
    if (!present || NoDriveCode(r.code) || row == nullptr) continue;
    std::vector<std::string>& unsettled = unsettled_[slot];
    if (passed) {
      // Example: slot 1 failed RDT and now passes MP. MP stands on RDT and is not in RDT's
      // redoneBy, so this is reported. RDT stays open, so a later pass at QC is reported too.
      for (const std::string& earlier : unsettled) {
        const RedoRow* failedRow = FindRedoRow(earlier);
        if (failedRow && Has(row->standsOn, earlier) && !Has(failedRow->redoneBy, station))
          say("verdicts", slot,
              "passed although it failed " + earlier + " before and no station that redoes it (" +
                  List(failedRow->redoneBy) + ") passed since");
      }
      // One pass can settle several failures: MP settles QC and UpdateFW as well as its own, while
      // EraseAll settles RDT but leaves MP open.
      unsettled.erase(std::remove_if(unsettled.begin(), unsettled.end(),
                                     [&](const std::string& earlier) {
                                       const RedoRow* failedRow = FindRedoRow(earlier);
                                       return failedRow && Has(failedRow->redoneBy, station);
                                     }),
                      unsettled.end());
    } else if (failed && !RefusalCode(r.code) && !Has(unsettled, station)) {
      unsettled.push_back(station);
    }
  }
  return broken;
}

}  // namespace walk
