// The delimited text store: one row text per line, each line ended by "\r\n".
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "util/fileops/AtomicFileWriter.h"
#include "util/spreadsheet/SheetFile.h"

namespace util {

namespace {

// The lines of a regular file without their line ends ("\n" or "\r\n").
bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  std::string data;
  char buf[65536];
  while (ok) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      ok = r == 0;
      break;
    }
    data.append(buf, static_cast<size_t>(r));
  }
  ::close(fd);
  if (!ok) return false;
  lines.clear();
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return true;
}

}  // namespace

bool CSheetFile::LoadText() {
  std::vector<std::string> lines;
  if (!ReadLines(path_, lines)) return Fail("Error in opening file\n");
  rows_ = std::move(lines);
  fieldNames_ = rows_.empty() ? std::vector<std::string>() : RowCells(1);
  size_t widest = 0;
  for (int row = 1; row <= RowCount(); ++row) widest = std::max(widest, RowCells(row).size());
  columnCount_ = static_cast<int16_t>(std::min<size_t>(widest, std::numeric_limits<int16_t>::max()));
  if (columnCount_ != 0) headerExists_ = true;
  currentRow_ = 1;
  return true;
}

// The whole table into a new file that replaces the old one only once complete, so
// a failure or a crash in the middle leaves the old file whole.
bool CSheetFile::CommitText() {
  std::string data;
  for (const std::string& row : rows_) {
    data += row;
    data += "\r\n";
  }
  AtomicFileWriter file(path_);
  if (!file.Write(data) || !file.Commit(true)) return Fail("Error writing file\n");
  transaction_ = false;
  if (columnCount_ != 0) headerExists_ = true;
  return true;
}

}  // namespace util
