// Emptying the run's temporary folder (the slots' block-info record files) before a
// run. Paths are system path texts.
#pragma once

#include <functional>
#include <string>

namespace runstart {

// Size of one block-info record: what a blanked record file holds in zero bytes.
inline constexpr size_t kBlankRecordSize = 10256;

// Removes one file given by its host path; true when it is gone. Tests hand in a
// remover that refuses some files, as a file held open elsewhere would be refused.
using FileRemover = std::function<bool(const std::string& hostPath)>;

// Removes the folder and everything below it: 1 when the folder is gone, 0 when it
// is missing or something in it could not be deleted. Files lose a read-only mode
// before deletion. The first file that cannot be deleted ends the walk: the
// entries not yet reached (in name order) stay in place.
int DeleteFolderTree(const std::string& folder);
int DeleteFolderTree(const std::string& folder, const FileRemover& removeFile);

// Overwrites every "*.bin" file directly in the folder with kBlankRecordSize zero
// bytes (clearing a read-only mode first); files that cannot be opened are skipped,
// a missing folder does nothing.
void BlankBinFiles(const std::string& folder);

}  // namespace runstart
