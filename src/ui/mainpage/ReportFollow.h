// The Test Message dialog's live copy of a slot's device report, and the split of
// the slot's error message over its two statics.
//
// The report is read whole each time it changes: reads of at most 254 characters,
// each piece without its trailing blanks, tabs, CR and LF; empty pieces are
// neither counted nor shown. Lines beyond those already shown are added; a report
// with fewer lines than are shown empties the list, and the lines come back only
// with the next change of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mainpage {

inline constexpr size_t kReportReadChars = 254;
inline constexpr size_t kMessageHeadChars = 40;

// The non-empty lines of a report, as the list shows them.
std::vector<std::string> ReportListLines(std::string_view text);

struct ReportListChange {
  bool clear = false;            // empty the list (before adding)
  std::vector<std::string> add;  // lines to append
  bool Empty() const { return !clear && add.empty(); }
};

// What the report's `lines` change in a list that shows `shown` lines.
ReportListChange FollowReport(const std::vector<std::string>& lines, size_t shown);

// Follows one report file (a system path text). A change is a new write time, size or
// file identity (the file system's clock is coarser than a quick rewrite); the
// first time the file is seen it is always read. A missing file changes nothing.
class ReportFollower {
 public:
  explicit ReportFollower(const std::string& path);
  ReportListChange Poll();
  size_t Shown() const { return shown_; }

 private:
  struct Stamp {
    int64_t modifiedNs = 0;
    uint64_t size = 0, inode = 0, device = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::string path_;
  bool seen_ = false;
  Stamp stamp_;
  size_t shown_ = 0;
};

// The first 40 characters go to the head static, the rest (possibly nothing) to
// the tail static.
struct MessageSplit {
  std::string head, tail;
};
MessageSplit SplitErrorMessage(std::string_view message);

}  // namespace mainpage
