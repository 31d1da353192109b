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
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/formats/SystemInfoDecode.h"
#include "engine/rules/CapacityRules.h"
#include "engine/rules/FlashIdMask.h"
#include "engine/rules/FlashIdRules.h"
#include "engine/rules/SafeFileName.h"

namespace {

constexpr char kLetter = 'D';
constexpr int kQcMode = 4;
constexpr int kUnsetDdrSize = 5;
constexpr size_t kRecordBytes = 64;
constexpr size_t kRecordInInfoBlock = 401;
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

uint8_t MakerCode(const std::string& text) {
  for (const MakerRow& r : kMakers) {
    if (text == r.text) return r.code;
  }
  return 0;
}

constexpr FlashType kRecipeTypes[] = {FlashType::SLC,     FlashType::SLC_2K,  FlashType::SLC_4K, FlashType::SLC_8K,
                                      FlashType::SLC_16K, FlashType::MLC,     FlashType::MLC_2K, FlashType::MLC_4K,
                                      FlashType::MLC_8K,  FlashType::MLC_16K, FlashType::TLC_8K, FlashType::TLC_16K};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool BeginsNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  return text.size() >= n && Lower(text.substr(0, n)) == Lower(prefix);
}

}  // namespace

bool CMPEngine::CheckFlashConfig(int mode, bool readInfoBlock, uint8_t* rdtRecord) {
  m_StartClock = NowMs();
  const bool dynamicCe = ParamInt("Options", "AutoCapacity_DynamicCE_En", 0) != 0;

  const std::string controller = ParamString("Device Info", "ControllerType", "", 41);
  if (!m_SupportedController)
    return FailStep("S_D02", FormatText("param.ini ControllerType Setting Is un-defined: %s", controller.c_str()),
                    true);
  if (!BeginsNoCase(controller, "QX7310")) {
    return FailStep(
        "S_D02", FormatText("param.ini ControllerType Setting Is Incorrect, Not %s : %s", "QX7310", controller.c_str()),
        true);
  }

  if (!GetCardInfomation(false, false, true, false)) return FailAsStep(kLetter);
  if (m_SystemInfo.flashUnsupported) return FailStep("M_D14", "Flash NOT Support by controller firmware !!!", true);
  if (mode == kQcMode) {
    const int dash = ParamInt("Options", "DashVersion", 0);
    if (dash != 0 && dash != m_SystemInfo.dashVersion) {
      return FailStep(
          "M_D20", FormatText("Use wrong F/W Bin, dash version mis-matched(%d-%d) !!!", dash, m_SystemInfo.dashVersion),
          true);
    }
  }

  if (readInfoBlock) {
    if (!SetAPKeyWithRetry(1, 300)) return FailAsStep(kLetter);
    if (!m_Command->DirectReadInfoBlock(m_Buffer512A, 0))
      return FailStep("I_D45", "Issue DirectReadInfoBlock Command Failed!!!", true);
    if (mode == kQcMode) {
      const uint8_t burnIn = ParamInt("Options", "DoBurnInTest", 0) == 1 ? 1 : 0;
      if (!CheckGoodCardMark(1, 0, burnIn, 0)) {
        FailAsStep(kLetter);
        SaveGoodMarkSystemInfo();
        return false;
      }
    }
    if (!ChkRC(2, true, false, "", nullptr)) return FailAsStep(kLetter);
  }

  // Flash number.
  const int recipeCount = ParamInt("Flash Info", "Flh_Number", 0);
  if (!dynamicCe && recipeCount != m_CeCount) {
    const std::string text =
        m_CeCount < recipeCount
            ? FormatText("Flash Number(%d) < param.ini setting(%d) have CE open or put number is uncorrectly!",
                         m_CeCount, recipeCount)
            : FormatText("Flash Number(%d) > param.ini setting(%d),check ini file setting & sample data.", m_CeCount,
                         recipeCount);
    FailStep("M_D09", text, true);
    PrintScanAllFlashIDTable();
    return false;
  }

  // Flash type.
  const std::string recipeType = ParamString("Flash Info", "Flh_Type");
  bool known = false;
  for (FlashType t : kRecipeTypes) {
    if (recipeType != FlashTypeName(t)) continue;
    known = true;
    if (m_SystemInfo.type != t) {
      return FailStep("M_D10",
                      FormatText("Device Flash Type Is No Match %s Setting (%s)",
                                 t == FlashType::MLC ? "Param.ini" : "param.ini", FlashTypeName(t)),
                      true);
    }
  }
  if (!known) {
    return FailStep(
        "S_D03", "param.ini Flash Type Setting Is Incorrect, Not Belong To SLC,SLC_2K,SLC_4K,MLC,MLC_2K,MLC_4K", true);
  }

  // Flash maker.
  const uint8_t maker = MakerCode(ParamString("Flash Info", "Flh_MakeCode"));
  if (maker != m_FlashMakerCode) {
    return FailStep("M_D12",
                    FormatText("Flash MakeCode Is Not Match param.ini Setting(0x%02x-0x%02x)", m_FlashMakerCode, maker),
                    true);
  }

  // Flash ID, overall and per CE: either masked half equal passes.
  const std::string recipeId = Lower(TrimText(ParamString("Flash Info", "Flh_ID", "", 41)));
  const std::string deviceId = Lower(FlashIdText(m_FlashId));
  const std::string mask = GetFlashIdMaskText();
  const FlashIdHalves overall = CompareFlashIdHalves(recipeId, deviceId, mask, false);
  if (!overall.first && !overall.second) {
    return FailStep(
        "M_D06",
        FormatText("Flash ID String Is Not Match param.ini Setting(%s-%s)", deviceId.c_str(), recipeId.c_str()), true);
  }
  std::string failedList;
  for (int i = 0; i < 64; ++i) {
    const std::string& ce = m_StringBlock[static_cast<size_t>(i)];
    const std::string head = ce.substr(0, 11);
    if (BeginsNoCase(head, "00 00 00 00") || BeginsNoCase(head, "FF FF FF FF") || BeginsNoCase(head, "20 20 20 20"))
      continue;
    const FlashIdHalves h = CompareFlashIdHalves(recipeId, ce, mask, false);
    if (h.first || h.second) continue;
    SetError("M_D06", FormatText("CE No-%d: Flash ID String Is Not Match param.ini Setting(%s)", i, ce.c_str()));
    if (failedList.empty()) {
      failedList = "[" + GetFlashIndexOfCe(i, false);
    } else {
      const std::string label = GetFlashIndexOfCe(i, true);
      if (failedList.find(label) == std::string::npos) failedList += "," + label;
    }
  }
  if (!failedList.empty()) return FailStep("M_D06", m_ErrorMessage + failedList + "]", true);

  // Physical capacity.
  if (dynamicCe) {
    m_SystemInfo.physicalSizeMB = static_cast<uint32_t>(m_CeCount * ParamInt("Flash Info", "Flh_SingleCE_Capacity", 0));
  } else {
    if (!m_SystemInfo.exactSize)
      m_SystemInfo.physicalSizeMB = static_cast<uint32_t>(capacity::SnapPhysicalSizeMB(m_SystemInfo.physicalSizeMB));
    const long long recipe = std::atoll(ParamString("Flash Info", "Flh_Capacity", "", 41).c_str());
    if (recipe != static_cast<long long>(m_SystemInfo.physicalSizeMB)) {
      return FailStep("M_D11",
                      FormatText("Device Physical Capacity Is Not Match param.ini Setting(%u-%lld)",
                                 m_SystemInfo.physicalSizeMB, recipe),
                      true);
    }
  }

  // DRAM: 5, the reader's default, stands for "not set".
  if (TrimText(ParamString("Options", "DDRSize")).empty() ||
      ParamInt("Options", "DDRSize", kUnsetDdrSize) == kUnsetDdrSize)
    return FailStep("D_D01", "Don't set DDRSize parameter on param.ini.", true);
  const int ddr = ParamInt("Options", "DDRSize", kUnsetDdrSize);
  if (ddr != m_SystemInfo.dramSizeMB)
    return FailStep("D_D01", FormatText("Wrong DDR Size.(Ini:%d-Get:%d)", ddr, m_SystemInfo.dramSizeMB), true);

  // SATA speed.
  if (ParamInt("Options", "SkipCheckSATASpeed", 0) == 0 &&
      (ParamInt("Options", "ForceSATA2", 0) == 0 || mode == kQcMode)) {
    const int speed = ParamInt("Device Info", "SATASpeed", 0);
    if (speed != m_DeviceSataSpeed) {
      return FailStep("M_D02", FormatText("SATA Speed is un-corrected!!! ini:%d, Device:%d", speed, m_DeviceSataSpeed),
                      true);
    }
  }

  // The drive's info block and the burn-in record in it.
  if (!m_bRdtCodeRunning) {
    if (m_ROMMode) {
      if (!SetAPKeyWithRetry(1, 300)) return FailAsStep(kLetter);
      if (!m_Command->DirectReadInfoBlock(m_Buffer512A, 0))
        return FailStep("I_D45", "Issue DirectReadInfoBlock Command Failed!!!", true);
    } else {
      std::memset(m_Buffer512A, 0, sizeof m_Buffer512A);
    }
    if (rdtRecord != nullptr) {
      WriteReport("Copy Temperature log 64 bytes", true);
      std::memcpy(rdtRecord, m_Buffer512A + kRecordInInfoBlock, kRecordBytes);
      if (std::memcmp(rdtRecord, "QXRT", 4) != 0) {
        WriteReport("Read RDT Info from BBT", true);
        std::memset(rdtRecord, 0, kRecordBytes);
        if (!ReadRDTInfo(rdtRecord)) {
          WriteReport("Reset Temperature log 64 bytes", true);
          std::memset(rdtRecord, 0, kRecordBytes);
        }
      }
      if (std::memcmp(rdtRecord, "QXRT", 4) == 0) {
        m_CeMap = byteorder::GetLe16(rdtRecord + kRecordCeMap);
        if (m_CeMap != 0) m_CeCount = std::popcount(m_CeMap);
        m_ErrorMessage = FormatText("Get CE Map=%x", m_CeMap);
        WriteReport(m_ErrorMessage, true);
      }
    }
  }

  m_ElapsedSec = static_cast<double>(NowMs() - m_StartClock) / 1000.0;
  WriteReport(FormatText("Verify param.ini with Device Info OK- Total take %2.3f sec.", m_ElapsedSec), false);
  return true;
}

void CMPEngine::SaveGoodMarkSystemInfo() {
  // Best effort: what the drive reports goes beside the failure; nothing of it
  // replaces the recorded code and message.
  if (!PageAreasReady()) return;
  const std::string code = m_ErrorCode;
  const std::string message = m_ErrorMessage;
  uint8_t* area = m_PageArea[1];
  std::memset(area, 0, 1024);
  if (m_Command->AP_Key(true) == 1 && m_Command->GetSystemInfo(area, 1)) {
    SaveBufferToFile(".\\RecordSystemInfoBlock_" + SafeFileNamePart(m_SerialNumber) + ".Bin", area, 512);
  }
  m_ErrorCode = code;
  m_ErrorMessage = message;
}

bool CMPEngine::ReadAllFlashUniqueID() {
  if (!SetAPKeyWithRetry(1, 300)) return false;
  std::memset(m_PageBuffer, 0, sizeof m_PageBuffer);
  if (!m_Command->ScanAllFlashID(m_PageBuffer)) return false;
  std::memcpy(m_ScanAllFlashIdTable, m_PageBuffer, sizeof m_ScanAllFlashIdTable);
  bool all = true;
  for (int i = 0; i < 64; ++i) {
    const uint8_t* entry = m_ScanAllFlashIdTable + i * 8;
    if (entry[0] == 0 || entry[1] == 0 || entry[2] == 0 || entry[3] == 0 || entry[4] == 0) continue;
    if (!ReadUniqueID(static_cast<uint8_t>(i), 0)) all = false;
  }
  return all;
}

bool CMPEngine::CheckFwNameOnBootCode(int mode, bool /*ignored*/, int /*ignored*/, const std::string& expectedName,
                                      uint8_t* out) {
  std::string customName = GetCustomFwName(false, expectedName);
  if (ToolSettingInt("SetCustomFwName", 1) == 0) customName.clear();

  // The running firmware's name: IDENTIFY words 23-26 behind a bridge, the board's
  // name reply on a tester.
  uint8_t reply[kIdentifyBytes] = {};
  std::string name;
  if (m_Command->IsU2A()) {
    if (!m_Command->Identify(reply)) {
      m_ErrorMessage = "GetIdentify Command Fail";
      return false;
    }
    name = identify::Text(reply, identify::kFwRevision);
  } else {
    if (!m_Command->GetICFWName(reply)) {
      m_ErrorMessage = "GetICFWName Command Fail";
      return false;
    }
    name = identify::AtaText(reply + boardreply::kRunningName, boardreply::kRunningNameLength);
  }
  m_RunningFwName = LeftTrimmed(name);

  m_BootMode = 0;
  m_BurnMode = 0;
  m_ROMMode = 0;
  if (!m_SupportedController) {
    m_ErrorMessage = "Controller Type NOT supported by AP.";
    return false;
  }
  m_bRdtCodeRunning = 0;
  const std::string prefix = Lower(m_RunningFwName.substr(0, 3));
  auto samePrefix = [&prefix](const std::string& other) {
    return !other.empty() && prefix == Lower(other.substr(0, 3));
  };
  if (prefix == "sbr") {
    m_BootMode = 1;
  } else if (prefix == "sbb") {
    m_BurnMode = 1;
  } else if (prefix == "sbf") {
    m_ROMMode = 1;
  } else if (prefix == "sbs" || prefix == "rbs" || prefix == "rdt") {
    m_ROMMode = 1;
    m_bRdtCodeRunning = 1;
  } else if (samePrefix(customName) || samePrefix(expectedName) || mode == kQcMode) {
    m_ROMMode = 1;
  } else {
    m_ErrorMessage = "Got FW-Name not correctly !!! ";
    return false;
  }
  if (out != nullptr && m_ROMMode && !m_bRdtCodeRunning) std::memcpy(out, reply, kIdentifyBytes);

  // The boot code answers IDENTIFY with a "QX00" model; firmware is sent there once.
  for (int round = 0; round < 2; ++round) {
    uint8_t page[kIdentifyBytes] = {};
    if (!m_Command->Identify(page)) {
      m_ErrorMessage = "Issue Identify Command Failed.";
      return false;
    }
    if (BeginsNoCase(TrimText(identify::Text(page, identify::kBootModel)), "QX00")) return true;
    if (m_BootMode) {
      m_ErrorMessage = "Model Name NOT correct on Boot Code !!! ";
      return false;
    }
    if (!ForceToBootCode()) {
      m_ErrorMessage = "Force to Boot Failed.";
      return false;
    }
    m_BootMode = 1;
  }
  return false;
}
