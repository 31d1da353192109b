/*
 * Carries out file and folder operations by translating each path with ToHostPath and then using
 * either POSIX calls or the shared host file readers and writers. The text overloads forward to
 * the byte ones, and both kinds of copy go through CopyFileTo, which reads the whole source before
 * it writes. Failed copies and folder creations leave their errno for LastWriteError, and
 * CopyFileUnderFreeName steers by it. Queries do not report errors: a path that cannot be examined
 * reads as absent, empty or zero.
 */
#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/HostFiles.h"
#include "platform/Paths.h"

namespace plat {

namespace {

bool WriteWithFlags(const std::string& path, int flags, const void* data, size_t size) {
  return detail::WriteHostFile(ToHostPath(path), flags, data, size);
}

// Folds ASCII letters only, whatever the locale; bytes of multi-byte characters pass unchanged.
char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// '*' any run, '?' any one character; ASCII letters match either case.
bool WildcardMatch(std::string_view name, std::string_view pattern) {
  // starP is the last '*' seen and starN the place in the name where the text after it is being
  // tried. Earlier stars need no memory, because letting them take more could not help a later
  // one.
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      // Mismatch after a star: let the star take one more character and retry the rest. For
      // "a1.ini" against "*.ini", '.' fails on 'a' and on '1', then ".ini" matches from index 2.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up, so the pattern must be too, apart from trailing stars, which match
  // nothing.
  return p == pattern.size();
}

bool LessNoCase(const std::string& a, const std::string& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned, so bytes above 127 sort after ASCII whether or not char is signed.
    unsigned char x = static_cast<unsigned char>(Fold(a[i])), y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;  // names equal but for case: a fixed order all the same
}

uint64_t HostFolderSize(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return 0;
  uint64_t total = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    std::string child = folder + "/" + e->d_name;
    struct stat st {};
    // lstat does not follow links, so a linked folder is neither counted nor entered and a link
    // cycle cannot make the recursion endless.
    if (::lstat(child.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) total += HostFolderSize(child);
    else if (S_ISREG(st.st_mode)) total += static_cast<uint64_t>(st.st_size);
  }
  ::closedir(dir);
  return total;
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a plain file counts as a file here, although NotPlainFileKind
  // reports it as a link.
  return ::stat(ToHostPath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool FolderExists(const std::string& path) {
  struct stat st {};
  return ::stat(ToHostPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool AppendToFile(const std::string& path, const void* data, size_t size) {
  // Without O_CREAT a missing file is not made, which is what lets the append fail.
  return WriteWithFlags(path, O_APPEND, data, size);
}

bool AppendToFile(const std::string& path, const std::string& text) {
  return AppendToFile(path, text.data(), text.size());
}

bool WriteNewFile(const std::string& path, const void* data, size_t size) {
  return WriteWithFlags(path, O_CREAT | O_TRUNC, data, size);
}

bool WriteNewFile(const std::string& path, const std::string& text) {
  return WriteNewFile(path, text.data(), text.size());
}

bool WriteFileAtomic(const std::string& path, const void* data, size_t size) {
  return detail::WriteHostFileAtomic(ToHostPath(path), data, size);
}

bool WriteFileAtomic(const std::string& path, const std::string& text) {
  return WriteFileAtomic(path, text.data(), text.size());
}

std::optional<std::vector<uint8_t>> ReadWholeFile(const std::string& path, size_t maxSize) {
  auto text = detail::ReadHostFile(ToHostPath(path), maxSize);
  if (!text) return std::nullopt;
  return std::vector<uint8_t>(text->begin(), text->end());
}

std::optional<std::string> ReadTextFile(const std::string& path, size_t maxSize) {
  return detail::ReadHostFile(ToHostPath(path), maxSize);
}

namespace {

// The copy of `from` to `to`: over the file `to` names when `replace`, else only
// under a name no file has.
bool CopyFileTo(const std::string& from, const std::string& to, bool replace) {
  std::string src = ToHostPath(from), dst = ToHostPath(to);
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    detail::SetLastWriteError(errno);
    return false;
  }
  struct stat sst {
  }, dstSt{};
  if (::fstat(in, &sst) != 0 || !S_ISREG(sst.st_mode)) {
    // A folder opens read-only without an error, so it has to be refused here.
    detail::SetLastWriteError(S_ISDIR(sst.st_mode) ? EISDIR : EINVAL);
    ::close(in);
    return false;
  }
  // Device and inode identify the file, so a hard link or a symbolic link to the source is
  // recognised as well as the same path.
  if (replace && ::stat(dst.c_str(), &dstSt) == 0 && dstSt.st_dev == sst.st_dev && dstSt.st_ino == sst.st_ino) {
    ::close(in);
    return true;  // the same file: already holds what a copy would write
  }
  // Holding all the data first means a read error leaves the target untouched. The reserved size
  // is only a hint; the loop reads until the end of the file, even if it grew.
  std::string data;
  data.reserve(static_cast<size_t>(sst.st_size));
  char buf[65536];
  bool ok = true;
  for (;;) {
    ssize_t r = ::read(in, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      detail::SetLastWriteError(errno);
      ok = false;
    }
    if (r <= 0) break;
    data.append(buf, static_cast<size_t>(r));
  }
  ::close(in);
  if (!ok) return false;
  return replace ? detail::WriteHostFileAtomic(dst, data.data(), data.size())
                 : detail::WriteHostFileAsNew(dst, data.data(), data.size());
}

}  // namespace

bool CopyFileOverwrite(const std::string& from, const std::string& to) { return CopyFileTo(from, to, true); }

bool CopyFileAsNew(const std::string& from, const std::string& to) { return CopyFileTo(from, to, false); }

std::optional<std::string> CopyFileUnderFreeName(const std::string& from, const std::string& to) {
  constexpr int kMaxCopies = 100000;
  const size_t slash = to.find_last_of("\\/");
  const size_t dot = to.rfind('.');
  // The last dot counts as an extension only when it lies after the last separator: "x/a.txt" is
  // cut before ".txt", but "a.b/c" is cut at its end and gives "a.b/c(2)".
  const size_t cut = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : to.size();
  std::string name = to;
  for (int n = 2;; ++n) {
    if (CopyFileAsNew(from, name)) return name;
    // Only a taken name leads to another try; another error would recur under each name. The copy
    // attempt is itself the test, so no earlier existence check can go stale. The last name tried
    // ends in "(100000)".
    if (LastWriteError() != EEXIST || n > kMaxCopies) return std::nullopt;
    // Built from `to` rather than from the previous name, so the numbers do not pile up as
    // "(2)(3)".
    name = to.substr(0, cut) + "(" + std::to_string(n) + ")" + to.substr(cut);
  }
}

bool DeleteFile(const std::string& path) {
  std::string host = ToHostPath(path);
  struct stat st {};
  // lstat looks at the name itself, so a link is removed even when it points to a folder, and its
  // target stays.
  if (::lstat(host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  return ::unlink(host.c_str()) == 0;
}

bool CreateFolder(const std::string& path) {
  std::string host = ToHostPath(path);
  if (::mkdir(host.c_str(), 0777) == 0) return true;
  // Saved at once, because the stat below may overwrite errno.
  const int error = errno;
  struct stat st {};
  if (error == EEXIST && ::stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  // EEXIST at this point means that the name does not lead to a folder, so it is reported as
  // ENOTDIR.
  detail::SetLastWriteError(error == EEXIST ? ENOTDIR : error);
  return false;
}

std::vector<std::string> ListFolder(const std::string& folder, const std::string& pattern, bool foldersToo) {
  std::vector<std::string> names;
  std::string host = ToHostPath(folder);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  // WildcardMatch would demand a real dot for "*.*" and miss names without an extension, so it is
  // replaced by "*".
  std::string pat = (pattern.empty() || pattern == "*.*") ? "*" : pattern;
  DIR* dir = ::opendir(host.c_str());
  if (!dir) return names;
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    // Names beginning with '.' are host-hidden: the platform's own temporary files.
    if (name.empty() || name.front() == '.') continue;
    if (!WildcardMatch(name, pat)) continue;
    struct stat st {};
    // Links are followed here: a link is listed by what it points to, and a dangling one is
    // skipped.
    if (::stat((host + "/" + name).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode) ? !foldersToo : !S_ISREG(st.st_mode)) continue;
    names.push_back(std::move(name));
  }
  ::closedir(dir);
  // readdir promises no order, so sorting is what makes the result repeatable.
  std::sort(names.begin(), names.end(), LessNoCase);
  return names;
}

uint64_t FolderSize(const std::string& folder) {
  std::string host = ToHostPath(folder);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return HostFolderSize(host);
}

std::string NotPlainFileKind(const std::string& path) {
  struct stat st {};
  // A failed lstat also gives the empty text, so empty does not prove that a plain file exists.
  if (::lstat(ToHostPath(path).c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a FIFO";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device node";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "no plain file";
}

std::string FolderFileRefusal(const std::string& path) {
  const std::string kind = NotPlainFileKind(path);
  if (kind.empty()) return {};
  return ToHostPath(path) + " is " + kind +
         ", not a plain file: the tool neither writes through it nor over it; put the file back or remove it";
}

int LastWriteError() { return detail::LastHostWriteError(); }

std::string WriteErrorText(int error) {
  char buffer[128];
  // The GNU strerror_r gives the text back (in the buffer or a static one).
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return std::to_string(error) + " (" + text + ")";
}

uint64_t FileSize(const std::string& path) {
  struct stat st {};
  // Zero stands for a missing or non-plain file as well as an empty one; FileExists tells them
  // apart.
  if (::stat(ToHostPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace plat
