// The debug trace dout.log in the current folder. Nothing is written unless the
// file already exists; it is never created. Each line is appended under an
// exclusive lock on the file itself, so lines of several threads or processes
// never interleave, and a process that dies holding the lock releases it.
#pragma once

#include <string>

namespace tarnel {

class TraceLog {
 public:
  explicit TraceLog(std::string path = "dout.log");

  // Lines written with Line() need the switch; DebugLog() lines only need the file.
  void SetSwitch(bool on) { on_ = on; }
  bool Switch() const { return on_; }

  void DebugLog(const std::string& text) const;
  void Line(const std::string& text) const;

 private:
  std::string path_;
  bool on_ = false;
};

}  // namespace tarnel
