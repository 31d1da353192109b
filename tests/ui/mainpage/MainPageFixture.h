// Common ground of the main-page tests: a scratch tool folder made current (so
// ".\..." paths land in it) whose drive roots lie inside it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "support/TempDir.h"

namespace mainpagetest {

class MainPageFixture : public ::testing::Test {
 protected:
  MainPageFixture() : cwd_(dir_.path()) {
    plat::SetDriveRoot('C', dir_.file("drive_c"));
    std::filesystem::create_directories(dir_.file("Configuration/System"));
  }
  ~MainPageFixture() override {
    plat::ResetPathConfig();
    plat::InvalidateProfileCache();
  }

  // A file below the tool folder (host form of ".\<relative>").
  std::string Host(const std::string& relative) const { return dir_.file(relative); }
  void WriteFile(const std::string& relative, const std::string& content) const {
    std::filesystem::create_directories(std::filesystem::path(dir_.file(relative)).parent_path());
    dir_.write(relative, content);
    plat::InvalidateProfileCache();
  }
  std::string ReadFile(const std::string& relative) const { return dir_.read(relative); }
  bool Exists(const std::string& relative) const { return std::filesystem::exists(dir_.file(relative)); }

  testsupport::TempDir dir_;

 private:
  testsupport::ScopedCurrentDir cwd_;
};

}  // namespace mainpagetest
