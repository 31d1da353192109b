#include "engine/ReportFileWriter.h"

#include "platform/Debug.h"
#include "platform/Files.h"

int CReportFileWriter::AppendTextToFile(const std::string& path, const std::string& line) {
  if (!plat::AppendToFile(path, line)) return -1;
  plat::OutputDebugString(line);
  return 0;
}

int CReportFileWriter::WriteTextToNewFile(const std::string& path, const std::string& line) {
  if (!plat::WriteNewFile(path, line)) return -1;
  plat::OutputDebugString(line);
  return 0;
}
