/*
 * Copies, moves, deletes and renames files and whole folder trees. The public operations run
 * inside Run, which turns a thrown CFExeption into a false result and the stored last error, so
 * the helpers below them can throw from any depth. Copy and Move first rule out sources and
 * destinations that overlap, then CopyAny works out the real target and walks the tree down to
 * single files. Move is a copy followed by a delete, with the read-only prompt switched off. Links
 * named by the caller are followed when copying, but links met inside a tree are handled as links.
 */
#include "util/fileops/FileTreeOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "util/fileops/AtomicFileWriter.h"
#include "util/fileops/CopyName.h"
#include "util/fileops/FileOpsError.h"

namespace util {

namespace {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Stops at one character, so that the root "/" stays itself.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The last part of a path ("/d/a/b/" gives "b").
std::string LastName(const std::string& path) {
  std::string p = WithoutTrailingSlashes(path);
  size_t slash = p.rfind('/');
  return (slash == std::string::npos) ? p : p.substr(slash + 1);
}

// realpath allocates the result when given a null buffer, so it is freed here. Nothing comes back
// when the path can't be resolved, for example because it doesn't exist.
std::optional<std::string> Canonical(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string result = real;
  std::free(real);
  return result;
}

// lstat, so that a link counts as present even when what it points at is gone.
bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// Restores a flag however the scope is left.
class FlagRestore {
 public:
  // saved_ takes the old value in the initialiser list, before the body changes the flag.
  FlagRestore(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
  ~FlagRestore() { flag_ = saved_; }
  FlagRestore(const FlagRestore&) = delete;
  FlagRestore& operator=(const FlagRestore&) = delete;

 private:
  bool& flag_;
  bool saved_;
};

}  // namespace

CFileTreeOps::CFileTreeOps(ReadOnlyPrompt prompt) : prompt_(std::move(prompt)) {}

// Kinds are 2 for a folder, 1 for anything else that exists, 0 for not there and -1 when the
// lookup itself failed, with errno in the second field. Without followLinks, a link to a folder is
// kind 1.
CFileTreeOps::PathKind CFileTreeOps::GetPathKind(const std::string& path, bool followLinks) {
  struct stat st {};
  int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  if (rc != 0) return {(errno == ENOENT || errno == ENOTDIR) ? 0 : -1, errno};
  return {S_ISDIR(st.st_mode) ? 2 : 1, 0};
}

// Names in a folder but "." and "..", sorted so that every run goes the same way.
std::vector<std::string> CFileTreeOps::FolderEntries(const std::string& folder, int& error) {
  std::vector<std::string> names;
  error = 0;
  DIR* dir = ::opendir(folder.c_str());
  // The caller has to look at error to tell an unreadable folder from an empty one, since both
  // give an empty list.
  if (!dir) {
    error = errno;
    return names;
  }
  while (dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

void CFileTreeOps::Remember(const CFExeption& e) {
  lastErrorText_ = e.GetMessageText();
  lastErrorCode_ = e.GetSystemCode();
}

// Catches CFExeption only; other exceptions pass through. A success leaves the last error as it
// was, so it means something only after a false result.
bool CFileTreeOps::Run(const std::function<void()>& operation) {
  try {
    operation();
    return true;
  } catch (const CFExeption& e) {
    Remember(e);
    return false;
  }
}

bool CFileTreeOps::Delete(const std::string& path) {
  if (Run([&] { DeleteTree(path); })) return true;
  return lastErrorCode_ == 0;  // cancelled at the read-only prompt
}

bool CFileTreeOps::Copy(const std::string& source, const std::string& destination) {
  return Run([&] {
    // Nothing to do, and the operation still reports success.
    if (IsInParentFolder(source, destination)) return;
    RefuseOwnSubtree(source, destination);
    CopyAny(source, destination, false);
  });
}

bool CFileTreeOps::Move(const std::string& source, const std::string& destination) {
  return Run([&] {
    // The checks come before any change on disk, because Move deletes the source at the end.
    if (IsInParentFolder(source, destination)) return;
    RefuseOwnSubtree(source, destination);
    RefuseOntoItself(source, destination);
    // Restored when the lambda ends, by an exception too, so a failed move doesn't leave the
    // prompt switched off.
    FlagRestore noPrompt(askBeforeReadOnly_, false);
    CopyAny(source, destination, true);
    // Reached only when the copy didn't throw. For a folder the files inside were already deleted
    // one by one after their copies, so this removes the folders left behind; for a single file it
    // removes the file itself.
    DeleteTree(source);
  });
}

bool CFileTreeOps::Rename(const std::string& oldPath, const std::string& newPath) {
  return Run([&] {
    if (int err = RenameNoReplace(oldPath, newPath)) throw CFExeption::FromSystem(err);
  });
}

// A folder whose parent is the destination already stands there.
bool CFileTreeOps::IsInParentFolder(const std::string& source, const std::string& destination) const {
  if (GetPathKind(source, true).kind != 2) return false;
  auto src = Canonical(source), dst = Canonical(destination);
  // The root has no parent folder to compare.
  if (!src || !dst || *src == "/") return false;
  // "/d/a" gives "/d"; "/a" gives an empty text, which the next line turns into the root.
  std::string parent = src->substr(0, src->rfind('/'));
  if (parent.empty()) parent = "/";
  return parent == *dst;
}

// A folder copied into itself or below itself would copy its own copy again and
// again; a move would then delete the source with the copy inside it.
void CFileTreeOps::RefuseOwnSubtree(const std::string& source, const std::string& destination) const {
  if (GetPathKind(source, true).kind != 2) return;
  auto src = Canonical(source), dst = Canonical(destination);
  if (!src || !dst) return;  // reported as not found by the copy itself
  // The added slash keeps siblings apart: "/d/ab" starts with "/d/a" but not with "/d/a/".
  if (*dst == *src || dst->starts_with(WithSlash(*src))) throw CFExeption("Wrong operation");
}

// A file moved to where it already stands (its own folder, under any spelling of
// it) would be copied onto itself and then deleted.
void CFileTreeOps::RefuseOntoItself(const std::string& source, const std::string& destination) const {
  if (GetPathKind(source, true).kind != 1) return;
  std::string target = destination;
  // The same target that CopyAny would form, so that the comparison is made on the file really
  // written.
  if (GetPathKind(destination, true).kind == 2) target = WithSlash(destination) + LastName(source);
  struct stat from {
  }, to{};
  if (::lstat(source.c_str(), &from) != 0 || ::lstat(target.c_str(), &to) != 0) return;
  // Device and inode together identify a file whatever path leads to it, which also catches two
  // hard links to one file.
  if (from.st_dev == to.st_dev && from.st_ino == to.st_ino) throw CFExeption("Wrong operation");
}

// Tells whether the path may be unlinked, after adding the owner's write bit to a read-only file
// where needed. False means that the file is to be kept.
bool CFileTreeOps::ConfirmDeletable(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  // Links are let through at once: their own mode says nothing useful, and chmod would change the
  // file they point at.
  if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR) != 0) return true;
  // Adds the owner's write bit and keeps the rest: 0444 becomes 0644.
  auto clearReadOnly = [&] { return ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR) == 0; };
  if (!askBeforeReadOnly_) return clearReadOnly();
  // With no prompt installed the answer is No, so read-only files stay.
  PromptAnswer answer =
      prompt_ ? prompt_(LastName(path) + " is read olny. Do you want delete it?", "Warning") : PromptAnswer::No;
  switch (answer) {
    case PromptAnswer::Yes: return clearReadOnly();
    case PromptAnswer::No: return false;
    case PromptAnswer::Cancel: break;
  }
  skipped_ = true;
  // Code 0 unwinds the whole recursion and is what Delete recognises as a cancel rather than a
  // failure.
  throw CFExeption::FromSystem(0);
}

void CFileTreeOps::DeleteTree(const std::string& path) {
  // Links aren't followed, so a link to a folder is unlinked here and the folder behind it isn't
  // entered.
  if (GetPathKind(path, false).kind == 1) {
    if (!ConfirmDeletable(path)) {
      skipped_ = true;
      return;
    }
    if (::unlink(path.c_str()) != 0) throw CFExeption::FromSystem(errno);
    return;
  }
  // The list error isn't examined: a folder that couldn't be read, or a path that doesn't exist,
  // shows up as a failed rmdir below.
  int listError = 0;
  for (const std::string& name : FolderEntries(path, listError)) DeleteTree(WithSlash(path) + name);
  // A file kept on purpose leaves its folder non-empty, so a failed rmdir is no error once
  // something was skipped.
  if (::rmdir(path.c_str()) != 0 && !skipped_) throw CFExeption::FromSystem(errno);
}

void CFileTreeOps::CopyAny(const std::string& source, const std::string& destination, bool deleteSource) {
  PathKind src = GetPathKind(source, true);
  if (src.kind == -1) throw CFExeption::FromSystem(src.error);
  if (src.kind == 0) throw CFExeption(source + " not found");
  PathKind dst = GetPathKind(destination, true);
  if (dst.kind == -1) throw CFExeption::FromSystem(dst.error);
  if (dst.kind == 0) throw CFExeption(destination + " not found");
  if (src.kind == 2 && dst.kind == 1) throw CFExeption("Wrong operation");

  if (src.kind == 2) {
    std::string target = WithSlash(destination) + LastName(source);
    // An existing folder of that name is accepted and the contents are merged into it.
    if (::mkdir(target.c_str(), 0777) != 0 && errno != EEXIST) throw CFExeption::FromSystem(errno);
    CopyFolderContents(source, target, deleteSource);
  } else if (dst.kind == 1) {
    // deleteSource isn't passed on for a single file, since Move deletes the source itself
    // afterwards.
    CopyOneFile(source, destination, false, false);
  } else {
    CopyOneFile(source, WithSlash(destination) + LastName(source), false, false);
  }
}

void CFileTreeOps::CopyFolderContents(const std::string& folder, const std::string& destination, bool deleteSource) {
  int listError = 0;
  std::vector<std::string> names = FolderEntries(folder, listError);
  // A folder that cannot be read is a failure, not an empty folder.
  if (listError != 0) throw CFExeption::FromSystem(listError);
  for (const std::string& name : names) {
    std::string from = WithSlash(folder) + name;
    std::string to = WithSlash(destination) + name;
    struct stat st {};
    // lstat, so that a link to a folder is copied as a link below and not walked into.
    if (::lstat(from.c_str(), &st) != 0) throw CFExeption::FromSystem(errno);
    if (S_ISDIR(st.st_mode)) {
      if (!Exists(to) && ::mkdir(to.c_str(), 0777) != 0) throw CFExeption::FromSystem(errno);
      // Emptied source folders are left standing here; the DeleteTree call at the end of Move
      // takes them away.
      CopyFolderContents(from, to, deleteSource);
    } else {
      CopyOneFile(from, to, deleteSource, S_ISLNK(st.st_mode));
    }
  }
}

void CFileTreeOps::CopyOneFile(const std::string& source, std::string destination, bool deleteSource, bool asLink) {
  // Without overwrite_, the name changes until it is free: if "a.txt" and "Copy of a.txt" exist,
  // the copy goes to "Copy (1) of a.txt".
  if (!overwrite_) {
    while (Exists(destination)) destination = MakeCopyName(destination);
  }
  if (asLink) CopyLink(source, destination);
  else CopyFileData(source, destination);
  // A failed copy throws before this line, so a source is deleted only once its copy is complete.
  if (deleteSource) DeleteTree(source);
}

// A link inside a tree is copied as a link: following it could copy without end (a
// link to a folder above it) and a move would delete what it points at.
void CFileTreeOps::CopyLink(const std::string& source, const std::string& destination) const {
  std::vector<char> target(4096);
  ssize_t length = ::readlink(source.c_str(), target.data(), target.size());
  if (length < 0) throw CFExeption::FromSystem(errno);
  // readlink cuts a long target off without an error, so a completely filled buffer is treated as
  // too long rather than risk a shortened link.
  if (static_cast<size_t>(length) >= target.size()) throw CFExeption::FromSystem(ENAMETOOLONG);
  std::string text(target.data(), static_cast<size_t>(length));
  if (!overwrite_) {
    // symlink doesn't replace anything; a name taken in the meantime fails with EEXIST.
    if (::symlink(text.c_str(), destination.c_str()) != 0) throw CFExeption::FromSystem(errno);
    return;
  }
  // Made under a hidden name beside the destination and renamed over it.
  size_t slash = destination.rfind('/');
  // "/d/l" in process 42 gives "/d/.l.42.link.tmp". Being in the same folder, it can replace the
  // destination in one rename.
  std::string temp = destination.substr(0, slash + 1) + "." + destination.substr(slash + 1) + "." +
                     std::to_string(::getpid()) + ".link.tmp";
  if (::symlink(text.c_str(), temp.c_str()) != 0) throw CFExeption::FromSystem(errno);
  if (::rename(temp.c_str(), destination.c_str()) != 0) {
    // Saved first, because unlink may change errno.
    int err = errno;
    ::unlink(temp.c_str());
    throw CFExeption::FromSystem(err);
  }
}

// The file's bytes, permission bits and times; the destination appears whole or not
// at all.
void CFileTreeOps::CopyFileData(const std::string& source, const std::string& destination) const {
  // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; the type check below
  // then turns such a file away.
  int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) throw CFExeption::FromSystem(errno);
  // Closes the source on every way out, including the throws below.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closeIn{in};
  struct stat st {};
  // Asks the open descriptor and not the path, so type, mode and times belong to the very file
  // being read.
  if (::fstat(in, &st) != 0) throw CFExeption::FromSystem(errno);
  if (!S_ISREG(st.st_mode)) throw CFExeption(source + " is not a regular file");

  // A throw from here on destroys the writer uncommitted, which removes its temporary file.
  AtomicFileWriter out(destination);
  char buf[65536];
  for (;;) {
    ssize_t r = ::read(in, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw CFExeption::FromSystem(errno);
    if (r == 0) break;
    if (!out.Write(buf, static_cast<size_t>(r))) throw CFExeption::FromSystem(out.error());
  }
  // Times are set after the last write, which would change them again, and before Commit, which
  // closes the descriptor. The result isn't checked, so a file system that refuses the times
  // doesn't fail the copy.
  if (out.error() == 0) {
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.fd(), times);
  }
  // For an empty source, Write is not called at all, so a failure to create the temporary file
  // comes to light here.
  if (!out.Commit(overwrite_, st.st_mode & 07777)) throw CFExeption::FromSystem(out.error());
}

}  // namespace util
