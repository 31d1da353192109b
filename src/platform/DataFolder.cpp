/*
 * Finds the data folder by trying candidates in turn: a setting is returned unchecked, so a
 * mistyped one is not replaced by a fallback, while the other two count only when they exist as
 * folders.
 */
#include "platform/DataFolder.h"

#include <filesystem>
#include <system_error>

#include "platform/PlatformConfig.h"
#include "platform/SystemFacts.h"

#ifndef FERRO_BUILD_DATA_DIR
#define FERRO_BUILD_DATA_DIR ""
#endif

namespace plat {
namespace {

bool IsFolder(const std::filesystem::path& path) {
  std::error_code ec;
  // With the error code a missing or unreadable path gives false instead of an exception.
  return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

std::string ChooseDataFolder(const std::string& setting, const std::string& executableFolder,
                             const std::string& buildDataFolder) {
  if (!setting.empty()) return setting;
  if (!executableFolder.empty()) {
    // For /opt/x/bin this gives /opt/x/share/ferrodan.
    const std::filesystem::path installed =
        (std::filesystem::path(executableFolder) / kInstalledDataFromProgram).lexically_normal();
    if (IsFolder(installed)) return installed.string();
  }
  if (IsFolder(buildDataFolder)) return buildDataFolder;
  return {};
}

std::string DataFolder() {
  return ChooseDataFolder(PlatformSetting("DataFolder", ""), ExecutableFolder(), FERRO_BUILD_DATA_DIR);
}

}  // namespace plat
