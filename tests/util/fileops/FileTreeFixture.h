// A scratch tree for the file operations, with a picture of the whole tree (links
// shown as links, never followed) to compare before and after.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/TempDir.h"
#include "util/fileops/FileTreeOps.h"

namespace utiltest {

class FileTreeTest : public ::testing::Test {
 protected:
  std::string P(const std::string& name) const { return dir.file(name); }
  void File(const std::string& name, const std::string& content = "x") const { dir.write(name, content); }
  void Folder(const std::string& name) const { std::filesystem::create_directories(P(name)); }
  void Link(const std::string& name, const std::string& target) const {
    ASSERT_EQ(::symlink(target.c_str(), P(name).c_str()), 0) << name;
  }
  void ReadOnly(const std::string& name) const { ASSERT_EQ(::chmod(P(name).c_str(), 0444), 0); }
  bool IsReadOnly(const std::string& name) const {
    struct stat st {};
    return ::stat(P(name).c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
  }
  bool Exists(const std::string& name) const {
    struct stat st {};
    return ::lstat(P(name).c_str(), &st) == 0;
  }

  // Relative path -> file content, "<folder>" or "-> link target".
  std::map<std::string, std::string> Tree(const std::string& below = "") const {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    fs::path root = below.empty() ? fs::path(dir.path()) : fs::path(P(below));
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
      std::string rel = it->path().lexically_relative(root).string();
      if (it->is_symlink()) tree[rel] = "-> " + fs::read_symlink(it->path()).string();
      else if (it->is_directory()) tree[rel] = "<folder>";
      else tree[rel] = dir.read(it->path().lexically_relative(dir.path()).string());
    }
    return tree;
  }

  testsupport::TempDir dir;
};

// Answers the read-only prompt as told and records what it was asked.
struct PromptRecorder {
  util::PromptAnswer answer = util::PromptAnswer::Yes;
  std::vector<std::string> asked;  // text, then caption
  util::ReadOnlyPrompt Prompt() {
    return [this](const std::string& text, const std::string& caption) {
      asked.push_back(text);
      asked.push_back(caption);
      return answer;
    };
  }
};

}  // namespace utiltest
