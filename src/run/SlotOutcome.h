// The outcome of one slot's test as one value. The run worker ends every test with
// one record, and everything that shows or keeps the slot's verdict is fed from
// that record: the status box's last report, the page's per-slot values
// (g_SlotResult, the error-code out text, the test time), the run logs, the results
// file, the pass's outcomes (the line runner's table, the pages' yield counts) and
// the main page's result dialog. Nothing reads a verdict back from a box's text.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "run/RunState.h"

// One status report: state -1 to 7, an error code (or a display text such as
// "Testing") and the error message (empty unless the state is 0).
//
//   -1 waiting   0 fail   1 pass   2 testing   3 (nothing)   4 idle
//    5 note, idle   6 note, fail   7 pass (second form, orange)
struct StatusReport {
  int state = 0;
  std::string code;
  std::string message;
};

// The code of a passed drive.
inline constexpr const char* kPassCode = "0_00";
// What a failure's message says when its station's marks stayed on the drive,
// followed by what stayed ("; marks NOT taken back: MP-OK mark").
inline constexpr const char* kMarksLeftNote = "; marks NOT taken back: ";

struct SlotOutcome {
  int slotNo = 0;
  int result = kSlotResultIdle;    // g_SlotResult value: pass, fail or idle
  std::string code = kNotRunCode;  // "0_00" on a pass; the failure's code (kStoppedCode
                                   // when stopped); kNotRunCode or the no-drive code when idle
  std::string message;             // the failure's message; empty otherwise
  std::string text;                // a pass: its pass text; idle: the state shown ("Not run")
  bool secondForm = false;         // a pass shown in its second form (orange)
  double seconds = 0;              // the test's time
  std::string serial;              // the drive's serial number; empty when none was drawn
  bool tested = false;             // the slot counts as tested (pass or fail, a stop included)
  bool marksLeft = false;          // a failure whose station's marks stayed on the drive (its
                                   // message ends with kMarksLeftNote and what stayed)

  bool Passed() const { return result == kSlotResultPass; }
  bool Stopped() const { return code == kStoppedCode; }
  // The status box's report of the outcome.
  StatusReport Shown() const;

  static SlotOutcome Pass(std::string passText, bool secondForm = false);
  static SlotOutcome Fail(std::string code, std::string message);
  // Not tested: no drive found (the code), or the test never began (kNotRunCode);
  // `shown` is the state text the box shows.
  static SlotOutcome Idle(std::string code, std::string shown);
};

// The verdict word of a record: "pass", "fail" or "idle".
const char* VerdictWord(const SlotOutcome& outcome);

// The state, code and message texts a slot's result dialog shows for a record,
// as the status box keeps them for the record's report: "Error", the code as the
// box prints it and the message for a failure; "Pass" for a pass; the state shown
// (printed as a code is) for an idle slot.
struct OutcomeTexts {
  std::string state;
  std::string code;
  std::string message;
};
OutcomeTexts DialogTexts(const SlotOutcome& outcome);

// A slot's last record: written by the slot's worker, read by the page's thread.
class SlotOutcomeCell {
 public:
  void Set(const SlotOutcome& outcome) {
    std::lock_guard lock(mutex_);
    value_ = outcome;
  }
  std::optional<SlotOutcome> Get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    value_.reset();
  }

 private:
  mutable std::mutex mutex_;
  std::optional<SlotOutcome> value_;
};
