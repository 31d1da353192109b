/*
 * Deletes a folder tree depth first, or blanks the record files of one folder. Files go through a
 * remover handed down the recursion, while each folder is removed directly once its contents are
 * gone. A failure at any depth passes up as false, which the public call turns into 0.
 */
#include "run/FolderCleanup.h"

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Files.h"
#include "platform/HostFiles.h"
#include "platform/Paths.h"

namespace runstart {

namespace {

namespace fs = std::filesystem;

// Adds only the owner's write bit, so mode 0444 becomes 0644; when the mode cannot be read the
// file is left as it is.
void ClearReadOnly(const fs::path& file) {
  std::error_code error;
  const fs::perms perms = fs::status(file, error).permissions();
  if (error) return;
  if ((perms & fs::perms::owner_write) == fs::perms::none)
    fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, error);
}

// The walk below the host folder `dir`; false at the first file that stays.
bool EmptyFolder(const fs::path& dir, const FileRemover& removeFile) {
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  // Listed in full before anything is deleted, since removal during iteration leaves it
  // unspecified which entries still appear.
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) entries.push_back(entry);
  if (error) return false;
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
  for (const fs::directory_entry& entry : entries) {
    // is_directory follows links, so the second test keeps a linked folder out of the recursion;
    // the link goes to the remover as a file.
    if (entry.is_directory(error) && !entry.is_symlink(error)) {
      if (!EmptyFolder(entry.path(), removeFile)) return false;
      fs::remove(entry.path(), error);
      if (error) return false;
      continue;
    }
    ClearReadOnly(entry.path());
    if (!removeFile(entry.path().string())) return false;
  }
  return true;
}

bool RemoveHostFile(const std::string& hostPath) {
  std::error_code error;
  return fs::remove(hostPath, error) && !error;
}

}  // namespace

int DeleteFolderTree(const std::string& folder) { return DeleteFolderTree(folder, RemoveHostFile); }

int DeleteFolderTree(const std::string& folder, const FileRemover& removeFile) {
  const fs::path dir = plat::ToHostPath(folder);
  std::error_code error;
  // symlink_status does not follow links, so a link in the folder's place gives 0 and its target
  // stays.
  if (!fs::is_directory(fs::symlink_status(dir, error))) return 0;
  if (!EmptyFolder(dir, removeFile)) return 0;
  fs::remove(dir, error);
  return error ? 0 : 1;
}

void BlankBinFiles(const std::string& folder) {
  const fs::path dir = plat::ToHostPath(folder);
  const std::vector<char> zeros(kBlankRecordSize, 0);
  for (const std::string& name : plat::ListFolder(folder, "*.bin")) {
    const fs::path file = dir / name;
    std::error_code error;
    // A link is never followed: it would blank the file it names, outside the folder.
    if (!fs::is_regular_file(fs::symlink_status(file, error))) continue;
    ClearReadOnly(file);
    (void)plat::detail::WriteHostFile(file.string(), O_TRUNC, zeros.data(), zeros.size());
  }
}

}  // namespace runstart
