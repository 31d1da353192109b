/*
 * Typed access to one section of the tool's settings file. ReadToolInt, ReadToolText and
 * WriteToolText make the profile calls, and the flag, number and named-key functions are built on
 * them.
 */
#include "ui/mainpage/ToolSettings.h"

#include "platform/Profile.h"

namespace mainpage {

int ReadToolInt(const char* key, int defaultValue) {
  return plat::GetPrivateProfileInt(kGeneralInfoSection, key, defaultValue, kToolSettingPath);
}

// The size passed on is one above maxChars, 260 for the default 259, to leave room for the
// terminating null.
std::string ReadToolText(const char* key, size_t maxChars) {
  return plat::GetProfileString(kGeneralInfoSection, key, "", kToolSettingPath, static_cast<uint32_t>(maxChars + 1));
}

bool WriteToolText(const char* key, const std::string& value) {
  return plat::WritePrivateProfileString(kGeneralInfoSection, key, value.c_str(), kToolSettingPath);
}

bool WriteToolInt(const char* key, int value) { return WriteToolText(key, std::to_string(value)); }

bool ReadToolFlag(const char* key) { return ReadToolText(key) == "1"; }

void WriteToolFlag(const char* key, bool set) { WriteToolText(key, set ? "1" : "0"); }

int ReadU2AMode() { return ReadToolInt("QX_U2A", kDefaultU2AMode); }

int ReadSlotNumber() { return ReadToolInt("SlotNumber", kDefaultSlotNumber); }

int ReadMappingType() {
  const int type = ReadToolInt("MappingType", kDefaultMappingType);
  return type == kMappingByHub || type == kMappingByDriveNo ? type : kMappingNone;
}

bool ReadMappingLock() { return ReadToolInt("MappingLock", kDefaultMappingLock) != 0; }

// A missing key reads as 8 and passes without a write. A stored 12 gives 24, which is returned
// even when the write back fails.
int SettleSlotNumber() {
  const int stored = ReadSlotNumber();
  if (stored == 8 || stored == 16 || stored == 24) return stored;
  WriteToolText("SlotNumber", "24");
  return 24;
}

}  // namespace mainpage
