// Controller and flash configuration check: the recipe against what the controller
// reports (controller, firmware support, dash version, flash count, type, maker,
// flash IDs overall and per CE, physical capacity, DRAM size, SATA speed), the
// drive's info block and burn-in record on the way; and the unique IDs of every
// present flash.
#include <bit>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "device/ByteOrder.h"
#include "device/DriveCommand.h"
#include "device/FlashMap.h"
#include "device/layouts/BoardReplyLayout.h"
#include "device/layouts/IdentifyLayout.h"
#include "engine/EngineFacts.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/formats/SystemInfoDecode.h"
#include "engine/rules/CapacityRules.h"
#include "engine/rules/FlashIdMask.h"
#include "engine/rules/FlashIdRules.h"
#include "engine/rules/SafeFileName.h"

namespace {

constexpr char kLetter = 'D';
// The mode value that turns on the dash version and good-card checks, overrides ForceSATA2 in the
// speed check, and lets CheckFwNameOnBootCode accept an unknown firmware name.
constexpr int kQcMode = 4;
constexpr int kUnsetDdrSize = 5;
constexpr size_t kRecordBytes = 64;
// The record takes bytes 401 to 464 of the info block, so it ends inside a 512-byte block.
constexpr size_t kRecordInInfoBlock = 401;
// Offset inside the record, not inside the info block; the map takes bytes 19 and 20.
constexpr size_t kRecordCeMap = 19;
constexpr size_t kIdentifyBytes = 512;

struct MakerRow {
  const char* text;
  uint8_t code;
};
constexpr MakerRow kMakers[] = {
    {"SamSung", 0xEC},  {"Toshiba", 0x98}, {"SanDisk", 0x45}, {"STMicro", 0x20}, {"Hynix", 0xAD},   {"Renesas", 0x07},
    {"Infineon", 0xC1}, {"Fujitsu", 0x04}, {"Micron", 0x2C},  {"Intel", 0x89},   {"Qimonda", 0x51}, {"SpecTech", 0xB5},
};

// The compare is exact, case included: "Micron" gives 0x2C, "micron" gives 0. The 0 is not refused
// here; CheckFlashMaker then compares it with the drive's code.
uint8_t MakerCode(const std::string& text) {
  for (const MakerRow& r : kMakers) {
    if (text == r.text) return r.code;
  }
  return 0;
}

// The types a recipe may name. CheckFlashType answers S_D03 for a name outside this list, even if
// the drive reports that type.
constexpr FlashType kRecipeTypes[] = {FlashType::SLC,     FlashType::SLC_2K,  FlashType::SLC_4K, FlashType::SLC_8K,
                                      FlashType::SLC_16K, FlashType::MLC,     FlashType::MLC_2K, FlashType::MLC_4K,
                                      FlashType::MLC_8K,  FlashType::MLC_16K, FlashType::TLC_8K, FlashType::TLC_16K};

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which a plain char can hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool BeginsNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  // The length is tested first so that a shorter text cannot match. "qx7310-a" passes for the
  // prefix "QX7310", "QX73" does not.
  return text.size() >= n && Lower(text.substr(0, n)) == Lower(prefix);
}

// The recipe of the check, read before the drive is asked.
struct FlashConfigRecipe {
  bool dynamicCe = false;       // [Options] AutoCapacity_DynamicCE_En != 0: CE count and capacity follow the drive
  std::string controller;       // [Device Info] ControllerType
  int dashVersion = 0;          // [Options] DashVersion (QC); 0: any
  bool burnInTest = false;      // [Options] DoBurnInTest == 1 (QC's good-card mark)
  int flashCount = 0;           // [Flash Info] Flh_Number
  std::string flashType;        // [Flash Info] Flh_Type
  uint8_t makerCode = 0;        // [Flash Info] Flh_MakeCode as its maker's code; 0: unknown
  std::string flashId;          // [Flash Info] Flh_ID, trimmed, lower case
  int singleCeCapacity = 0;     // [Flash Info] Flh_SingleCE_Capacity (dynamic CE)
  long long capacity = 0;       // [Flash Info] Flh_Capacity
  bool ddrSizeSet = false;      // [Options] DDRSize given, and not the reader's "not set" 5
  int ddrSize = kUnsetDdrSize;  // [Options] DDRSize
  bool checkSataSpeed = true;   // [Options] SkipCheckSATASpeed == 0
  bool forceSata2 = false;      // [Options] ForceSATA2 != 0: no speed check but at QC
  int sataSpeed = 0;            // [Device Info] SATASpeed
};

// Collects the settings in one go, so the checks below work on one fixed copy and do not read the
// recipe again.
FlashConfigRecipe ReadFlashConfigRecipe() {
  FlashConfigRecipe r;
  r.dynamicCe = recipe::Number("Options", "AutoCapacity_DynamicCE_En") != 0;
  r.controller = recipe::Text("Device Info", "ControllerType", 41);
  r.dashVersion = recipe::Number("Options", "DashVersion");
  r.burnInTest = recipe::Number("Options", "DoBurnInTest") == 1;
  r.flashCount = recipe::Number("Flash Info", "Flh_Number");
  r.flashType = recipe::Text("Flash Info", "Flh_Type");
  r.makerCode = MakerCode(recipe::Text("Flash Info", "Flh_MakeCode"));
  // Brought to the same lower case as the drive's ID text in CheckFlashIds.
  r.flashId = Lower(TrimText(recipe::Text("Flash Info", "Flh_ID", 41)));
  r.singleCeCapacity = recipe::Number("Flash Info", "Flh_SingleCE_Capacity");
  // atoll gives 0 for an empty or non-numeric value, which then fails the capacity compare unless
  // the CE count is dynamic.
  r.capacity = std::atoll(recipe::Text("Flash Info", "Flh_Capacity", 41).c_str());
  // Whether the key is set at all: an empty value, or none (the reader's 5).
  r.ddrSize = ParamInt("Options", "DDRSize", kUnsetDdrSize);
  // DDRSize=512 counts as set; an empty value and a literal 5 both count as not set, and CheckDram
  // fails on that.
  r.ddrSizeSet = !TrimText(ParamString("Options", "DDRSize")).empty() && r.ddrSize != kUnsetDdrSize;
  r.checkSataSpeed = recipe::Number("Options", "SkipCheckSATASpeed") == 0;
  r.forceSata2 = recipe::Number("Options", "ForceSATA2") != 0;
  r.sataSpeed = recipe::Number("Device Info", "SATASpeed");
  return r;
}

// The check's steps, in order. Each returns false with the code set and the fail
// report written.

// The recipe's controller, the controller firmware's support of the flash, and
// at QC the firmware's dash version.
bool CheckController(CMPEngine& e, const FlashConfigRecipe& recipe, bool qc) {
  const std::string& controller = recipe.controller;
  if (!e.m_SupportedController)
    return e.FailStep("S_D02", FormatText("param.ini ControllerType Setting Is un-defined: %s", controller.c_str()),
                      true);
  // A prefix test, so a suffix after the controller name is accepted. The recipe is judged before
  // the drive is asked for anything.
  if (!BeginsNoCase(controller, "QX7310")) {
    return e.FailStep(
        "S_D02", FormatText("param.ini ControllerType Setting Is Incorrect, Not %s : %s", "QX7310", controller.c_str()),
        true);
  }
  if (!e.GetCardInfomation(false, false, true, false)) return e.FailAsStep(kLetter);
  if (e.Drive().systemInfo.flashUnsupported)
    return e.FailStep("M_D14", "Flash NOT Support by controller firmware !!!", true);
  const int dash = recipe.dashVersion;
  // A recipe value of 0 accepts any dash version. With 3 in the recipe and 2 in the drive, QC
  // fails with M_D20 and shows (3-2).
  if (qc && dash != 0 && dash != e.Drive().systemInfo.dashVersion) {
    return e.FailStep(
        "M_D20",
        FormatText("Use wrong F/W Bin, dash version mis-matched(%d-%d) !!!", dash, e.Drive().systemInfo.dashVersion),
        true);
  }
  return true;
}

// The drive's info block read at the start, with QC's good-card mark.
bool ReadInfoBlockFirst(CMPEngine& e, const FlashConfigRecipe& recipe, bool qc) {
  // The key is set directly before the info block is read, as in ReadBurnInRecord.
  if (!e.SetAPKeyWithRetry(1, 300)) return e.FailAsStep(kLetter);
  if (!e.m_Command->DirectReadInfoBlock(e.m_Buffer512A, 0))
    return e.FailStep("I_D45", "Issue DirectReadInfoBlock Command Failed!!!", true);
  if (qc && !e.CheckGoodCardMark(1, 0, recipe.burnInTest ? 1 : 0, 0)) {
    // The failure is reported first. SaveGoodMarkSystemInfo then sends further commands and puts
    // the recorded code and message back itself.
    e.FailAsStep(kLetter);
    e.SaveGoodMarkSystemInfo();
    return false;
  }
  if (!e.ChkRC(2, true, false, "", nullptr)) return e.FailAsStep(kLetter);
  return true;
}

bool CheckFlashCount(CMPEngine& e, const FlashConfigRecipe& recipe) {
  const int recipeCount = recipe.flashCount;
  // With dynamic CE any count passes, because CheckPhysicalCapacity derives the capacity from it;
  // otherwise the counts must be equal.
  if (recipe.dynamicCe || recipeCount == e.Drive().ceCount) return true;
  const std::string text =
      e.Drive().ceCount < recipeCount
          ? FormatText("Flash Number(%d) < param.ini setting(%d) have CE open or put number is uncorrectly!",
                       e.Drive().ceCount, recipeCount)
          : FormatText("Flash Number(%d) > param.ini setting(%d),check ini file setting & sample data.",
                       e.Drive().ceCount, recipeCount);
  e.FailStep("M_D09", text, true);
  // Printed after the failure, so that the log shows which CE positions answered with an ID and
  // which did not.
  e.PrintScanAllFlashIDTable();
  return false;
}

// Looks the recipe's name up first and compares types second. A known name that differs from the
// drive's type gives M_D10, a name not in the list gives S_D03.
bool CheckFlashType(CMPEngine& e, const FlashConfigRecipe& recipe) {
  bool known = false;
  for (FlashType t : kRecipeTypes) {
    if (recipe.flashType != FlashTypeName(t)) continue;
    known = true;
    if (e.Drive().systemInfo.type != t) {
      return e.FailStep("M_D10",
                        FormatText("Device Flash Type Is No Match %s Setting (%s)",
                                   t == FlashType::MLC ? "Param.ini" : "param.ini", FlashTypeName(t)),
                        true);
    }
  }
  if (known) return true;
  return e.FailStep(
      "S_D03", "param.ini Flash Type Setting Is Incorrect, Not Belong To SLC,SLC_2K,SLC_4K,MLC,MLC_2K,MLC_4K", true);
}

bool CheckFlashMaker(CMPEngine& e, const FlashConfigRecipe& recipe) {
  // flashMakerCode is the first ID byte kept by CheckFlashID, so that method must have run for
  // this drive.
  if (recipe.makerCode == e.Drive().flashMakerCode) return true;
  return e.FailStep("M_D12",
                    FormatText("Flash MakeCode Is Not Match param.ini Setting(0x%02x-0x%02x)", e.Drive().flashMakerCode,
                               recipe.makerCode),
                    true);
}

// Flash ID, overall and per CE: either masked half equal passes.
bool CheckFlashIds(CMPEngine& e, const FlashConfigRecipe& recipe) {
  const std::string& recipeId = recipe.flashId;
  const std::string deviceId = Lower(FlashIdText(e.m_FlashId));
  const std::string mask = GetFlashIdMaskText();
  // Tests the ID that CheckFlashID kept. The loop below then puts each CE's own ID through the
  // same mask, so one odd flash among good ones is found.
  const FlashIdHalves overall = CompareFlashIdHalves(recipeId, deviceId, mask, false);
  if (!overall.first && !overall.second) {
    return e.FailStep(
        "M_D06",
        FormatText("Flash ID String Is Not Match param.ini Setting(%s-%s)", deviceId.c_str(), recipeId.c_str()), true);
  }
  std::string failedList;
  for (int i = 0; i < 64; ++i) {
    const std::string& ce = e.m_StringBlock[static_cast<size_t>(i)];
    // Eleven characters are four bytes as text: eight digits and three spaces.
    const std::string head = ce.substr(0, 11);
    // Four leading bytes of 00, FF or 20 mark a position without an ID to compare; it is passed
    // over and not counted as a mismatch.
    if (BeginsNoCase(head, "00 00 00 00") || BeginsNoCase(head, "FF FF FF FF") || BeginsNoCase(head, "20 20 20 20"))
      continue;
    const FlashIdHalves h = CompareFlashIdHalves(recipeId, ce, mask, false);
    if (h.first || h.second) continue;
    // Each failing CE overwrites the message, so the last one stays. If CE 3 and CE 5 fail, the
    // final text names CE No-5 and the bracketed list after it covers both.
    e.SetError("M_D06", FormatText("CE No-%d: Flash ID String Is Not Match param.ini Setting(%s)", i, ce.c_str()));
    if (failedList.empty()) {
      failedList = "[" + GetFlashIndexOfCe(i, false);
    } else {
      const std::string label = GetFlashIndexOfCe(i, true);
      // A label already in the list is not added again, so several failing CEs of one flash do not
      // repeat it.
      if (failedList.find(label) == std::string::npos) failedList += "," + label;
    }
  }
  if (failedList.empty()) return true;
  return e.FailStep("M_D06", e.Result().message + failedList + "]", true);
}

bool CheckPhysicalCapacity(CMPEngine& e, const FlashConfigRecipe& recipe) {
  SystemInfoValues& info = EngineFacts::Drive(e).systemInfo;
  if (recipe.dynamicCe) {
    // Nothing is compared in this case: the size is computed and stored as the drive's. Four CEs
    // of 8192 give 32768.
    info.physicalSizeMB = static_cast<uint32_t>(e.Drive().ceCount * recipe.singleCeCapacity);
    return true;
  }
  // The snapped size replaces the stored one, so later users see it too, among them EraseAllBlock
  // when it works out its time-out. A size marked exact is left alone.
  if (!info.exactSize) info.physicalSizeMB = static_cast<uint32_t>(capacity::SnapPhysicalSizeMB(info.physicalSizeMB));
  if (recipe.capacity == static_cast<long long>(info.physicalSizeMB)) return true;
  return e.FailStep("M_D11",
                    FormatText("Device Physical Capacity Is Not Match param.ini Setting(%u-%lld)", info.physicalSizeMB,
                               recipe.capacity),
                    true);
}

bool CheckDram(CMPEngine& e, const FlashConfigRecipe& recipe) {
  // A missing DDRSize is a failure of its own and does not mean that the check is skipped.
  if (!recipe.ddrSizeSet) return e.FailStep("D_D01", "Don't set DDRSize parameter on param.ini.", true);
  if (recipe.ddrSize == e.Drive().systemInfo.dramSizeMB) return true;
  return e.FailStep(
      "D_D01", FormatText("Wrong DDR Size.(Ini:%d-Get:%d)", recipe.ddrSize, e.Drive().systemInfo.dramSizeMB), true);
}

bool CheckSataSpeed(CMPEngine& e, const FlashConfigRecipe& recipe, bool qc) {
  // SkipCheckSATASpeed drops the check in each mode, QC included; ForceSATA2 drops it outside QC
  // only.
  if (!recipe.checkSataSpeed || (recipe.forceSata2 && !qc)) return true;
  if (recipe.sataSpeed == e.Drive().sataSpeed) return true;
  return e.FailStep(
      "M_D02", FormatText("SATA Speed is un-corrected!!! ini:%d, Device:%d", recipe.sataSpeed, e.Drive().sataSpeed),
      true);
}

// The drive's info block (a drive on its own code) and the burn-in record in it,
// or the table's copy of the record when the block holds none.
bool ReadBurnInRecord(CMPEngine& e, uint8_t* rdtRecord) {
  if (e.Drive().running.romMode) {
    if (!e.SetAPKeyWithRetry(1, 300)) return e.FailAsStep(kLetter);
    if (!e.m_Command->DirectReadInfoBlock(e.m_Buffer512A, 0))
      return e.FailStep("I_D45", "Issue DirectReadInfoBlock Command Failed!!!", true);
  } else {
    // Zeroed so that data left from an earlier read cannot pass for this drive's record. The
    // signature test below then fails and the table's copy is read.
    std::memset(e.m_Buffer512A, 0, sizeof e.m_Buffer512A);
  }
  // A caller that wants no record still gets m_Buffer512A refreshed; the CE map and count are then
  // left as they are.
  if (rdtRecord == nullptr) return true;
  e.WriteReport("Copy Temperature log 64 bytes", true);
  std::memcpy(rdtRecord, e.m_Buffer512A + kRecordInInfoBlock, kRecordBytes);
  // The first four bytes tell whether the block holds a record. They are compared as raw bytes, as
  // the record has no terminator.
  if (std::memcmp(rdtRecord, "QXRT", 4) != 0) {
    e.WriteReport("Read RDT Info from BBT", true);
    std::memset(rdtRecord, 0, kRecordBytes);
    if (!e.ReadRDTInfo(rdtRecord)) {
      e.WriteReport("Reset Temperature log 64 bytes", true);
      // ReadRDTInfo may have written part of the record before it failed. The caller gets 64 zero
      // bytes, and the step still goes on.
      std::memset(rdtRecord, 0, kRecordBytes);
    }
  }
  // Tested again because the record may now come from either source, or be all zeros.
  if (std::memcmp(rdtRecord, "QXRT", 4) == 0) {
    // Bytes 0F 00 read as 0x000F: four set bits, so ceCount becomes 4. A map of 0 keeps the count
    // the drive reported. GetSystemInfo uses the stored map later when the CE count is dynamic.
    EngineFacts::Drive(e).ceMap = byteorder::GetLe16(rdtRecord + kRecordCeMap);
    if (e.Drive().ceMap != 0) EngineFacts::Drive(e).ceCount = std::popcount(e.Drive().ceMap);
    EngineFacts::Result(e).message = FormatText("Get CE Map=%x", e.Drive().ceMap);
    e.WriteReport(e.Result().message, true);
  }
  return true;
}

}  // namespace

// Runs the checks in a fixed order and stops at the first failure, which has already written its
// own report. The drive's system information is fetched in CheckController, so that one has to
// come first.
bool CMPEngine::CheckFlashConfig(int mode, bool readInfoBlock, uint8_t* rdtRecord) {
  m_StartClock = NowMs();
  const FlashConfigRecipe recipe = ReadFlashConfigRecipe();
  const bool qc = mode == kQcMode;
  if (!CheckController(*this, recipe, qc)) return false;
  if (readInfoBlock && !ReadInfoBlockFirst(*this, recipe, qc)) return false;
  // The || chain stops at the first false, so the order decides which code a drive with several
  // mismatches gets.
  if (!CheckFlashCount(*this, recipe) || !CheckFlashType(*this, recipe) || !CheckFlashMaker(*this, recipe) ||
      !CheckFlashIds(*this, recipe) || !CheckPhysicalCapacity(*this, recipe) || !CheckDram(*this, recipe) ||
      !CheckSataSpeed(*this, recipe, qc))
    return false;
  // A drive running the burn-in code skips this, and rdtRecord is then left untouched.
  if (!m_Drive.running.rdtCodeRunning && !ReadBurnInRecord(*this, rdtRecord)) return false;

  m_ElapsedSec = static_cast<double>(NowMs() - m_StartClock) / 1000.0;
  WriteReport(FormatText("Verify param.ini with Device Info OK- Total take %2.3f sec.", m_ElapsedSec), false);
  return true;
}

void CMPEngine::SaveGoodMarkSystemInfo() {
  // Best effort: what the drive reports goes beside the failure; nothing of it
  // replaces the recorded code and message.
  if (!PageAreasReady()) return;
  const std::string code = m_Result.code;
  const std::string message = m_Result.message;
  uint8_t* area = m_PageArea[1];
  std::memset(area, 0, 1024);
  // Tries the key once, straight through m_Command. If that fails no file is written and nothing
  // is reported, as the step has failed already.
  if (m_Command->AP_Key(true) == 1 && m_Command->GetSystemInfo(area, 1)) {
    // The serial passes through SafeFileNamePart because it comes from outside and becomes part of
    // a path. Half of the 1024 bytes cleared above are saved.
    SaveBufferToFile(".\\RecordSystemInfoBlock_" + SafeFileNamePart(RecordSerial()) + ".Bin", area, 512);
  }
  m_Result.code = code;
  m_Result.message = message;
}

// Scans the IDs once, then reads the unique ID of each position that has one. Each read lands in
// m_PageArea[1] and replaces the one before, so that area ends up with the last position's data.
bool CMPEngine::ReadAllFlashUniqueID() {
  if (!SetAPKeyWithRetry(1, 300)) return false;
  std::memset(m_PageBuffer, 0, sizeof m_PageBuffer);
  if (!m_Command->ScanAllFlashID(m_PageBuffer)) return false;
  std::memcpy(m_ScanAllFlashIdTable, m_PageBuffer, sizeof m_ScanAllFlashIdTable);
  bool all = true;
  for (int i = 0; i < 64; ++i) {
    const uint8_t* entry = m_ScanAllFlashIdTable + i * 8;
    // Entries are eight bytes long, so position 3 starts at byte 24. A single zero among the first
    // five bytes is enough to treat the position as empty.
    if (entry[0] == 0 || entry[1] == 0 || entry[2] == 0 || entry[3] == 0 || entry[4] == 0) continue;
    // A failure is remembered but does not end the loop, so the remaining flashes are still read.
    if (!ReadUniqueID(static_cast<uint8_t>(i), 0)) all = false;
  }
  return all;
}

// Works in two stages: the running firmware's name sets the mode flags, then the drive is brought
// to its boot code unless it is already there. True means that the boot model was seen.
bool CMPEngine::CheckFwNameOnBootCode(int mode, bool /*ignored*/, int /*ignored*/, const std::string& expectedName,
                                      uint8_t* out) {
  std::string customName = GetCustomFwName(false, expectedName);
  // An empty custom name never matches in samePrefix, so clearing it switches that comparison off.
  if (recipe::tool::Number("SetCustomFwName") == 0) customName.clear();

  // The running firmware's name: IDENTIFY words 23-26 behind a bridge, the board's
  // name reply on a tester.
  uint8_t reply[kIdentifyBytes] = {};
  std::string name;
  if (m_Command->IsU2A()) {
    if (!m_Command->Identify(reply)) {
      m_Result.message = "GetIdentify Command Fail";
      return false;
    }
    name = identify::Text(reply, identify::kFwRevision);
  } else {
    if (!m_Command->GetICFWName(reply)) {
      m_Result.message = "GetICFWName Command Fail";
      return false;
    }
    name = identify::AtaText(reply + boardreply::kRunningName, boardreply::kRunningNameLength);
  }
  // Leading blanks are removed because the mode is judged by the first three characters.
  m_Drive.running.name = LeftTrimmed(name);

  // Cleared before the name is judged, so a refused name does not leave the previous drive's mode
  // standing.
  m_Drive.running.bootMode = 0;
  m_Drive.running.burnMode = 0;
  m_Drive.running.romMode = 0;
  if (!m_SupportedController) {
    m_Result.message = "Controller Type NOT supported by AP.";
    return false;
  }
  m_Drive.running.rdtCodeRunning = 0;
  const std::string prefix = Lower(m_Drive.running.name.substr(0, 3));
  auto samePrefix = [&prefix](const std::string& other) {
    // The empty test matters: without it an empty running name would equal an empty custom name
    // and pass as the drive's own code.
    return !other.empty() && prefix == Lower(other.substr(0, 3));
  };
  if (prefix == "sbr") {
    m_Drive.running.bootMode = 1;
  } else if (prefix == "sbb") {
    m_Drive.running.burnMode = 1;
  } else if (prefix == "sbf") {
    m_Drive.running.romMode = 1;
  } else if (prefix == "sbs" || prefix == "rbs" || prefix == "rdt") {
    // Burn-in code counts as running from flash too, so both flags are set; code that wants the
    // normal firmware must test rdtCodeRunning as well.
    m_Drive.running.romMode = 1;
    m_Drive.running.rdtCodeRunning = 1;
  } else if (samePrefix(customName) || samePrefix(expectedName) || mode == kQcMode) {
    // Accepts a name by its first three characters, in any case: expected "ABC123" matches a
    // running "abc9". In QC mode an unrecognised name is accepted as well.
    m_Drive.running.romMode = 1;
  } else {
    m_Result.message = "Got FW-Name not correctly !!! ";
    return false;
  }
  // The caller gets the raw reply for normal firmware only: the IDENTIFY page behind a bridge, the
  // board's name reply on a tester. Otherwise out is not written.
  if (out != nullptr && m_Drive.running.romMode && !m_Drive.running.rdtCodeRunning)
    std::memcpy(out, reply, kIdentifyBytes);

  // The boot code answers IDENTIFY with a "QX00" model; firmware is sent there once.
  for (int round = 0; round < 2; ++round) {
    uint8_t page[kIdentifyBytes] = {};
    if (!m_Command->Identify(page)) {
      m_Result.message = "Issue Identify Command Failed.";
      return false;
    }
    if (BeginsNoCase(identify::TrimmedText(page, identify::kBootModel), "QX00")) return true;
    // Covers a drive whose name already said boot code and one that was forced there in the first
    // round. Either should show the boot model by now, so there is no further try.
    if (m_Drive.running.bootMode) {
      m_Result.message = "Model Name NOT correct on Boot Code !!! ";
      return false;
    }
    if (!ForceToBootCode()) {
      m_Result.message = "Force to Boot Failed.";
      return false;
    }
    // Tells the second round that the jump has been made. The romMode or burnMode flag set above
    // is not cleared here, so test bootMode first.
    m_Drive.running.bootMode = 1;
  }
  return false;
}
