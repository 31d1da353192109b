// Follows a growing text file line by line, for the live log viewer: each poll
// says which lines to add to what is shown, and when to start over.
//
// Every line counts, empty or not, so a shown list always matches the file's
// first lines. A line still being written (no line end yet) is shown and replaced
// once it is complete. The file starts over when it is replaced (another file at
// the path), shrinks below what was read, or disappears and comes back.
// Lines are shown without their trailing blanks and line ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace legacy {

struct LogUpdate {
  bool clear = false;            // empty the list first
  bool dropLast = false;         // remove the last shown line (it was incomplete)
  std::vector<std::string> add;  // lines to append
  bool Empty() const { return !clear && !dropLast && add.empty(); }
};

class LogFollower {
 public:
  // `path`: a system path text.
  explicit LogFollower(std::string path) : path_(std::move(path)) {}

  // Reads what the file gained since the last poll. A missing or unreadable file
  // changes nothing; polls without a change in the file give an empty update.
  LogUpdate Poll();

  const std::string& Path() const { return path_; }

 private:
  struct Stamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const Stamp&) const = default;
  };

  std::string path_;
  bool seen_ = false;  // a stamp was taken
  Stamp stamp_;
  uint64_t consumed_ = 0;      // bytes up to the end of the last complete line
  bool moreToRead_ = false;    // the last poll read only part of what was new
  bool partialShown_ = false;  // the last shown line is incomplete
  std::string partialText_;    // ... and reads this
};

}  // namespace legacy
