// Deletes, copies, moves and renames files and whole folder trees on host paths.
//
// Copies never replace anything unless told to: a taken destination name becomes
// "Copy of <name>", then "Copy (1) of <name>" and so on. A read-only file (no owner
// write bit) is deleted only after the operator answers Yes to the read-only prompt;
// the program hands in its message-box sink as the prompt, and without one the
// answer is No. Each public operation returns a success flag and keeps the text and
// code of its last failure; codes are system error numbers (errno), 0 for the
// class's own failures and for a cancel at the prompt.
//
// Deleting never follows a symbolic link: the link itself goes. Links inside a
// folder being copied or moved are copied as links; a link named as the source is
// followed. A folder is never copied or moved into itself or below itself ("Wrong
// operation", nothing touched), and a file is never moved onto itself (into its own
// folder, onto its own name, or onto another name of the same file): "Wrong
// operation", nothing deleted.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace util {

class CFExeption;

enum class PromptAnswer { Yes, No, Cancel };
// Text and caption of a Yes/No/Cancel question box.
using ReadOnlyPrompt = std::function<PromptAnswer(const std::string& text, const std::string& caption)>;

class CFileTreeOps {
 public:
  explicit CFileTreeOps(ReadOnlyPrompt prompt = {});

  // A file, or a folder with everything in it. A cancel at the read-only prompt
  // stops the deletion and still returns true (last error code 0).
  bool Delete(const std::string& path);
  // A file into a folder or onto an existing file (which gets a copy name), or a
  // folder into an existing folder (as a sub-folder of its own name). The
  // destination must exist. A folder copied into its own parent is left alone.
  bool Copy(const std::string& source, const std::string& destination);
  // Copy, then delete the source; read-only sources go without asking.
  bool Move(const std::string& source, const std::string& destination);
  // A new name or place for one file or folder; never replaces an existing one.
  bool Rename(const std::string& oldPath, const std::string& newPath);

  void SetAskBeforeReadOnly(bool ask) { askBeforeReadOnly_ = ask; }
  bool AskBeforeReadOnly() const { return askBeforeReadOnly_; }
  void SetOverwrite(bool overwrite) { overwrite_ = overwrite; }
  const std::string& LastErrorText() const { return lastErrorText_; }
  uint32_t LastErrorCode() const { return lastErrorCode_; }
  // A file was left undeleted (No, Cancel, or unreadable); stays set for good, and
  // while set a folder that cannot be removed is no failure.
  bool Skipped() const { return skipped_; }

 private:
  struct PathKind {
    int kind;   // 0 not found, 1 file, 2 folder, -1 unreadable
    int error;  // errno when not 1 or 2
  };
  static PathKind GetPathKind(const std::string& path, bool followLinks);
  static std::vector<std::string> FolderEntries(const std::string& folder, int& error);

  bool Run(const std::function<void()>& operation);
  void Remember(const CFExeption& e);
  bool IsInParentFolder(const std::string& source, const std::string& destination) const;
  void RefuseOwnSubtree(const std::string& source, const std::string& destination) const;
  void RefuseOntoItself(const std::string& source, const std::string& destination) const;
  void DeleteTree(const std::string& path);
  bool ConfirmDeletable(const std::string& path);
  void CopyAny(const std::string& source, const std::string& destination, bool deleteSource);
  void CopyFolderContents(const std::string& folder, const std::string& destination, bool deleteSource);
  void CopyOneFile(const std::string& source, std::string destination, bool deleteSource, bool asLink);
  void CopyLink(const std::string& source, const std::string& destination) const;
  void CopyFileData(const std::string& source, const std::string& destination) const;

  ReadOnlyPrompt prompt_;
  std::string lastErrorText_ = "No error";
  uint32_t lastErrorCode_ = 0;
  bool askBeforeReadOnly_ = true;
  bool overwrite_ = false;
  bool skipped_ = false;
};

}  // namespace util
