/*
 * Writes report lines to disk and passes each successful one to the debug output and then the line
 * watcher, while a failed write skips both.
 */
#include "engine/ReportFileWriter.h"

#include "engine/ReportLineWatch.h"

#include "platform/Debug.h"
#include "platform/Files.h"

int CReportFileWriter::AppendTextToFile(const std::string& path, const std::string& line) {
  if (!plat::AppendToFile(path, line)) return Failed(path);
  plat::OutputDebugString(line);
  WatchReportLine(path, line);
  return 0;
}

int CReportFileWriter::WriteTextToNewFile(const std::string& path, const std::string& line) {
  if (!plat::WriteNewFile(path, line)) return Failed(path);
  plat::OutputDebugString(line);
  WatchReportLine(path, line);
  return 0;
}

int CReportFileWriter::Failed(const std::string& path) {
  // Until ForgetFailure, later failures still return -1 but leave this record unchanged.
  if (!failure_) failure_ = Failure{path, plat::LastWriteError()};
  return -1;
}
