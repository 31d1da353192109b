// The list of flashes to replace that a failing check appends to its message:
// "[F1,3]" for failing chip enables on flash positions 1 and 3. The first entry is
// the position's "F%d" name, later ones its digits, each added once.
#pragma once

#include <string>

class FailFlashList {
 public:
  // Adds the flash position of chip enable `ce` (GetFlashIndexOfCe); a chip enable
  // on no listed position adds nothing.
  void AddCe(int ce);
  bool Empty() const { return text_.empty(); }
  // "[...]" once anything was added, else empty.
  std::string Text() const { return text_.empty() ? std::string() : text_ + "]"; }

 private:
  std::string text_;
};
