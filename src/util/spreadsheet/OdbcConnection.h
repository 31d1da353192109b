// A thin owner of unixODBC handles: one connection, statements executed on it and
// forward-only result sets read as text. Every failure throws OdbcError with the
// driver manager's or the driver's own message texts.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace util {

class OdbcError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OdbcConnection {
 public:
  OdbcConnection();
  ~OdbcConnection();
  OdbcConnection(const OdbcConnection&) = delete;
  OdbcConnection& operator=(const OdbcConnection&) = delete;

  // Connects without any dialog.
  void Open(const std::string& connectionString);
  void Close();
  bool IsOpen() const { return open_; }
  void Execute(const std::string& sql);
  // The product the driver serves (SQL_DBMS_NAME), empty when it does not say.
  std::string DbmsName();

  // What a transaction of the driver can hold (SQL_TXN_CAPABLE); None when the
  // driver does not say.
  enum class Transactions { None, DataOnly, All };
  Transactions TransactionSupport();
  // Autocommit off: the statements that follow form one transaction.
  void BeginTransaction();
  // Commits it (`commit`) or rolls it back; autocommit is on again either way.
  void EndTransaction(bool commit);

  void* handle() const { return dbc_; }

 private:
  void* env_ = nullptr;
  void* dbc_ = nullptr;
  bool open_ = false;
};

// A read-only, forward-only result of one SELECT; values read as text (a NULL reads
// as an empty text).
class OdbcResultSet {
 public:
  OdbcResultSet(OdbcConnection& connection, const std::string& sql);
  ~OdbcResultSet();
  OdbcResultSet(const OdbcResultSet&) = delete;
  OdbcResultSet& operator=(const OdbcResultSet&) = delete;

  int ColumnCount() const { return static_cast<int>(names_.size()); }
  const std::string& ColumnName(int column) const { return names_.at(static_cast<size_t>(column)); }
  bool IsEof() const { return eof_; }
  std::string Value(int column);  // 0-based, columns read in order
  void MoveNext();

 private:
  void* stmt_ = nullptr;
  std::vector<std::string> names_;
  bool eof_ = false;
};

// The installed drivers' names from the ODBC installer, read through a 2000-byte
// list as the installer fills it; nothing when the installer fails.
std::optional<std::vector<std::string>> InstalledOdbcDrivers();

}  // namespace util
