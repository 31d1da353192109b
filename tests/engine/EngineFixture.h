// Common ground of the engine tests: a scratch tool folder made current, virtual
// time, recorded message boxes, the error-code table, and the settings files a
// run-form engine reads. Engines of the tests talk in the transport mode the test
// names (UseTransport), tester mode unless it says otherwise.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "device/DriveCommand.h"
#include "device/ErrorCodeTable.h"
#include "device/Globals.h"
#include "engine/MPEngine.h"
#include "platform/Profile.h"
#include "support/RecordingMessageSink.h"
#include "support/ScopedVirtualClock.h"
#include "support/TempDir.h"

namespace enginetest {

inline constexpr const char* kPcName = "001122AABBCC";
inline constexpr const char* kRoot = ".\\Log";

// An engine's command object takes its transport mode when it is made (from the
// process-wide mode in the constructors): a test gives its engine a command object
// of the mode it wants.
inline void UseTransport(CMPEngine& engine, TransportMode mode) {
  engine.m_Command = std::make_unique<CDriveCommand>(engine.Slot().port, mode);
}

class EngineFixture : public ::testing::Test {
 protected:
  EngineFixture() : cwd_(dir_.path()) {}

  void SetUp() override {
    savedParam_ = g_strParamIniPath.Get();
    savedTool_ = g_strToolFolder.Get();
    g_strParamIniPath = ".\\param.ini";
    g_strToolFolder = "C:\\Tool\\";
    InitErrorCodeTable();
    WriteFile("PC_MAC_Address.txt", std::string("[PC Info]\r\nMAC_Address=  ") + kPcName + "  \r\n");
    WriteFile("param.ini",
              "[General Info]\r\nMaxCurrent=400\r\n"
              "[Device Info]\r\nControllerType=QX7310\r\n"
              "[Flash Info]\r\nFlh_MPBinType=AD01\r\nFlh_RDTBinType=AD02\r\n"
              "[04_MP]\r\nCheck_RDT_Table=1\r\n");
    WriteFile("Configuration/System/MPToolSetting.ini",
              "[General Info]\r\nBuildVersion=V0205\r\nTestStation=MP\r\nIniFilePath=\r\n");
    dir_.write("Log/D_Reports/.keep", "");
    dir_.write("Log/Fail_Log/.keep", "");
  }

  void TearDown() override {
    g_strParamIniPath = savedParam_;
    g_strToolFolder = savedTool_;
    ClearErrorCodeTable();
    RefillRootDevice([](ROOT_Device&) { return true; });
    plat::InvalidateProfileCache();
  }

  // U2A mode: drive index `index` opens `link` (mapping entry index - 1).
  static void MapBridge(int index, const std::string& link) {
    RefillRootDevice([&](ROOT_Device& record) {
      WithRootDevice([&](ROOT_Device& current) { record = current; });
      SetRootText(record.map[index - 1].name, "P" + std::to_string(index));
      SetRootText(record.map[index - 1].link, link);
      return true;
    });
  }

  // One key of param.ini / of the tool settings (MPToolSetting.ini [General Info]).
  void SetParam(const char* section, const char* key, const std::string& value) {
    plat::WritePrivateProfileString(section, key, value.c_str(), ".\\param.ini");
    plat::InvalidateProfileCache();
  }
  void SetTool(const char* key, const std::string& value) {
    plat::WritePrivateProfileString("General Info", key, value.c_str(), ".\\Configuration\\System\\MPToolSetting.ini");
    plat::InvalidateProfileCache();
  }

  void WriteFile(const std::string& name, const std::string& content) {
    dir_.write(name, content);
    plat::InvalidateProfileCache();
  }
  std::string ReadFile(const std::string& name) const { return dir_.read(name); }
  bool Exists(const std::string& name) const;

  std::unique_ptr<CMPEngine> RunEngine(int port = 3, int runMode = 1, int slot = 3,
                                       TransportMode mode = TransportMode::Tester) {
    auto engine = std::make_unique<CMPEngine>(port, runMode, slot, kRoot, nullptr, 0);
    UseTransport(*engine, mode);
    return engine;
  }
  std::string ReportName(int slot = 3) const {
    return std::string("Log/D_Reports/") + kPcName + "_" + std::to_string(slot) + "_Report.txt";
  }
  std::string Report(int slot = 3) const { return ReadFile(ReportName(slot)); }

  testsupport::TempDir dir_;
  testsupport::ScopedCurrentDir cwd_;
  testsupport::ScopedVirtualClock clock_;
  testsupport::ScopedMessageSink messages_;

 private:
  std::string savedParam_;
  std::string savedTool_;
};

inline bool EngineFixture::Exists(const std::string& name) const {
  return ::access((dir_.path() + "/" + name).c_str(), F_OK) == 0;
}

// The 60-star line of the report's START block.
inline std::string Stars() { return std::string(60, '*') + "\r\n"; }

}  // namespace enginetest
