// The enumeration library on a scratch sysfs tree: a scratch folder made current,
// FERRO_SYSFSROOT pointed at its "sys", recorded message boxes, and the built
// library copied to where the device-library holder loads it, loaded afresh for
// each test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "device/DeviceLibrary.h"
#include "support/RecordingMessageSink.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace simtest {

class TarnelSysfsFixture : public ::testing::Test {
 protected:
  TarnelSysfsFixture() : cwd_(dir_.path()), sysfs_("FERRO_SYSFSROOT", dir_.file("sys")) {
    ResetDeviceLibraryForTest();
    std::filesystem::create_directories(dir_.file("Configuration/System"));
    std::filesystem::copy_file(FERRO_TEST_TARNEL_SO, dir_.file("Configuration/System/libTarnel.so"));
  }
  ~TarnelSysfsFixture() override { ResetDeviceLibraryForTest(); }

  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_;
  testsupport::ScopedEnv sysfs_;
  testsupport::ScopedMessageSink messages_;
};

}  // namespace simtest
