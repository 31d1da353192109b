// What sits inside the drive: the flash ID of the first present (or the recipe's)
// flash, the system information with its geometry and start-up errors, the
// IDENTIFY values, the unique ID read, and the scan-all table print.
#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

#include "device/DriveCommand.h"
#include "device/FolderHelpers.h"
#include "device/layouts/IdentifyLayout.h"
#include "device/layouts/SystemInfoLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/rules/FlashIdMask.h"
#include "engine/rules/FlashIdRules.h"
#include "platform/Files.h"

namespace {

constexpr int kFlashPositions = 64;
constexpr uint32_t kRecordBytes = 512;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Walks the CE positions until one ID is taken. Without compareWithRecipe the first non-empty ID
// wins; with it takeFirst still takes the first, and otherwise the ID must match the recipe under
// the mask. takeFirst has no effect on its own.
bool CMPEngine::CheckFlashID(bool compareWithRecipe, bool takeFirst) {
  const bool skipCheck = recipe::Number("Options", "skip_check_Flash") == 1;
  const std::string recipeId = Lower(TrimText(recipe::Text("Flash Info", "Flh_ID", 41)));

  uint8_t id[kRecordBytes] = {};
  bool taken = false;
  bool adjusted = false;
  for (int position = 0; position < kFlashPositions && !taken; ++position) {
    if (!SetAPKeyWithRetry(1, 300)) return false;
    // Cleared for each position so that bytes of the previous reply cannot be taken for this one's
    // ID.
    std::memset(id, 0, sizeof id);
    if (!m_Command->GetFlashID(id, static_cast<uint32_t>(position))) {
      SetError("I_x09", "Issue GetFlashID Command Failed.");
      return false;
    }
    if (IsEmptyFlashId(id)) continue;
    if (!compareWithRecipe) {
      taken = true;
      break;
    }
    // Adjusted before the compare, because the recipe is matched against the adjusted form, which
    // is also the form that is kept.
    adjusted = AdjustFlashId(id);
    if (takeFirst) {
      taken = true;
      break;
    }
    if (FlashIdsMatchUnderMask(recipeId, FlashIdText(id), GetFlashIdMaskText(), false)) taken = true;
  }
  // skip_check_Flash forgives a missing match, but not a failed key or a failed GetFlashID
  // command, which have returned already.
  if (!taken && !skipCheck) {
    SetError("I_x09", "Don't get corrected FlashID.");
    return false;
  }
  // Without the recipe compare the ID is adjusted only now; with the skip flag the
  // reply of the last position read is what is kept.
  if (!compareWithRecipe || !taken) adjusted = AdjustFlashId(id);

  m_bFlashIdAdjusted = adjusted ? 1 : 0;
  // CheckFlashIds and CheckFlashMaker in the configuration check work from what is stored here.
  std::memcpy(m_FlashId, id, sizeof m_FlashId);
  m_Drive.flashIdText = FlashIdText(m_FlashId);
  m_Drive.flashMakerCode = m_FlashId[0];
  m_Drive.flashDeviceCode = m_FlashId[1];
  WriteReport(m_Drive.flashIdText, true);
  return true;
}

// Reads the record, saves the optional dump, then judges the start-up error, and takes the values
// over only when there is none. On an error m_Drive keeps its former geometry next to the new
// error fields.
bool CMPEngine::GetSystemInfo() {
  if (!PageAreasReady()) return false;
  uint8_t* record = m_PageArea[1];
  std::memset(record, 0, 1024);
  if (!SetAPKeyWithRetry(1, 300)) return false;
  if (!m_Command->GetSystemInfo(record, 1)) {
    SetError("I_x08", "Issue GetSystemInfo Command Failed.");
    return false;
  }
  const SystemInfoValues v = DecodeSystemInfo(record);
  const bool dump = recipe::Number("Options", "DownLoadInfo") == 1;
  const std::string dumpName = FormatText("%sSystemInfo-%d.bin", m_BinInfoFolder.c_str(), m_Slot.slotNo);
  // The dump is written for a drive that reports a start-up error too; creating
  // its folder first keeps a missing folder from failing a good drive.
  bool dumped = true;
  if (dump) {
    if (!m_BinInfoFolder.empty()) MakeDirectoryPath(m_BinInfoFolder);
    // The outcome is kept for the end: a start-up error is the more important finding and must not
    // be hidden by a file that could not be written.
    dumped = plat::WriteFileAtomic(dumpName, record, kRecordBytes);
  }

  // The start-up error is kept even when it fails the step; nothing else changes then.
  m_Drive.systemInfo.errorInfo = v.errorInfo;
  m_Drive.systemInfo.errorId = v.errorId;
  if (v.errorId != 0) {
    WriteReport(FormatText("ErrorID=0x%02x, ErrorInfo=0x%04x", v.errorId, v.errorInfo), true);
    SetError("I_x08", SystemInfoErrorMessage(v.errorId, v.errorInfo));
    if (SystemInfoErrorNamesCes(v.errorId)) {
      // Each set bit is one CE: errorInfo 0x5 prints "0,2,".
      std::string line = "     Fail CE: ";
      for (int i = 0; i < 32; ++i)
        if ((v.errorInfo >> i) & 1) line += FormatText("%d,", i);
      WriteReport(line, true);
    }
    return false;
  }

  m_Drive.ceCount = v.ceCount;
  const int dynamicCe = recipe::Number("Options", "AutoCapacity_DynamicCE_En");
  // The burn-in record's map takes precedence when the recipe asks for dynamic CE: 0x0F gives 4
  // whatever the drive counted. A map of 0 means none was read, and the reported count stands.
  if (dynamicCe != 0 && m_Drive.ceMap != 0) m_Drive.ceCount = std::popcount(m_Drive.ceMap);
  WriteReport(FormatText("Get CE Map=%x, AutoCapacity_DynamicCE_En=%d", m_Drive.ceMap, dynamicCe), true);
  m_Drive.systemInfo = v;

  // Judged after the values were stored, so a failed dump fails the step but leaves m_Drive up to
  // date.
  if (!dumped) {
    SetError("A_x08", "Open SystemInfo Save File Failed !!");
    return false;
  }
  return true;
}

// Label mode stops after the serial number and firmware name; capacity, speed and DevSleep then
// keep their earlier values.
bool CMPEngine::ReadIdentifyInfo(int /*ignored*/, bool labelMode) {
  uint8_t page[kRecordBytes] = {};
  if (!m_Command->Identify(page)) {
    SetError("I_x06", "Issue Identify Command Fail.");
    return false;
  }
  NoteReportedSerial(page);
  if (labelMode) {
    KeepSerialNumber(identify::TrimmedText(page, identify::kSerial));
    WriteReport(FormatText("Get SN: %s", m_Drive.serialNumber.c_str()), true);
    // Tests the kept serial and not the page's, as KeepSerialNumber stands between them.
    if (m_Drive.serialNumber.empty()) {
      SetError("S_x21", "Serial Number is empty !!!");
      return false;
    }
    m_Drive.running.name = identify::TrimmedText(page, identify::kFwRevision);
    return true;
  }

  // An empty serial is an error at station 6 only; elsewhere the step goes on without one.
  if (m_Slot.stationCode == 6 && identify::TrimmedText(page, identify::kSerial).empty()) {
    SetError("S_x21", "Serial Number is empty !!!");
    return false;
  }
  // The 48-bit count when the 28-bit one is saturated; kept whole (a 32-bit field
  // would wrap beyond 2 TiB).
  const uint64_t sectors = identify::UserSectors(page);
  m_Drive.logicalSizeSectors = sectors;
  m_LogicalSizeCopy = sectors;
  // 2048 sectors of 512 bytes make one MB: 1000215216 sectors give 488386. The minimum stops a
  // huge count from wrapping in the 32-bit field.
  m_LogicalSizeMB = static_cast<uint32_t>(std::min<uint64_t>(sectors / 2048, 0xFFFFFFFFu));
  m_Drive.running.name = LeftTrimmed(identify::Text(page, identify::kFwRevision));

  const uint8_t speedBits = static_cast<uint8_t>(identify::Word(page, identify::kWordSataSpeed));
  // The bits add up with each supported generation, so 0x0E means up to the third. Any other
  // pattern gives 0, unknown.
  int speed = speedBits == 0x02 ? 1 : speedBits == 0x06 ? 2 : speedBits == 0x0E ? 3 : 0;
  // Bits 1 to 3 hold the negotiated speed: 0x0006 gives 3. When it is not 0 it replaces the
  // supported speed, and CheckSataSpeed compares the result with the recipe.
  const int current = (identify::Word(page, identify::kWordSataCurrentSpeed) >> 1) & 0x07;
  if (current != 0) speed = current;
  // Behind a bridge the page's speed is overridden with 3, whatever it says.
  if (m_Command->IsU2A()) speed = 3;
  m_Drive.sataSpeed = speed;
  m_bDevSleepEnabled = (identify::Word(page, identify::kWordDevSleepEnabled) & identify::kDevSleepBit) ? 1 : 0;
  return true;
}

// A flash with neither interface flag counts as success without a read, and m_PageArea[1] is then
// not touched. True therefore does not prove that an ID was read.
bool CMPEngine::ReadUniqueID(uint8_t cePosition, uint16_t address) {
  if (!m_Drive.systemInfo.interfaceB && !m_Drive.systemInfo.interfaceD) return true;
  if (!PageAreasReady()) return FailAsStep('J');
  // Wiped first so that a failed or short read cannot leave another flash's ID in the area.
  std::memset(m_PageArea[1], 0, 16 * 1024);
  if (!SetAPKeyWithRetry(0, 300)) return FailAsStep('J');
  if (!m_Command->ReadUniqueID(m_PageArea[1], cePosition, address)) {
    SetError("I_J16", "Issue ReadUniqueID Command Failed !!!");
    WriteFailReport();
    return false;
  }
  return true;
}

// Prints the table as last stored, empty positions included, and does not scan the drive itself.
void CMPEngine::PrintScanAllFlashIDTable() {
  WriteReport("", true);
  WriteReport("Print ScanAllFlashID Table as following:", true);
  for (int i = 0; i < 64; ++i) {
    const uint8_t* e = m_ScanAllFlashIdTable + 8 * i;
    WriteReport(FormatText("     CE_%d: %02x_%02x_%02x_%02x_%02x_%02x_%02x_%02x", i, e[0], e[1], e[2], e[3], e[4], e[5],
                           e[6], e[7]),
                true);
  }
}

// Fields count from 0 and come back trimmed: "a, b,c" with "," and index 1 gives "b", index 3
// gives an empty text. Only the delimiter's first character is used.
std::string CMPEngine::GetTextField(const std::string& text, const std::string& delimiter, int index) {
  if (delimiter.empty() || index < 0) return {};
  const char d = delimiter[0];
  // A text without the delimiter has no fields at all, so even index 0 returns empty and not the
  // whole text.
  if (text.find(d) == std::string::npos) return {};
  size_t start = 0;
  for (int field = 0;; ++field) {
    size_t end = text.find(d, start);
    // The last field has no delimiter after it and runs to the end of the text.
    if (field == index) return TrimText(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}
