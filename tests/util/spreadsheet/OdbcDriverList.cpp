/*
 * Writes an odbcinst.ini into a scratch folder, points unixODBC at it through environment
 * variables, and later adds or removes one driver entry through the ODBC installer. Get() runs the
 * constructor once, and ScopedExcelStandIn reaches the list only through it, so the environment is
 * set before the installer is called. The list is shared by the whole process.
 */
#include "util/spreadsheet/OdbcDriverList.h"

#include <odbcinst.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "support/TempDir.h"

namespace utiltest {

namespace {

const char* const kSqliteDriver = FERRO_TEST_SQLITE_ODBC_DRIVER;

testsupport::TempDir& Folder() {
  static testsupport::TempDir folder;  // removed when the test process ends
  return folder;
}

}  // namespace

OdbcDriverList::OdbcDriverList() {
  std::ofstream ini(Folder().file("odbcinst.ini"), std::ios::trunc);
  ini << "[SQLite3]\nDescription=SQLite 3 ODBC driver\nDriver=" << kSqliteDriver << "\n\n"
      << "[excel, in lower case]\nDescription=Not taken: the name is matched as written\n"
      << "Driver=/nonexistent/libnothing.so\n\n"
      << "[" << kExcelStandIn << "]\nDescription=The SQLite 3 ODBC driver standing in for a workbook driver\n"
      << "Driver=" << kSqliteDriver << "\n";
  // Closing flushes the buffered text, so a failed write shows in the stream state tested next.
  ini.close();
  if (!ini) throw std::runtime_error("cannot write the test's odbcinst.ini");
  ::setenv("ODBCSYSINI", Folder().path().c_str(), 1);
  ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
}

OdbcDriverList& OdbcDriverList::Get() {
  static OdbcDriverList list;
  return list;
}

void OdbcDriverList::RegisterExcelStandIn() {
  if (!SQLWritePrivateProfileString(kExcelStandIn, "Driver", kSqliteDriver, "odbcinst.ini"))
    throw std::runtime_error("cannot register the workbook stand-in driver");
}

void OdbcDriverList::UnregisterExcelStandIn() {
  // A null key removes the whole section, not just one entry in it.
  if (!SQLWritePrivateProfileString(kExcelStandIn, nullptr, nullptr, "odbcinst.ini"))
    throw std::runtime_error("cannot remove the workbook stand-in driver");
}

ScopedExcelStandIn::ScopedExcelStandIn(bool registered) {
  OdbcDriverList& list = OdbcDriverList::Get();
  if (registered) list.RegisterExcelStandIn();
  else list.UnregisterExcelStandIn();
}

// Registers the driver whatever the constructor did, so a scope without it cannot affect later
// tests. An enclosing scope's state is not restored.
ScopedExcelStandIn::~ScopedExcelStandIn() { OdbcDriverList::Get().RegisterExcelStandIn(); }

}  // namespace utiltest
