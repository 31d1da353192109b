/*
 * Installs a hook that gives each write an error number, 0 meaning no fault. Tests set rules by
 * name pattern or write count, and Decide applies them and logs failures, all under one mutex.
 */
#include "support/WriteFaults.h"

#include <fnmatch.h>

#include <cctype>

#include "platform/HostFiles.h"

namespace testsupport {

namespace {

std::string Folded(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

WriteFaults::WriteFaults() {
  plat::detail::SetWriteFaultHook([this](const std::string& hostPath) { return Decide(hostPath); });
}

WriteFaults::~WriteFaults() { plat::detail::SetWriteFaultHook({}); }

void WriteFaults::Fail(const std::string& pattern, int error) {
  std::lock_guard lock(mutex_);
  byName_[Folded(pattern)] = error;
}

void WriteFaults::FailAllAfter(int writes, int error) {
  std::lock_guard lock(mutex_);
  // Counts from the writes so far: after 3 writes, a limit of 2 gives 5, so the sixth write fails
  // first.
  allAfter_ = writes_ + writes;
  allError_ = error;
}

std::vector<std::string> WriteFaults::Failed() const {
  std::lock_guard lock(mutex_);
  return failed_;
}

int WriteFaults::Writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

int WriteFaults::Decide(const std::string& hostPath) {
  const size_t slash = hostPath.rfind('/');
  const std::string name = Folded(slash == std::string::npos ? hostPath : hostPath.substr(slash + 1));
  std::lock_guard lock(mutex_);
  int error = (allAfter_ >= 0 && writes_ >= allAfter_) ? allError_ : 0;
  ++writes_;
  // A matching pattern overrides the count limit's error; among several matches, the last in
  // sorted order wins.
  for (const auto& [pattern, patternError] : byName_)
    if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) error = patternError;
  if (error != 0) failed_.push_back(hostPath);
  return error;
}

}  // namespace testsupport
