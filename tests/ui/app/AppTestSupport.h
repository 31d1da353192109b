// Common ground of the window tests: a scratch tool folder made current (with its
// tool settings and a C: drive inside it), a recording message sink, and an
// injected device-change source so no test listens to this PC's disks.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "device/DeviceLibrary.h"
#include "device/Globals.h"
#include "platform/DeviceChangeWatcher.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "support/RecordingMessageSink.h"
#include "support/TempDir.h"
#include "ui/controls/UiTestSupport.h"

namespace apptest {

class WindowFixture : public ::testing::Test {
 protected:
  explicit WindowFixture(const std::string& generalInfo = "") : folder_(generalInfo), savedMode_(g_bU2AMode.load()) {
    plat::SetDriveRoot('C', folder_.dir().file("drive_c"));
    std::filesystem::copy_file(std::string(FERRO_SOURCE_DIR) + "/data/recipes/ENG.ini",
                               Host("Configuration/System/ENG.ini"), std::filesystem::copy_options::overwrite_existing);
    plat::SetDeviceChangeSource(events_);
    ResetDeviceLibraryForTest();
  }
  ~WindowFixture() override {
    ShutdownDeviceLibrary();
    ResetDeviceLibraryForTest();
    plat::SetDeviceChangeSource(nullptr);
    plat::ResetPathConfig();
    plat::InvalidateProfileCache();
    g_bU2AMode = savedMode_;
  }
  void WriteSettings(const std::string& generalInfo) { folder_.Write(generalInfo); }
  std::string Host(const std::string& relative) const { return folder_.dir().file(relative); }
  std::string ToolSetting(const char* key) const {
    plat::InvalidateProfileCache();
    return plat::GetProfileString("General Info", key, "", ".\\Configuration\\System\\MPToolSetting.ini");
  }

  uitest::ToolFolder folder_;
  testsupport::ScopedMessageSink sink_;
  std::shared_ptr<plat::InjectedDeviceChangeSource> events_ = std::make_shared<plat::InjectedDeviceChangeSource>();
  uint8_t savedMode_;
};

}  // namespace apptest
