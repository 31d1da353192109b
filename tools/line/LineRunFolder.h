// The tool folder of one run of the line runner, and what the run made of it. The
// run works in a new scratch folder of the temporary folder, or in the folder
// named with --folder (made, with the folders above it that are missing, unless
// it is there); it holds the folder's run lock while it works. A run that ends
// before it settles in the folder (refused, or stopped before it began) leaves
// nothing it made behind: the folders it made, with what it laid in them, and the
// lock file it made in a folder that was there before. A folder that was there is
// left as it was. Only a run that held the lock removes anything: the lock is
// held while it removes, and a run that meanwhile opened the lock file it removes
// opens the folder's own again (platform/FolderRunLock.h).
#pragma once

#include <string>
#include <vector>

#include "platform/FolderRunLock.h"

namespace line {

class RunFolder {
 public:
  RunFolder() = default;
  // A run that was not kept: removes what it made (above).
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // Makes a new scratch folder "<temporary folder>/<name>-XXXXXX", or opens
  // `named` (made unless it is there). False with `error` when it cannot be made.
  bool Open(const std::string& named, const char* scratchName, std::string& error);
  // Takes the folder's run lock for `program` (FolderRunLock::Take).
  bool Lock(const std::string& program, std::string& error);
  // The run settled in the folder (it ran, or laid the folder out for the window):
  // nothing is removed at its end.
  void Keep() { kept_ = true; }
  // The folder's whole path.
  const std::string& Path() const { return path_; }

 private:
  std::string path_;               // as named (made whole)
  std::string normal_;             // its plain name
  std::vector<std::string> made_;  // the folders this run made, the deepest first
  bool lockMade_ = false;          // the lock file was not there before this run
  bool scratch_ = false;           // a new scratch folder
  bool kept_ = false;
  plat::FolderRunLock lock_;
};

}  // namespace line
