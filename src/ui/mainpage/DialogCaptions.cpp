#include "ui/mainpage/DialogCaptions.h"

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "platform/Profile.h"

namespace mainpage {

std::string DialogCaption(const std::string& section, const std::string& key) {
  return TrimText(plat::GetProfileString(section, key, "", GetLanguageFilePath(), kCaptionReadChars));
}

}  // namespace mainpage
