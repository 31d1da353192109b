// Small information services: pad and mapping values from the system information,
// the scan-all flash ID table, the custom firmware name, the flash database
// lookup of the MP bin type, the info-block read/write wrapper and a raw dump.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "device/DriveCommand.h"
#include "device/layouts/SystemInfoLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/RunningCodeNames.h"
#include "platform/Files.h"
#include "platform/Profile.h"

namespace {

constexpr const char* kFlashInfoIni = ".\\Configuration\\System\\FlashInfo.ini";

// The file name of a path without folder and extension.
std::string BareFileName(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Only the last extension goes: "C:\fw\a.b.bin" gives "a.b".
  size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

}  // namespace

// The four members change only after the command has succeeded; on a failure they keep their
// former values. LayPadsTimingAndOverrides later copies the two pad values into the info block.
bool CMPEngine::GetSystemInfoMapping() {
  if (!SetAPKeyWithRetry(true, 300)) return false;
  uint8_t* record = m_PageArea[1];
  // Cleared first, so that data of an earlier command in this page area cannot be taken for the
  // drive's answer.
  std::memset(record, 0, 1024);
  if (!m_Command->GetSystemInfo(record, 1)) {
    SetError("I_x08", "Issue GetSystemInfo Command Failed.");
    return false;
  }
  m_PadValue0 = record[sysinfo::kPadValue0];
  m_PadValue1 = record[sysinfo::kPadValue1];
  m_Mapping0 = record[sysinfo::kCeBitmapLow];
  m_Mapping1 = record[sysinfo::kCeBitmapLow + 1];
  return true;
}

// The command fills the engine's page buffer, and the caller's 512 bytes are written only when it
// succeeds.
bool CMPEngine::GetScanAllFlashID(uint8_t* destination512) {
  if (!SetAPKeyWithRetry(true, 300)) return false;
  std::memset(m_PageBuffer, 0, 512);
  if (!m_Command->ScanAllFlashID(m_PageBuffer)) return false;
  std::memcpy(destination512, m_PageBuffer, 512);
  return true;
}

std::string CMPEngine::GetCustomFwName(bool useSetName, const std::string& fileName) {
  const CustomFwName custom = CustomFwNameOfRecipe(useSetName, fileName);
  if (!custom.problem.empty()) WriteReport(custom.problem, true);
  return custom.name;
}

CustomFwName CustomFwNameOfRecipe(bool useSetName, const std::string& fileName) {
  const std::string setName = TrimText(recipe::Text("Options", "Set Firmware Name", 11));
  // With no file name to work from, a name set in the recipe wins even if the caller did not ask
  // for it.
  if (!setName.empty() && fileName.empty()) useSetName = true;
  if (useSetName) return {setName, {}};

  std::string path = TrimText(recipe::Text("Device Info", "ISP_MPBINCode", 261));
  // The recipe's path has priority; the caller's file name only stands in when the recipe names
  // none.
  if (path.empty()) {
    if (fileName.empty()) return {{}, "File Name is not empty!"};
    path = fileName;
  }
  const std::string name = BareFileName(path);
  // Characters 8 and 10 to 15 are taken, counted from 0, and character 9 is dropped:
  // "ABCDEFGHIJKLMNOP" gives "0IKLMNOP".
  if (name.size() == 16) return {"0" + name.substr(8, 1) + name.substr(10, 6), {}};
  // Here characters 15 and 17 to 20 are taken: "ABCDEFGHIJKLMNOPQRSTU" gives "000PRSTU", again
  // eight characters.
  if (name.size() == 21) return {"000" + name.substr(15, 1) + name.substr(17, 4), {}};
  return {{}, "The format of file Name is not correct!"};
}

std::string CMPEngine::FindFlashMPBinType(const std::string& flashId) {
  const int count = plat::GetPrivateProfileInt("General Info", "TotalCount", 0, kFlashInfoIni);
  // The first `count` entries in the order of their numbers, whatever numbers a
  // hand-edited file skips; a count beyond the entries the file holds ends with them.
  std::vector<std::pair<unsigned long, std::string>> entries;
  for (const std::string& name : plat::GetProfileSectionNames(kFlashInfoIni)) {
    // Five characters are the prefix and at least one digit.
    if (name.size() < 5 || strncasecmp(name.c_str(), "Flh_", 4) != 0) continue;
    const std::string digits = name.substr(4);
    // Nine digits at most keep std::stoul within 32 bits, so it cannot throw for a long number.
    if (digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos) continue;
    entries.emplace_back(std::stoul(digits), name);
  }
  // Sorts by number and not by text, so Flh_2 comes before Flh_10; equal numbers such as Flh_01
  // and Flh_1 are ordered by name.
  std::sort(entries.begin(), entries.end());
  // The signed comparison makes a negative count end the loop at once, as 0 does.
  for (size_t i = 0; i < entries.size() && static_cast<int64_t>(i) < count; ++i) {
    const std::string& section = entries[i].second;
    std::string id = TrimText(plat::GetProfileString(section, "Flh_ID", "", kFlashInfoIni, 261));
    // The first match decides, even when its bin type is empty; an unknown flash ID also gives an
    // empty text.
    if (strcasecmp(id.c_str(), flashId.c_str()) == 0)
      return TrimText(plat::GetProfileString(section, "Flh_MPBinType", "", kFlashInfoIni));
  }
  return {};
}

// The buffer must hold 512 bytes. A refused command is reported here, whereas a failed key step
// returns without a report from this method.
bool CMPEngine::ReadWriteInfoBlock(uint8_t* buffer512, bool write) {
  if (!SetAPKeyWithRetry(true, 300)) return false;
  if (write) {
    if (m_Command->DirectWriteInfoBlock(buffer512, 0)) return true;
    m_Result.message = "Issue DirectWriteInfoBlock Command Fail";
  } else {
    if (m_Command->DirectReadInfoBlock(buffer512, 0)) return true;
    m_Result.message = "Issue DirectReadInfoBlock Command Fail";
  }
  WriteFailReport();
  return false;
}

bool CMPEngine::SaveBufferToFileRaw(const std::string& path, const void* buffer, int length) {
  // A null buffer or a length of 0 or less becomes a write of 0 bytes.
  size_t size = (length > 0 && buffer) ? static_cast<size_t>(length) : 0;
  return plat::WriteNewFile(path, buffer, size);
}
