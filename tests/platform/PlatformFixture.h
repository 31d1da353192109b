// Each platform test runs in its own scratch folder, which is the current folder,
// with path overrides and the settings cache cleared before and after.
#pragma once

#include <gtest/gtest.h>

#include "platform/Paths.h"
#include "platform/Profile.h"
#include "support/TempDir.h"

class PlatformTest : public ::testing::Test {
 protected:
  PlatformTest() {
    plat::ResetPathConfig();
    plat::InvalidateProfileCache();
  }
  ~PlatformTest() override {
    plat::ResetPathConfig();
    plat::InvalidateProfileCache();
  }

  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd{dir.path()};
};
