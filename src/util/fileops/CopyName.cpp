/*
 * Works out the next name for a copy by looking at the prefix the name already has. The path is
 * cut into folder, name and extension, only the prefix of the name is changed, and the parts are
 * joined again. It doesn't look at the disk, so a caller that needs a free name calls it
 * repeatedly on its own result.
 */
#include "util/fileops/CopyName.h"

#include <cstdint>
#include <string_view>

namespace util {

namespace {

constexpr std::string_view kCopyOf = "Copy of ";
constexpr std::string_view kCopyOpen = "Copy (";
constexpr std::string_view kCopyClose = ") of ";
constexpr size_t kMaxDigits = 9;  // the counter never outgrows 64 bits

// The name after its "Copy (n) of " prefix, with n; nothing when it has none.
bool SplitNumberedCopy(std::string_view name, uint64_t& n, std::string_view& rest) {
  if (!name.starts_with(kCopyOpen)) return false;
  size_t i = kCopyOpen.size();
  size_t digits = 0;
  n = 0;
  // A tenth digit ends the loop and then fails the test for ") of ", so "Copy (1234567890) of a"
  // counts as a name without a number.
  while (i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < kMaxDigits) {
    n = n * 10 + static_cast<uint64_t>(name[i] - '0');
    ++i;
    ++digits;
  }
  // Needs at least one digit, so "Copy () of a" isn't a numbered copy either.
  if (digits == 0 || !name.substr(i).starts_with(kCopyClose)) return false;
  rest = name.substr(i + kCopyClose.size());
  return true;
}

}  // namespace

std::string MakeCopyName(const std::string& path) {
  size_t slash = path.rfind('/');
  size_t nameStart = (slash == std::string::npos) ? 0 : slash + 1;
  std::string_view file = std::string_view(path).substr(nameStart);
  // Without a dot, substr takes the whole rest as the name. For ".profile" the name is empty and
  // all of it is extension, giving "Copy of .profile"; "a.tar.gz" splits before ".gz".
  size_t dot = file.rfind('.');
  std::string_view name = file.substr(0, dot);
  std::string_view ext = (dot == std::string_view::npos) ? std::string_view() : file.substr(dot);

  std::string result = path.substr(0, nameStart);
  uint64_t n = 0;
  std::string_view rest;
  if (name.starts_with(kCopyOf)) {
    result += "Copy (1) of ";
    result += name.substr(kCopyOf.size());
  } else if (SplitNumberedCopy(name, n, rest)) {
    // "Copy (9) of a" becomes "Copy (10) of a". Leading zeros are lost, as the number is written
    // afresh.
    result += std::string(kCopyOpen) + std::to_string(n + 1) + std::string(kCopyClose);
    result += rest;
  } else {
    result += kCopyOf;
    result += name;
  }
  result += ext;
  return result;
}

}  // namespace util
