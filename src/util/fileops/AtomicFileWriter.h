// Writes a file through a hidden temporary file beside it (".<name>.<pid>.<n>.tmp"),
// so that the target is always either its old whole self or the new whole content,
// whatever happens in the middle of the write. The temporary file is removed unless
// the write is committed; a process killed mid-write leaves only that hidden file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace util {

class AtomicFileWriter {
 public:
  explicit AtomicFileWriter(std::string target);
  ~AtomicFileWriter();
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

  // errno of the first failure, 0 while everything went well.
  int error() const { return error_; }
  int fd() const { return fd_; }

  bool Write(const void* data, size_t size);
  bool Write(const std::string& text) { return Write(text.data(), text.size()); }

  // Flushes the data to disk and puts the file in place. With `replace` an existing
  // target is replaced, unless it is read-only (no owner write bit: EACCES); without
  // it an existing target fails the commit with EEXIST and stays as it is. The file
  // gets `mode`, or the replaced target's mode, or the creation default.
  bool Commit(bool replace, std::optional<mode_t> mode = std::nullopt);

 private:
  bool Fail(int err);

  std::string target_;
  std::string temp_;
  int fd_ = -1;
  int error_ = 0;
  bool created_ = false;
  bool committed_ = false;
};

// rename() that never replaces an existing `to` (EEXIST instead).
int RenameNoReplace(const std::string& from, const std::string& to);

}  // namespace util
