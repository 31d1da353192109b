/*
 * Turns a growing report file into list edits. Poll stamps the file, reads it only when the stamp
 * has moved, cuts the text into lines and compares their number with the count already shown. That
 * count is the link between polls, so the caller has to apply each change it gets.
 */
#include "ui/mainpage/ReportFollow.h"

#include <sys/stat.h>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "ui/mainpage/TextReads.h"

namespace mainpage {

std::vector<std::string> ReportListLines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view piece : SplitReads(text, kReportReadChars)) {
    const size_t end = piece.find_last_not_of(" \t\r\n");
    if (end == std::string_view::npos) continue;
    lines.emplace_back(piece.substr(0, end + 1));
  }
  return lines;
}

ReportListChange FollowReport(const std::vector<std::string>& lines, size_t shown) {
  ReportListChange change;
  if (lines.size() < shown) {
    change.clear = true;
    return change;
  }
  // Only the count decides: with 3 shown and 5 read, entries 3 and 4 are appended.
  for (size_t i = shown; i < lines.size(); ++i) change.add.push_back(lines[i]);
  return change;
}

ReportFollower::ReportFollower(const std::string& path) : path_(plat::ToHostPath(path)) {}

ReportListChange ReportFollower::Poll() {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) return {};
  const Stamp now{static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                  static_cast<uint64_t>(st.st_size), static_cast<uint64_t>(st.st_ino),
                  static_cast<uint64_t>(st.st_dev)};
  if (seen_ && now == stamp_) return {};
  const auto text = plat::ReadTextFile(path_);
  if (!text) return {};
  // The stamp is kept only after a successful read, so a failed read is tried again at the next
  // poll.
  seen_ = true;
  stamp_ = now;
  const ReportListChange change = FollowReport(ReportListLines(*text), shown_);
  shown_ = change.clear ? 0 : shown_ + change.add.size();
  return change;
}

MessageSplit SplitErrorMessage(std::string_view message) {
  if (message.size() <= kMessageHeadChars) return {std::string(message), {}};
  return {std::string(message.substr(0, kMessageHeadChars)), std::string(message.substr(kMessageHeadChars))};
}

}  // namespace mainpage
