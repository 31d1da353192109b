// Capacity and info-block check: the drive's capacity against the recipe, the info
// block on the drive against the one the engine built (with the fields that may
// differ), the good-card marks of the production stations in byte 511, the info
// page read, and the ISP code erase and info code update of the update procedure.
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/DriveCommand.h"
#include "device/layouts/IdentifyLayout.h"
#include "device/layouts/RdtInfoLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/formats/InfoBlockRules.h"
#include "engine/rules/CapacityRules.h"

namespace {

constexpr size_t kBlock = infoblock::kSize;
constexpr int kQcStation = 6;

// Good-card mark bits (byte 511) and the RMA sample bit (byte 510).
constexpr uint8_t kMarkPreTestInit = 0x01;
constexpr uint8_t kMarkQc = 0x02;
constexpr uint8_t kMarkBurnIn = 0x04;
constexpr uint8_t kMarkPcBurnIn = 0x10;
// MarkBits does not produce this bit. WriteInfoBlock can carry it over from the drive's earlier
// mark, and CheckGoodCardMark tests it at the QC station.
constexpr uint8_t kMarkUpLoad = 0x20;
constexpr uint8_t kRmaSample = 0x01;

uint8_t MarkBits(int mark) {
  switch (mark) {
    case 1: return kMarkPreTestInit;
    case 2: return kMarkQc;
    // Mark 3 sets two bits, 0x05. An unknown mark gives 0, so WriteInfoBlock then adds nothing
    // beyond the kept marks.
    case 3: return kMarkPreTestInit | kMarkBurnIn;
    case 4: return kMarkPcBurnIn;
    default: return 0;
  }
}

// Both ends belong to the range, which is why the clearing code adds 1 to the difference.
struct Range {
  size_t first;
  size_t last;
};

// Turns offset and length into inclusive ends: Span(100, 4) is 100 to 103. The length must be at
// least 1, since 0 would put the end before the start.
constexpr Range Span(size_t offset, size_t length) { return {offset, offset + length - 1}; }

namespace ib = infoblock;

// Clears the fields of the info block that may differ between the built block and
// the drive's (supported controller only).
void ClearAllowedDifferences(uint8_t* block, bool skipApVersion, bool skipWorkingOrder) {
  auto clear = [block](Range r) { std::memset(block + r.first, 0, r.last - r.first + 1); };
  for (Range r : {Span(ib::kSerial, ib::kSerialLength), Range{ib::kScanValueRe, ib::kPadValue1},
                  Range{ib::kReadDuty, ib::kReadDuty2}, Span(ib::kBuildDate, ib::kBuildDateLength),
                  Range{ib::kIndustrial, ib::kGoodMark}})
    clear(r);
  if (skipApVersion) {
    clear(Span(ib::kVersionMark, 1));
    clear(Span(ib::kMpVersionNumber, 2));
  }
  if (skipWorkingOrder) clear(Span(ib::kWorkingNo, ib::kWorkingNoLength));
}

// Fields cleared once the drive's block was found by its maker name: the burn-in
// record's status, flags and CRC bytes and the firmware revision.
void ClearAfterNameTest(uint8_t* block) {
  // The first range runs from the table CRC through the test flags and takes whatever lies between
  // them too. As above, both blocks have to be cleared.
  for (Range r : {Range{ib::kRdtRecord + rdtinfo::kTableCrc, ib::kRdtRecord + rdtinfo::kTestFlags},
                  Span(ib::kRdtRecord + rdtinfo::kTotalSeconds, 4), Span(ib::kFwRevision, ib::kFwRevisionLength)}) {
    std::memset(block + r.first, 0, r.last - r.first + 1);
  }
}

std::string ApVersion(const uint8_t* b) {
  const uint8_t* v = b + ib::kMpVersion;
  // Three characters, a decimal number and two hexadecimal digits: 'V', '1', '.', 2 and 0x0A print
  // as "V1.2.0a".
  return FormatText("%c%c%c%d.%02x", v[0], v[1], v[2], v[3], v[4]);
}

std::string ModelName(const uint8_t* b) {
  // ATA text fields are padded with spaces, which would otherwise show up in the middle of the
  // message.
  std::string name = identify::AtaChars(b + ib::kModel, ib::kModelLength);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// The message of a difference at `pos` for a supported controller.
std::string MismatchMessage(size_t pos, const uint8_t* built, const uint8_t* drive) {
  auto in = [pos](Range r) { return pos >= r.first && pos <= r.last; };
  if (in(Span(ib::kMpVersion, ib::kMpVersionLength)))
    return FormatText("AP Version NOT matched !!! (%s-%s)", ApVersion(built).c_str(), ApVersion(drive).c_str());
  if (in(Span(ib::kModel, ib::kModelLength)))
    return FormatText("Model Name NOT matched !!! (%s-%s)", ModelName(drive).c_str(), ModelName(built).c_str());
  if (pos == ib::kFormFactor)
    return FormatText("Device Type setting(byte-98) NOT matched !!! (%02x-%02x)", built[pos], drive[pos]);
  if (in(Span(ib::kWorkingNo, ib::kWorkingNoLength)))
    return FormatText("Working Order Info(byte_476~491) NOT matched (pos=%d)!!!", static_cast<int>(pos));
  if (in(Span(ib::kSectors, 4))) {
    const uint8_t* b = built + ib::kSectors;
    const uint8_t* d = drive + ib::kSectors;
    // The size is stored low byte first, so the bytes are printed in reverse to read as one
    // number: 00 10 00 00 shows as 00001000.
    return FormatText("Set SSD Size(byte-100~103) NOT matched !!! (%02x%02x%02x%02x-%02x%02x%02x%02x)", b[3], b[2],
                      b[1], b[0], d[3], d[2], d[1], d[0]);
  }
  return {};
}

}  // namespace

// Mode 0 checks the capacity first, and on a supported controller that also reads the drive's
// block into m_Buffer512A. Any other mode compares the two buffers as they stand, which is what
// WriteInfoBlock needs after changing one of them.
bool CMPEngine::CheckInfo(uint8_t mode) {
  if (mode == 0 && !CheckCapacity()) return false;
  return CheckInfoBlock();
}

// Checks the physical size first, then the logical size by one of three rules: the HPA address at
// the QC station, an exact sector count when a size is set, or else a range around the recipe
// capacity.
bool CMPEngine::CheckCapacity() {
  const bool dynamicCe = recipe::Number("Options", "AutoCapacity_DynamicCE_En") != 0;
  if (m_SupportedController && !GetCardInfomation(true, false, true, false)) return FailAsStep('G');

  long long expected = std::atoll(recipe::Text("Flash Info", "Flh_Capacity", 41).c_str());
  // The snapped size is written back into m_Drive, so SelectCapacity further down and later users
  // see it instead of the size first reported.
  m_Drive.systemInfo.physicalSizeMB =
      static_cast<uint32_t>(capacity::SnapPhysicalSizeMB(m_Drive.systemInfo.physicalSizeMB));
  const std::string icfw = LeftTrimmed(recipe::Text("Device Info", "ICFWVersion", 21));
  // A recipe version shorter than three characters counts as having no 'U' in third place.
  // Together with a nonzero fwNameCharU on the drive this halves the expected size, for example
  // 131072 to 65536, on a supported controller.
  const bool halfSize = (icfw.size() < 3 || icfw[2] != 'U') && m_Drive.running.fwNameCharU != 0;
  if (m_SupportedController && halfSize) expected /= 2;
  if (!dynamicCe && expected != static_cast<long long>(m_Drive.systemInfo.physicalSizeMB)) {
    return FailStep("M_G11",
                    FormatText("Physical Size Is Not Matched param.ini Setting (%lld-%u)", expected,
                               m_Drive.systemInfo.physicalSizeMB),
                    true);
  }

  // Runs before the logical size is used, since each of the rules below compares against the
  // drive's current capacity.
  if (!ReadIdentifyInfo(1, false)) return FailAsStep('G');

  const long long hpaMax = recipe::Number("Options", "HPA_Set_Max_Address");
  if (m_Slot.stationCode == kQcStation && hpaMax != 0) {
    // The highest address is one less than the sector count: 1000 sectors end at 999. When this
    // rule applies it settles the check, and SetSSDSize is not looked at.
    const unsigned long long deviceMax = m_Drive.logicalSizeSectors - 1;
    if (deviceMax != static_cast<unsigned long long>(hpaMax)) {
      return FailStep("M_G08",
                      FormatText("Set Device Capacity Is Not Matched param.ini Setting(%llu-%lld)", deviceMax, hpaMax),
                      true);
    }
    return true;
  }

  std::string setSize = TrimText(recipe::Text("Options", "SetSSDSize", 21));
  // A setting of "0" asks for the automatic choice. If that finds no size either, the text stays
  // "0" and the check falls through to the range test at the end.
  if (setSize == "0") setSize = std::to_string(SelectCapacity());
  if (!setSize.empty() && setSize != "0") {
    double gigabytes = std::atof(setSize.c_str());
    // A capacity selected in the engine replaces the recipe's size except at the QC station, which
    // checks against the recipe.
    if (m_Slot.stationCode != kQcStation && GetSelectedCapacity() != 0) gigabytes = GetSelectedCapacity();
    uint64_t sectors = infoblock::IdemaSectors(gigabytes);
    const unsigned long long lba = std::strtoull(recipe::Text("Options", "SetSSDSizeLBA", 21).c_str(), nullptr, 10);
    // Later sources win: SetSSDSizeLBA replaces the count worked out from the gigabytes, and a
    // nonzero SSDSizePercent replaces both, starting again from the gigabytes.
    if (lba != 0) sectors = lba;
    const std::string percent = TrimText(recipe::tool::Text("SSDSizePercent", 21));
    if (!percent.empty() && percent != "0")
      sectors = infoblock::PercentSectors(gigabytes, static_cast<float>(std::atof(percent.c_str())));
    // No tolerance here: one sector more or less fails.
    if (sectors != m_Drive.logicalSizeSectors) {
      return FailStep("M_G08",
                      FormatText("Set Device Capacity Is Not Matched param.ini Setting(%llu-%llu)",
                                 static_cast<unsigned long long>(sectors),
                                 static_cast<unsigned long long>(m_Drive.logicalSizeSectors)),
                      true);
    }
    WriteReport(FormatText("Capacity Setting: %llu - Actually: %llu sectors", static_cast<unsigned long long>(sectors),
                           static_cast<unsigned long long>(m_Drive.logicalSizeSectors)),
                true);
    return true;
  }

  if (recipe::Number("Options", "Use Partial Size") != 0) return true;
  // The capacity is read again, so the halving done for the physical size is not applied twice. On
  // an unsupported controller Ultra_MLC decides about halving instead.
  long long cap = std::atoll(recipe::Text("Flash Info", "Flh_Capacity", 41).c_str());
  if (!m_SupportedController ? recipe::Number("Flash Info", "Ultra_MLC") == 1 : halfSize) cap /= 2;
  const long long logical = m_LogicalSizeMB;
  // Accepts from 80 percent up to the full capacity, both ends included. For 131072 the lower
  // bound is 104857, because the fraction is cut off.
  if (logical < static_cast<long long>(0.8 * static_cast<double>(cap)) || logical > cap) {
    return FailStep("M_G17", FormatText("Device Capacity(%lld) Not Match param.ini Setting(%lld)", logical, cap), true);
  }
  return true;
}

// Expects the built block in m_InfoBlockBuffer and the drive's in m_Buffer512A and reads neither
// itself. On an unsupported controller nothing is cleared, so all bytes have to agree.
bool CMPEngine::CheckInfoBlock() {
  uint8_t built[kBlock];
  uint8_t drive[kBlock];
  // The clearing works on local copies because WriteInfoBlock still needs the full m_Buffer512A
  // for the drive.
  std::memcpy(built, m_InfoBlockBuffer, kBlock);
  std::memcpy(drive, m_Buffer512A, kBlock);
  if (m_SupportedController) {
    const bool skipAp = recipe::Number("Options", "Skip_APVersion_Check") == 1;
    const bool skipWo = recipe::Number("Options", "Skip_WO_Check") == 1;
    ClearAllowedDifferences(built, skipAp, skipWo);
    ClearAllowedDifferences(drive, skipAp, skipWo);
  }
  // The maker name is tested before the comparison so that a drive without an info block gets its
  // own error instead of a mismatch at some position.
  if (std::memcmp(drive + infoblock::kMaker, "Vortel", 6) != 0) {
    const uint8_t* m = drive + infoblock::kMaker;
    return FailStep(
        "I_G03", FormatText("Can't Find Info Block on Device -%c-%c-%c-%c-%c-%c", m[0], m[1], m[2], m[3], m[4], m[5]),
        true);
  }
  if (m_SupportedController) {
    ClearAfterNameTest(built);
    ClearAfterNameTest(drive);
  }
  for (size_t pos = 0; pos < kBlock; ++pos) {
    // The first difference ends the check, so later ones show up in the two dumps and not in the
    // message. The dumps hold the cleared copies: zeros there may stand for fields that were left
    // out of the comparison.
    if (built[pos] == drive[pos]) continue;
    // The dumps first: a dump that cannot be written leaves the step's own code.
    SaveBufferToFile(".\\CheckInfo_ModifyBuf.txt", built, static_cast<int>(kBlock));
    SaveBufferToFile(".\\CheckInfo_InfoBInfo.txt", drive, static_cast<int>(kBlock));
    std::string message =
        FormatText("Info Block NOT correctly! pos=%d(%02x-%02x)", static_cast<int>(pos), built[pos], drive[pos]);
    if (m_SupportedController) {
      std::string byField = MismatchMessage(pos, built, drive);
      if (!byField.empty()) message = byField;
    }
    return FailStep("I_G15", message, true);
  }
  WriteReport("Check InfoBlock progress OK.", false);
  return true;
}

// Adds the station's mark to the drive's block and writes it back. m_Buffer512A must already hold
// that block, m_InfoBlockBuffer the built one, and m_KeptGoodCardMark the value from ReadInfoPage.
bool CMPEngine::WriteInfoBlock(int mark) {
  if (m_SupportedController) {
    // Bits are added and none is removed: mark 2 with a kept 0x05 gives 0x07. The change is made
    // in m_Buffer512A itself, so it stays there even when a later step fails.
    m_Buffer512A[infoblock::kGoodMark] |= static_cast<uint8_t>(MarkBits(mark) | m_KeptGoodCardMark);
  }
  if (!PageAreasReady()) return FailAsStep('Q');
  uint8_t* page = m_PageArea[1];
  std::memset(page, 0, kBlock);
  // The page is taken from the uncleared buffer, so serial number, dates and the other fields left
  // out of the comparison go back to the drive unchanged.
  std::memcpy(page, m_Buffer512A, kBlock);
  // Mode 1 avoids a new capacity check, whose read would replace m_Buffer512A. A block that does
  // not match the built one is not written.
  if (!CheckInfo(1)) {
    // The check wrote its own fail section.
    ReplaceErrorStepLetter('Q');
    return false;
  }
  if (!SetAPKeyWithRetry(1, 300)) {
    // The key command gets a second chance after a pause, before the point from which the marks
    // count as at risk.
    Pause(500);
    if (!SetAPKeyWithRetry(1, 300)) return FailAsStep('Q');
  }
  // From here the mark may be on the drive even when the write is seen to fail.
  NoteMarksAtRisk(kStageMarks);
  if (!m_Command->DirectWriteInfoBlock(page, 0)) {
    SaveBufferToFile(".\\GInfoB_w.txt", page, static_cast<int>(kBlock));
    return FailStep("I_Q10", "Issue Write Info Block Command Failed.", true);
  }
  // After the write the drive gets time, and a key command must then succeed before the mark is
  // reported as OK.
  Pause(300);
  if (!SetAPKeyWithRetry(1, 300)) return FailAsStep('Q');
  WriteReport("GoodCard Mark OK.", false);
  return true;
}

// A nonzero argument demands that stage's mark in m_Buffer512A, which must have been loaded
// before. Zero means the stage is not asked for, so a mark that is present anyway does no harm.
bool CMPEngine::CheckGoodCardMark(uint8_t preTestInit, uint8_t qc, uint8_t burnIn, uint8_t pcBurnIn) {
  const uint8_t marks = m_Buffer512A[infoblock::kGoodMark];
  struct Demand {
    uint8_t wanted;
    uint8_t bit;
    const char* text;
  } const demands[] = {
      {preTestInit, kMarkPreTestInit, "PreTest-Init stage!!"},
      {qc, kMarkQc, "QC stage!!"},
      {burnIn, kMarkBurnIn, "(Self_)BurnIn stage!!"},
      {pcBurnIn, kMarkPcBurnIn, "PC BurnIn Test!!"},
  };
  for (const Demand& d : demands) {
    // The first missing mark is reported and ends the check. Marks of 0x01 with burnIn demanded
    // fail, since 0x01 and 0x04 share no bit.
    if (d.wanted && (marks & d.bit) == 0)
      return FailStep("P_x02", FormatText("Good Card Mark NOT enable(%02x), NOT pass %s", marks, d.text), false);
  }
  // At the QC station a mark can also be one too many: an upload mark needs RunUpLoad in the
  // recipe, and the RMA sample bit needs RMATest.
  if (m_Slot.stationCode == kQcStation) {
    if ((marks & kMarkUpLoad) != 0 && recipe::Number("Options", "RunUpLoad") == 0)
      return FailStep("S_x18", "Have UpLoad Good Mark but don't set RunUpLoad on param.ini file!!", false);
    if (recipe::Number("Options", "RMATest") == 0 && m_SupportedController &&
        (m_Buffer512A[infoblock::kIndustrial] & kRmaSample) != 0)
      return FailStep("S_x23", "Testing sample have do RMA Test!!", false);
  }
  return true;
}

bool CMPEngine::ReadInfoPage() {
  // Cleared before the early returns, so that marks kept from a previous read cannot be added to
  // this drive's block by WriteInfoBlock.
  m_KeptGoodCardMark = 0;
  // With the RDT code running on a supported controller the page is not read. The method still
  // succeeds, with no kept marks and m_InfoPageBuffer unchanged.
  if (m_SupportedController && m_Drive.running.rdtCodeRunning) return true;
  if (!SetAPKeyWithRetry(1, 300)) return FailAsStep('D');
  std::memset(m_InfoPageBuffer, 0, sizeof m_InfoPageBuffer);
  if (!m_Command->DirectReadInfoBlock(m_InfoPageBuffer, 0))
    return FailStep("I_D45", "Issue ReadInfoPage Command Failed!!!", true);
  if (m_SupportedController) {
    m_KeptGoodCardMark = m_InfoPageBuffer[infoblock::kGoodMark];
    const int s = m_Slot.stationCode;
    // These stations carry over the PreTest-Init and burn-in bits alone, so 0x37 becomes 0x05 and
    // the QC, PC burn-in and upload marks are dropped. Other stations keep the whole byte.
    if (s == 1 || s == 3 || s == 4 || s == 5 || s == 8) m_KeptGoodCardMark &= kMarkPreTestInit | kMarkBurnIn;
  }
  return true;
}

bool CMPEngine::DoEraseISPCode() {
  if (!SetAPKeyWithRetry(1, 300)) return false;
  std::memset(m_PageBuffer, 0, kBlock);
  if (!m_Command->EraseISPCode(m_PageBuffer)) return FailStep("M_x04", "Erase ISP Code fail!!!", true);
  return true;
}

// Reads the page, changes a few fields and writes the same buffer back, so the other bytes keep
// the drive's values. Nothing else may use m_PageBuffer between the two commands.
bool CMPEngine::UpdateInfoCode() {
  if (!SetAPKeyWithRetry(1, 300)) return false;
  std::memset(m_PageBuffer, 0, kBlock);
  if (!m_Command->UpdateInfoCode(m_PageBuffer, true)) return FailStep("M_x04", "Update Info Code - Read fail!!!", true);
  // CheckInfoBlock looks for these six characters to recognise an info block.
  std::memcpy(m_PageBuffer + infoblock::kMaker, "Vortel", 6);
  // With SetCustomFwName off, or an empty name, the custom name fields go back as they were read.
  std::string name = recipe::tool::Number("SetCustomFwName") != 0 ? GetCustomFwName(false, "") : std::string();
  if (!name.empty()) {
    if (name.size() > infoblock::kCustomFwLength) {
      WriteReport(FormatText("Custom firmware name \"%s\" cut to %u characters.", name.c_str(),
                             static_cast<unsigned>(infoblock::kCustomFwLength)),
                  true);
      // The field has a fixed length, so a longer name is shortened with a report and the update
      // goes on.
      name.resize(infoblock::kCustomFwLength);
    }
    // The flag is the character '3', not the number 3. It is set together with the name, and
    // neither is touched without a name.
    m_PageBuffer[infoblock::kCustomFwFlag] = '3';
    infoblock::PutAtaText(m_PageBuffer + infoblock::kCustomFw, infoblock::kCustomFwLength, name);
  }
  // The key command is sent again because the write is a second device command.
  if (!SetAPKeyWithRetry(1, 300)) return false;
  if (!m_Command->UpdateInfoCode(m_PageBuffer, false))
    return FailStep("M_x04", "Update Info Code - Write fail!!!", true);
  return true;
}
