// The engine's low-level text writer: whole lines appended to an existing file,
// or written into a new (or emptied) file. Every written line is also sent to
// the debug output. It remembers the first line it could not write (the file and
// the system error), so that a drive is never counted as passed without its
// report. One writer belongs to one engine and is used by its thread only.
#pragma once

#include <optional>
#include <string>

class CReportFileWriter {
 public:
  struct Failure {
    std::string path;
    int error = 0;  // errno
  };

  // 0 written, -1 failed (also when the file does not exist).
  int AppendTextToFile(const std::string& path, const std::string& line);
  // 0 written, -1 failed; the file is created or emptied first.
  int WriteTextToNewFile(const std::string& path, const std::string& line);

  // The first write that failed, if any.
  const std::optional<Failure>& FirstFailure() const { return failure_; }
  // A new report begins: failures before it are forgotten.
  void ForgetFailure() { failure_.reset(); }

 private:
  int Failed(const std::string& path);

  std::optional<Failure> failure_;
};
