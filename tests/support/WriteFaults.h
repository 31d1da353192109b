// Failing file writes for a test's lifetime: every write whose file name (the last
// part of the host path, compared without case) matches one of the patterns given
// fails with the errno given, the way a full disk (ENOSPC) or a failing one (EIO)
// makes it fail. The file is opened as usual; nothing is written.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class WriteFaults {
 public:
  WriteFaults();
  ~WriteFaults();
  WriteFaults(const WriteFaults&) = delete;
  WriteFaults& operator=(const WriteFaults&) = delete;

  // Writes to files whose names match `pattern` (a shell pattern: "*", "?",
  // "[...]") fail with `error` from now on.
  void Fail(const std::string& pattern, int error);
  // Every write after the next `writes` fails with `error` (a disk that fills).
  void FailAllAfter(int writes, int error);
  // The host paths whose writes were failed, in order.
  std::vector<std::string> Failed() const;
  // How many writes were asked for (failed or not).
  int Writes() const;

 private:
  int Decide(const std::string& hostPath);

  mutable std::mutex mutex_;
  std::map<std::string, int> byName_;  // folded patterns
  int allAfter_ = -1;                  // -1: no such limit
  int allError_ = 0;
  int writes_ = 0;
  std::vector<std::string> failed_;
};

}  // namespace testsupport
