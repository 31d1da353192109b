// The writes of an operator action (a pass counted, counters cleared, the log
// folder's files made) are each checked; the first that failed is kept as the
// text the operator is shown: "A_x08 Write <what> file-<path> Failed, ErrorCode :
// <errno> (<text>)", the lost-record code and message the workers give.
#pragma once

#include <string>

class CSaveCheck {
 public:
  // Notes one write's result and gives it back.
  bool Note(bool written, const char* what, const std::string& path);
  // Keeps `failure` (a text made by another check) when none was noted yet.
  void Keep(const std::string& failure);
  bool Ok() const { return failure_.empty(); }
  // The first failed write's text; empty when every write was made.
  const std::string& Failure() const { return failure_; }

 private:
  std::string failure_;
};

// An error message box with `failure` (a CSaveCheck text) through the message
// sink, for an operator action that could not be saved; nothing when it is empty.
void ShowSaveFailure(const std::string& failure);
