/*
 * Puts the process-wide state that the builders depend on, the root device table and the access
 * key's environment variable, into a known condition for a scope. Constructors set it, destructors
 * undo it.
 */
#include "device/BuilderTestSupport.h"

#include <cstdlib>

#include "device/Globals.h"
#include "platform/PlatformConfig.h"

namespace buildertest {

ScopedMode::ScopedMode(bool u2a) : mode_(u2a ? TransportMode::U2A : TransportMode::Tester) {
  RefillRootDevice([u2a](ROOT_Device& record) {
    if (u2a) {
      record.mapCount = 1;
      SetRootText(record.map[kDrive - 1].name, "13");
      SetRootText(record.map[kDrive - 1].link, kDriveLink);
    }
    return true;
  });
}

ScopedMode::~ScopedMode() {
  RefillRootDevice([](ROOT_Device&) { return true; });
}

ScopedAccessKeySetting::ScopedAccessKeySetting(const std::string& value) {
  const std::string name = plat::PlatformSettingEnvName("AccessKey");
  // Copied into a string, because the setenv below may invalidate the pointer getenv returned.
  if (const char* old = std::getenv(name.c_str())) previous_ = old;
  setenv(name.c_str(), value.c_str(), 1);
}

ScopedAccessKeySetting::~ScopedAccessKeySetting() {
  const std::string name = plat::PlatformSettingEnvName("AccessKey");
  if (previous_) {
    setenv(name.c_str(), previous_->c_str(), 1);
  } else {
    unsetenv(name.c_str());
  }
}

}  // namespace buildertest
