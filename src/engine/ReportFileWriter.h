// The engine's low-level text writer: whole lines appended to an existing file,
// or written into a new (or emptied) file. Every written line is also sent to
// the debug output. Stateless.
#pragma once

#include <string>

class CReportFileWriter {
 public:
  // 0 written, -1 failed (also when the file does not exist).
  int AppendTextToFile(const std::string& path, const std::string& line);
  // 0 written, -1 failed; the file is created or emptied first.
  int WriteTextToNewFile(const std::string& path, const std::string& line);
};
