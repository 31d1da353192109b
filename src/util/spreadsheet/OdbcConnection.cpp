/*
 * Runs SQL through ODBC handles and turns failed calls into exceptions carrying the diagnostic
 * text. A connection allocates its handles when constructed, reports their absence only when
 * opened, and gives each executed statement a handle of its own. A result set executes its query
 * and fetches the first row at once, so callers test for the end, read values and then move on. It
 * must be destroyed before its connection is closed, since disconnecting frees the statement
 * handles.
 */
#include "util/spreadsheet/OdbcConnection.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>

namespace util {

namespace {

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// Every diagnostic record's message, each ended by a line break.
std::string DiagnosticText(SQLSMALLINT type, SQLHANDLE handle) {
  // Records are numbered from 1 and read until none is left. The result is never empty, which lets
  // Execute and EndTransaction use an empty text to mean success.
  std::string text;
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[SQL_MAX_MESSAGE_LENGTH + 1] = {};
    SQLSMALLINT length = 0;
    if (!Ok(SQLGetDiagRec(type, handle, i, state, &native, message, sizeof message, &length))) break;
    text += reinterpret_cast<const char*>(message);
    text += '\n';
  }
  return text.empty() ? std::string("ODBC call failed\n") : text;
}

void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) {
  if (!Ok(rc)) throw OdbcError(DiagnosticText(type, handle));
}

}  // namespace

OdbcConnection::OdbcConnection() {
  SQLHENV env = SQL_NULL_HENV;
  if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return;
  env_ = env;
  // The version has to be set before a connection handle can be allocated from this environment.
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLHDBC dbc = SQL_NULL_HDBC;
  if (Ok(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) dbc_ = dbc;
}

OdbcConnection::~OdbcConnection() {
  Close();
  if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
  if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void OdbcConnection::Open(const std::string& connectionString) {
  Close();
  if (!dbc_) throw OdbcError("ODBC driver manager not available\n");
  std::vector<SQLCHAR> text(connectionString.begin(), connectionString.end());
  text.push_back(0);
  SQLCHAR out[1024];
  SQLSMALLINT outLength = 0;
  Check(SQLDriverConnect(dbc_, nullptr, text.data(), SQL_NTS, out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT),
        SQL_HANDLE_DBC, dbc_);
  // Set only after a successful connect, as Check throws otherwise, so Close never disconnects a
  // handle that is not connected.
  open_ = true;
}

void OdbcConnection::Close() {
  if (open_) SQLDisconnect(dbc_);
  open_ = false;
}

void OdbcConnection::Execute(const std::string& sql) {
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt), SQL_HANDLE_DBC, dbc_);
  std::vector<SQLCHAR> text(sql.begin(), sql.end());
  text.push_back(0);
  SQLRETURN rc = SQLExecDirect(stmt, text.data(), SQL_NTS);
  // A searched UPDATE that matches no row is no failure.
  std::string error = (Ok(rc) || rc == SQL_NO_DATA) ? std::string() : DiagnosticText(SQL_HANDLE_STMT, stmt);
  // The diagnostics belong to the statement handle, so their text is taken before this frees it;
  // the throw comes last so that the handle does not leak.
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  if (!error.empty()) throw OdbcError(error);
}

std::string OdbcConnection::DbmsName() {
  char name[256] = {};
  SQLSMALLINT length = 0;
  if (!open_ || !Ok(SQLGetInfo(dbc_, SQL_DBMS_NAME, name, sizeof name, &length))) return {};
  return name;
}

// A driver whose transactions take data statements only either refuses a table's
// creation inside one or commits there (SQL_TC_DML, SQL_TC_DDL_COMMIT) or ignores
// it (SQL_TC_DDL_IGNORE); only SQL_TC_ALL holds a drop, a creation and the rows
// together.
OdbcConnection::Transactions OdbcConnection::TransactionSupport() {
  SQLUSMALLINT capable = SQL_TC_NONE;
  if (!open_ || !Ok(SQLGetInfo(dbc_, SQL_TXN_CAPABLE, &capable, sizeof capable, nullptr))) return Transactions::None;
  if (capable == SQL_TC_NONE) return Transactions::None;
  return capable == SQL_TC_ALL ? Transactions::All : Transactions::DataOnly;
}

void OdbcConnection::BeginTransaction() {
  // ODBC has no begin call: with autocommit off, the next statement opens the transaction.
  Check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER),
        SQL_HANDLE_DBC, dbc_);
}

void OdbcConnection::EndTransaction(bool commit) {
  const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, dbc_, commit ? SQL_COMMIT : SQL_ROLLBACK);
  // Read before the next call on this handle, which would replace the diagnostics of the failed
  // commit or rollback.
  const std::string error = Ok(rc) ? std::string() : DiagnosticText(SQL_HANDLE_DBC, dbc_);
  SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
  if (!error.empty()) throw OdbcError(error);
}

OdbcResultSet::OdbcResultSet(OdbcConnection& connection, const std::string& sql) {
  SQLHDBC dbc = connection.handle();
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  Check(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt), SQL_HANDLE_DBC, dbc);
  stmt_ = stmt;
  try {
    // Cursor attributes have to be set before the statement is executed.
    SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_FORWARD_ONLY), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(SQL_CONCUR_READ_ONLY), 0);
    std::vector<SQLCHAR> text(sql.begin(), sql.end());
    text.push_back(0);
    Check(SQLExecDirect(stmt, text.data(), SQL_NTS), SQL_HANDLE_STMT, stmt);
    SQLSMALLINT columns = 0;
    Check(SQLNumResultCols(stmt, &columns), SQL_HANDLE_STMT, stmt);
    for (SQLSMALLINT c = 1; c <= columns; ++c) {
      SQLCHAR name[256] = {};
      SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      Check(SQLDescribeCol(stmt, c, name, sizeof name, &length, &type, &size, &digits, &nullable), SQL_HANDLE_STMT,
            stmt);
      names_.emplace_back(reinterpret_cast<const char*>(name));
    }
    if (columns > 0) MoveNext();
  } catch (const OdbcError&) {
    // A constructor that throws gets no destructor call, so the handle is freed here.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    stmt_ = nullptr;
    throw;
  }
}

OdbcResultSet::~OdbcResultSet() {
  if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
}

void OdbcResultSet::MoveNext() {
  SQLRETURN rc = SQLFetch(stmt_);
  if (rc == SQL_NO_DATA) {
    eof_ = true;
    return;
  }
  Check(rc, SQL_HANDLE_STMT, stmt_);
}

std::string OdbcResultSet::Value(int column) {
  std::string value;
  char buf[1024];
  for (;;) {
    SQLLEN indicator = 0;
    // Long values come in parts of at most 1023 characters plus a null: 2500 characters take three
    // calls, of 1023, 1023 and 454. A truncated part returns SQL_SUCCESS_WITH_INFO and loops
    // again; the last returns SQL_SUCCESS.
    SQLRETURN rc = SQLGetData(stmt_, static_cast<SQLUSMALLINT>(column + 1), SQL_C_CHAR, buf, sizeof buf, &indicator);
    if (rc == SQL_NO_DATA) break;
    Check(rc, SQL_HANDLE_STMT, stmt_);
    if (indicator == SQL_NULL_DATA) break;
    value += buf;  // the part read, ended by the driver's null character
    if (rc == SQL_SUCCESS) break;
  }
  return value;
}

std::optional<std::vector<std::string>> InstalledOdbcDrivers() {
  char list[2000] = {};
  WORD used = 0;
  if (!SQLGetInstalledDrivers(list, sizeof list, &used)) return std::nullopt;
  std::vector<std::string> names;
  const char* end = list + sizeof list;
  // Each name ends with a null and an empty name closes the list: A, null, BC, null, null gives A
  // and BC. The test against the end stops the walk when the buffer is full.
  for (const char* p = list; p < end && *p;) {
    size_t length = ::strnlen(p, static_cast<size_t>(end - p));
    names.emplace_back(p, length);
    p += length + 1;
  }
  return names;
}

}  // namespace util
