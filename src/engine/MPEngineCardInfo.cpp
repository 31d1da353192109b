// Card information: what the drive is made of (IDENTIFY, flash ID, system
// information, the flash ID of every position) and whether all its flash chips are
// alike and present (the scan-all table against the drive's ID, the recipe's CE
// map, the flash map file and the expected count); the flash count check.
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/DriveCommand.h"
#include "device/FlashMap.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/rules/FlashIdMask.h"
#include "engine/rules/FlashIdRules.h"
#include "engine/rules/ScanAllCheck.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace {

// Number of positions asked one by one in GetCardInfomation, which writes one m_StringBlock entry
// for each. The scan-all listing there covers 16 entries.
constexpr int kFlashPositions = 64;
constexpr uint32_t kReplyBytes = 512;

// [Options] CHCEMap, read as hexadecimal ("F", "0xF"); 0 when empty or unreadable.
uint16_t RecipeCeMap() {
  const std::string text = TrimText(recipe::Text("Options", "CHCEMap", 11));
  if (text.empty()) return 0;
  // The value is cut to its low 16 bits. A result of 0 also switches off the comparison with the
  // found map in GetCardInfomation, so an unreadable text does not fail a drive.
  return static_cast<uint16_t>(std::strtoul(text.c_str(), nullptr, 16));
}

}  // namespace

// Collects the drive's identity and the ID of each position, then takes one of two ways: the
// scan-all checks, or with readInfoBlock a read of the drive's info block into m_Buffer512A.
// CheckCapacity uses the second way, and CheckInfoBlock later compares that buffer.
// skipTableChecks ends the work before either.
bool CMPEngine::GetCardInfomation(bool readInfoBlock, bool skipTableChecks, bool compareWithRecipe,
                                  bool countFromDevice) {
  const bool dynamicCe = recipe::Number("Options", "AutoCapacity_DynamicCE_En") != 0;
  const bool skip = recipe::Number("Options", "skip_check_Flash") == 1;
  const uint16_t recipeMap = RecipeCeMap();

  if (!SetAPKeyWithRetry(1, 300)) {
    m_Result.message = "GetCardInfomation APKey failed !!!";
    return false;
  }
  if (!ReadIdentifyInfo(0, false)) return false;
  if (!CheckFlashID(compareWithRecipe, false)) return false;
  if (!GetSystemInfo()) return false;
  // Must follow GetSystemInfo so that the CE count belongs to this drive. With countFromDevice the
  // scan is held against the drive's own count instead of the recipe's Flh_Number.
  const int expected = countFromDevice ? m_Drive.ceCount : recipe::Number("Flash Info", "Flh_Number");

  for (int p = 0; p < kFlashPositions; ++p) {
    // The key command is repeated for each position, as it is before the other device commands
    // here. One failed position ends the whole method, and the entries already stored stay.
    if (!SetAPKeyWithRetry(1, 300)) return false;
    std::memset(m_PageBuffer, 0, kReplyBytes);
    if (!m_Command->GetFlashID(m_PageBuffer, static_cast<uint32_t>(p))) {
      SetError("I_x09", FormatText("Issue GetFlashID Command Failed on Flash_Num-%d", p));
      return false;
    }
    AdjustPositionFlashId(m_PageBuffer);
    // An ID that is one byte repeated is stored as eight zero bytes. This comes after
    // AdjustPositionFlashId, so the test sees the adjusted ID.
    if (RepeatsOneByte(m_PageBuffer)) std::memset(m_PageBuffer, 0, 8);
    m_StringBlock[p] = FlashIdText(m_PageBuffer);
  }
  // Leaving here keeps the scan table, the found map and count and m_Buffer512A as an earlier call
  // left them.
  if (skipTableChecks) return true;

  if (!readInfoBlock) {
    if (!SetAPKeyWithRetry(1, 300)) return false;
    std::memset(m_PageBuffer, 0, kReplyBytes);
    if (!m_Command->ScanAllFlashID(m_PageBuffer)) {
      SetError("I_x07", "Issue Scan all Flash ID command Failed!!!");
      return false;
    }
    // The adjustment comes before the copy, so the log, the comparison and the dump file all work
    // on the same adjusted entries.
    if (m_bFlashIdAdjusted) AdjustScanEntries(m_PageBuffer);
    std::memcpy(m_ScanAllFlashIdTable, m_PageBuffer, kReplyBytes);
    WriteReport("Scan all ID : ", true);
    for (int p = 0; p < 16; ++p) {
      const uint8_t* e = m_ScanAllFlashIdTable + p * kScanAllEntryBytes;
      WriteReport(FormatText("CE_%02d: %02X %02X %02X %02X %02X %02X %02X %02X", p, e[0], e[1], e[2], e[3], e[4], e[5],
                             e[6], e[7]),
                  true);
    }

    const ScanAllCheck check =
        CheckScanAllTable(m_ScanAllFlashIdTable, m_FlashId, recipeMap, dynamicCe, GetFlashIdMaskText());
    // Map and count are stored before the checks, so they describe the scanned drive even when a
    // check below fails.
    m_FoundCeMap = check.foundMap;
    m_FoundCeCount = check.foundCount;
    // A recipe map of F with a found map of 7 fails at once. This failure and the one for the map
    // file write no dump and are not waived by skip_check_Flash.
    if (recipeMap != 0 && recipeMap != check.foundMap) {
      SetError("F_x02", FormatText("Got Different Flash ID CE Map (%X != %x)", recipeMap, check.foundMap));
      return false;
    }
    // The map from the flash map file is a second, independent demand; 0 means there is nothing to
    // compare.
    const uint16_t fileMap = GetFlashMapCeBitmap();
    if (fileMap != 0 && fileMap != check.foundMap) {
      SetError("F_x02",
               FormatText("Got Different Flash ID CE Map from CE Map file(%X != %x)", fileMap, check.foundMap));
      return false;
    }

    // The next two checks note a failure instead of returning, so differing IDs are listed even
    // when CEs are missing too, and one dump serves both.
    bool failed = false;
    if (!check.different.empty()) {
      WriteReport("   Check Following Flash- Have got Different Flash ID !!!", true);
      for (int p : check.different)
        WriteReport(
            FormatText("      CENo: %d - %s", p, FlashIdText(m_ScanAllFlashIdTable + p * kScanAllEntryBytes).c_str()),
            true);
      SetError("F_x02", "Got Different Flash ID on SSD sample !!!- (ScanAllID.txt file)");
      failed = true;
    }
    // A dynamic CE recipe accepts any count. Otherwise the match must be exact: 8 expected and 7
    // found fails, and so does 9.
    if (!dynamicCe && check.foundCount != expected) {
      SetError("F_x02",
               countFromDevice
                   ? FormatText("Found CE lost on SSD sample(System:%d,Scan:%d) !!!- (Check ScanAllID.txt file)",
                                m_Drive.ceCount, check.foundCount)
                   : FormatText("Found CE lost on SSD sample(System:%d,Scan:%d,INI:%d) !!!- (Check "
                                "ScanAllID.txt file)",
                                m_Drive.ceCount, check.foundCount, expected));
      failed = true;
    }
    if (failed) {
      // The slot number in the name keeps slots from overwriting each other's dump; slot 3 writes
      // ScanAllID-3.txt. All 512 bytes of the table are saved. If the file cannot be written the
      // method fails even when the flash check is set to be skipped.
      const std::string dumpName = FormatText(".\\ScanAllID-%d.txt", m_Slot.slotNo);
      if (!plat::WriteFileAtomic(dumpName, m_ScanAllFlashIdTable, kReplyBytes)) {
        SetError("A_x08", FormatText("Open Save %s file failed !!!", plat::ShownPath(dumpName).c_str()));
        return false;
      }
      if (!countFromDevice) PrintScanAllFlashIDTable();
      // With skip_check_Flash at 1 the differences are still reported and dumped, but the method
      // goes on and returns true.
      if (!skip) return false;
    }
  } else {
    if (!SetAPKeyWithRetry(1, 300)) return false;
    Pause(50);
    std::memset(m_Buffer512A, 0, sizeof m_Buffer512A);
    // Block 0 lands in m_Buffer512A, the copy that CheckInfoBlock, CheckGoodCardMark and
    // WriteInfoBlock all work on.
    if (!m_Command->DirectReadInfoBlock(m_Buffer512A, 0)) {
      SetError("I_x45", "Issue DirectReadInfoBlock Command Failed!!!");
      return false;
    }
  }
  return true;
}

// Compares the recipe's Flh_Number with the drive's CE count. Equal counts pass without a scan; on
// a mismatch the scan is there to show which positions answered, and the result is false whatever
// it finds.
bool CMPEngine::CheckFlashNumber() {
  if (recipe::Number("Options", "skip_check_Flash") == 1) return true;
  if (!m_SupportedController) {
    // Nothing has recorded a code here yet: the controller check names the cause.
    SetError("S_B07", "Controller Type NOT supported by AP.");
    WriteFailReport();
    return false;
  }
  if (!GetSystemInfo()) return FailAsStep('D');

  const int setting = recipe::Number("Flash Info", "Flh_Number");
  if (setting == m_Drive.ceCount) return true;
  if (!SetAPKeyWithRetry(1, 300)) return false;
  std::memset(m_PageBuffer, 0, kReplyBytes);
  if (!m_Command->ScanAllFlashID(m_PageBuffer)) {
    SetError("I_D07", "Issue Scan all Flash ID command Failed!!!");
    WriteFailReport();
    return false;
  }
  // The table is stored before it is printed, the same order as in GetCardInfomation.
  std::memcpy(m_ScanAllFlashIdTable, m_PageBuffer, kReplyBytes);
  PrintScanAllFlashIDTable();
  // The two messages point to different causes: 7 CEs against a setting of 8 suggests an open CE,
  // while 9 against 8 suggests the wrong ini file or sample.
  if (m_Drive.ceCount < setting)
    SetError("M_D09", FormatText("Flash Number(%d) < param.ini setting(%d) have CE open or put number is uncorrectly!",
                                 m_Drive.ceCount, setting));
  else
    SetError("M_D09", FormatText("Flash Number(%d) > param.ini setting(%d),check ini file setting & sample data.",
                                 m_Drive.ceCount, setting));
  WriteFailReport();
  return false;
}
