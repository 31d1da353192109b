/*
 * Looks a setting up afresh on each call, environment first, then the cached ini parse, then the
 * default.
 */
#include "platform/PlatformConfig.h"

#include <cstdlib>

#include "platform/ProfileCache.h"

namespace plat {

std::string PlatformSettingEnvName(const std::string& key) {
  std::string name = "FERRO_";
  for (char c : key) name += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return name;
}

std::string PlatformSetting(const std::string& key, const std::string& defaultValue) {
  if (const char* env = std::getenv(PlatformSettingEnvName(key).c_str())) return env;
  auto doc = detail::CachedIniDocument(kPlatformSettingsFile);
  if (doc) {
    // Copied because the view points into text that `doc` keeps alive only until the return.
    if (auto v = doc->Get(kPlatformSettingsSection, key)) return std::string(*v);
  }
  return defaultValue;
}

}  // namespace plat
