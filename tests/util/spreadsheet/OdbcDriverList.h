// The ODBC driver list the spreadsheet tests run against: an odbcinst.ini of the
// test process's own in a scratch folder (ODBCSYSINI), never the machine's. The
// driver manager reads the folder once per process, so the list is set up before
// the first ODBC call and changed afterwards only through the ODBC installer, which
// makes the driver manager read it again.
//
// It holds the SQLite ODBC driver under its plain name, a driver named "excel" in
// lower case that the spreadsheet file must pass over, and, while registered, the
// SQLite driver once more under a name holding "Excel", which the spreadsheet file
// takes as its workbook driver.
#pragma once

#include <string>

namespace utiltest {

inline constexpr const char* kExcelStandIn = "Excel stand-in (SQLite 3)";

class OdbcDriverList {
 public:
  static OdbcDriverList& Get();  // sets the list up on first use
  void RegisterExcelStandIn();
  void UnregisterExcelStandIn();

 private:
  OdbcDriverList();
};

// Registers the stand-in for a test's scope, or takes it away (`registered` false).
class ScopedExcelStandIn {
 public:
  explicit ScopedExcelStandIn(bool registered = true);
  ~ScopedExcelStandIn();
  ScopedExcelStandIn(const ScopedExcelStandIn&) = delete;
  ScopedExcelStandIn& operator=(const ScopedExcelStandIn&) = delete;
};

}  // namespace utiltest
