// Tester session open: the first step of every run. It identifies the tester and
// the recipe's board, tests the supply, powers the drive and waits for it, resets
// tester and drive once more, unlocks the vendor commands, checks the current and
// the running code, and for most stations that the drive comes up unlocked.
#include <cctype>
#include <cstring>
#include <string>

#include "device/DriveCommand.h"
#include "device/StationHelpers.h"
#include "device/layouts/BoardReplyLayout.h"
#include "device/layouts/IdentifyLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/rules/TesterVersion.h"
#include "platform/Profile.h"

namespace {

// The tool's version as the session's info line shows it ("V2.05").
constexpr int kToolMajor = 2;
constexpr int kToolMinor = 0x05;

constexpr uint64_t kBusyLimitMs = 90'000;         // busy wait after the first power-on
constexpr uint64_t kDeviceStateLimitMs = 10'000;  // device-state wait after the second
// Pause between card-state reads of the two waits when the drive is still busy or
// the read failed.
constexpr uint32_t kStatePollMs = 300;
constexpr uint8_t kCardBusy = 0xD0;
// Registers a drive shows while it runs its self burn-in code.
constexpr uint8_t kSelfBurnInLbaLow = 0xAB;
constexpr uint8_t kSelfBurnInLbaMid = 0xCD;

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

std::string StationText(int station) {
  switch (station) {
    case kStationRDTResult: return "RDTlog";
    case kStationRDT:
    case kStationReRDT: return "RDTtest";
    case kStationMP:
    case kStationReMP:
    case kStationEraseMP: return "MP";
    case kStationQC: return "QC";
    default: return "";
  }
}

// The file name the info line shows: the part of the recipe's image path behind
// its last '\' (the whole path when it has none), trailing blanks removed.
std::string ImageName(bool supported, const std::string& stationText) {
  if (!supported) return "";
  const bool rdt = ParamInt("RDT", "Do_RDT", 0) == 1 && stationText == "RDTtest";
  std::string path = ParamString("Device Info", rdt ? "ISP_RDTBINCode" : "ISP_MPBINCode", "", 256);
  while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* TesterLine(int kind) {
  switch (kind) {
    case 1: return "     2.5\" 5V Tester";
    case 2: return "     1.8\" 3.3V Tester";
    case 3: return "     SATA V2.5, 5V+3.3V Tester";
    case 4: return "     SATAIII V3.x, 5V+3.3V Tester";
    default: return nullptr;
  }
}

}  // namespace

bool CMPEngine::OpenTesterSession(int kind) {
  const uint64_t sessionStart = NowMs();
  m_StartClock = sessionStart;
  auto fail = [this] {
    WriteFailReport();
    return false;
  };
  // A called step's code with its 'x' made 'A', and the session's own message.
  auto failWith = [this](const char* message) {
    ReplaceErrorStepLetter('A');
    m_ErrorMessage = message;
    WriteFailReport();
    return false;
  };

  // The tester's kind and firmware version (a page that cannot be read fails below).
  CheckTesterVersion(true);
  const std::string testStation = ToolSettingString("TestStation", "", 11);
  const std::string stationText = StationText(m_StationCode);
  const std::string imageName = ImageName(m_SupportedController != 0, stationText);
  const std::string mac = TrimText(plat::GetProfileString("PC Info", "MAC_Address", "", ".\\PC_MAC_Address.txt", 21));
  WriteReport(FormatText("[ Info ] MP AP: V%d.%02x%s(%s), MAC Address: %s, Tester FW: %s, ISP FW: %s, Station:%s",
                         kToolMajor, kToolMinor, "", "Normal", mac.c_str(), m_TesterFwVersion.c_str(),
                         imageName.c_str(), stationText.c_str()),
              true);

  // The tester and the recipe's board.
  std::memset(m_PageBuffer, 0, testerpage::kBytes);
  if (!m_Command->ReadUSBPage(m_PageBuffer, testerpage::kBytes)) {
    SetError("T_A13", "issue ReadUSBPage command failed.");
    return fail();
  }
  m_TesterOutputVoltage = 0;
  m_TesterType = TesterPage::Decode(m_PageBuffer).testerType;
  if (const char* line = TesterLine(m_TesterType)) WriteReport(line, true);

  const std::string ssdSize = ParamString("Device Info", "SSD Size", "", 21);
  const bool bga = StartsWithNoCase(ssdSize, "BGA_NAND_uSSD");
  const bool newTester = m_TesterType == 3 || m_TesterType == 4;
  if (bga && !newTester) {
    SetError("P_x15", "Use Wrong SATA Tester (Must after v2.51) !!!");
    return fail();
  }
  m_BoardPowerPath = 0;
  if (bga) {
    if (!StartsWithNoCase(ParamString("Options", "DDRSize", "", 21), "none")) {
      m_BoardPowerPath = 1;
      WriteReport("BGA NAND_with_DDR", true);
    } else {
      WriteReport("BGA NAND_No_DDR", true);
    }
  }

  // The supply, tested twice before the slot fails.
  if (ParamInt("Options", "Skip_PowerGround_Short", 0) == 0) {
    if (!CheckPowerGroundShort()) {
      Pause(5000);
      if (!CheckPowerGroundShort()) return FailAsStep('A');
    }
    WriteReport("Power Ground Short check OK.", false);
    Pause(300);
  }

  // First power-on.
  const bool devSlp = m_DevSlpControl != 0;
  if (!PowerOffOn(1, false, 0, devSlp)) {
    uint8_t state = 0;
    uint32_t word = 0;
    if (m_ErrorCode == "I_x24" && GetCardState(state, word, true) && state == 0x00) {
      // A card that does not answer: is there a device in the socket at all?
      switch (WaitCardDetect(10)) {
        case 4:
          SetError("P_A01", FormatText("Power Off fail , Card State Is 0x%02x(Not detected Device)", state));
          break;
        case 5: SetError("T_A07", "Detect_Device Command-Polling Status Timeout"); break;
        case 0: break;  // the detect step's own code and message
        default:
          m_ErrorMessage = FormatText("Power On fail , Card State Is 0x%02x(Have detected Device)", state);
          break;
      }
    }
    return FailAsStep('A');
  }
  if (!WaitPowerOnBusyEnds()) return fail();

  switch (WaitCardDetect(10)) {
    case 1: WriteReport("Detect SSD Device insert on Tester OK.", false); break;
    case 4:
      SetError("P_A01", "Detect_Device Command-Non Device Inserted In Tester(IO pin NOT pull low)");
      return fail();
    case 5: SetError("T_A07", "Detect_Device Command-Polling Status Timeout"); return fail();
    default: return FailAsStep('A');
  }

  // The output voltage of the newer testers, now that the card is powered.
  if (newTester) {
    std::memset(m_PageBuffer, 0, testerpage::kBytes);
    if (!m_Command->ReadUSBPage(m_PageBuffer, testerpage::kBytes)) {
      SetError("T_A13", "issue ReadUSBPage command failed.");
      return fail();
    }
    m_TesterOutputVoltage = TesterPage::Decode(m_PageBuffer).outputVoltage;
    switch (m_TesterOutputVoltage) {
      case 0: WriteReport("Tester output voltage: Old F/W", true); break;
      case 1: WriteReport("Tester output voltage: 5V", true); break;
      case 2: WriteReport("Tester output voltage: 3.3V", true); break;
      case 3: SetError("P_A01", "Tester output voltage: Don't detect card"); return fail();
      default: break;
    }
    if (StartsWithNoCase(ssdSize, "mSATA") && m_TesterOutputVoltage == 1) {
      SetError("P_x16", "New SATA Tester can't use old mSATA translate Board !!!");
      return fail();
    }
  }

  // Tester and drive once more from the start.
  PowerOffOn(0, false, 0, devSlp);
  PowerResetTester(false, devSlp);
  Pause(300);
  if (!PowerOffOn(1, false, 0, devSlp)) return FailAsStep('A');
  Pause(1000);
  WriteReport("Power Reset Tester & Device OK.", false);

  // What the newer tester firmware reports of its USB and SATA side.
  m_TesterFwVersion = TrimText(m_TesterFwVersion);
  m_TesterInfoValid = 0;
  if (TesterFwReportsPageInfo(m_TesterFwVersion)) {
    const TesterPage page = TesterPage::Decode(m_PageBuffer);
    m_TesterInfoValid = 1;
    m_UsbGeneration = page.usbGeneration;
    m_SataGeneration = page.sataGeneration;
    m_SataPowerOn = page.sataPowerOn;
    WriteReport(
        FormatText("     USB Gen_%d, SATA Gen_%d, SATA Power_On: %d", m_UsbGeneration, m_SataGeneration, m_SataPowerOn),
        true);
    if (m_SataPowerOn == 0) {
      SetError("T_pxx", "Tester don't turn SATA Power On !!!");
      return fail();
    }
  }

  if (!WaitDeviceStateReady()) return fail();
  WriteReport("Check Device State OK.", false);
  if (!m_TesterInfoValid) {
    bool keyed = false;
    for (int i = 0; i < 10 && !keyed; ++i) {
      keyed = SetAPKeyWithRetry(1, 300);
      if (!keyed) Pause(200);
    }
    if (!keyed) return failWith("Enable AP-Key Failed after Check Device State OK.");
  }

  // Current and running code.
  m_RdtStationForCurrent =
      kind == 4 || StartsWithNoCase(TrimText(testStation), "RDT") || StartsWithNoCase(TrimText(testStation), "ReRDT")
          ? 1
          : 0;
  const bool currentOk = CheckNormalModeCurrent(0);
  m_RdtStationForCurrent = 0;
  if (!currentOk) return FailAsStep('A');

  if (!ChkRC(3, false, false, "")) {
    if (!m_Command->IsU2A()) ResetTesterAndCard(false, 1, devSlp);
    if (!ChkRC(3, false, false, "")) return FailAsStep('A');
  }

  if (kind == 4) {
    if (!ReadIdentifyInfo(0, true)) return FailAsStep('A');
    if (!StoreSlotSerialNumber(m_SerialNumber))
      WriteReport(FormatText("Slot %d has no entry in the slot serial-number table.", m_SlotNo), true);
  }
  m_LaterSpecCounter = 0;

  // The drive must come up unlocked.
  if (m_StationCode != kStationEraseAll) {
    if (!SetAPKeyWithRetry(0, 300)) return failWith("issue AP-Key Failed!");
    if (m_TesterInfoValid && !SetAPKeyWithRetry(1, 300)) return FailAsStep('A');
    uint8_t page[identify::kBytes] = {};
    if (!m_Command->Identify(page)) {
      SetError("I_A06", "After Power On, Issue Identify command fail!!!");
      return fail();
    }
    const uint16_t security = identify::Word(page, identify::kWordSecurity) & 0xFF;
    if (security & identify::kSecurityFrozen) {
      SetError("P_A12", "After Power On, Security Frozen again!!!");
      return fail();
    }
    if (security & identify::kSecurityLocked) {
      SetError("P_A13", "After Power On, Security Lock !!!");
      return fail();
    }
    if (security & identify::kSecurityCountExpired) {
      SetError("P_A14", "After Power On, Security Password count expired !!!");
      return fail();
    }
  }

  // The ready waits keep their own start in m_StartClock: the session is timed
  // from its own.
  m_StartClock = sessionStart;
  m_NowClock = NowMs();
  m_ElapsedSec = static_cast<double>(m_NowClock - m_StartClock) / 1000.0;
  WriteReport(FormatText("Check IO State OK- Total take %.3f sec.", m_ElapsedSec), false);
  return true;
}

bool CMPEngine::WaitPowerOnBusyEnds() {
  const uint64_t t0 = NowMs();
  uint8_t state = 0;
  for (;;) {
    uint32_t word = 0;
    if (GetCardState(state, word, true)) {
      const CardRegisters& r = m_CardDetectReply.registers;
      WriteReport(FormatText("*** SN=%x, CL=%x, Status= %x", r.lbaLow, r.lbaMid, state), true);
      if (state != kCardBusy) return true;
      if (r.lbaLow == kSelfBurnInLbaLow && r.lbaMid == kSelfBurnInLbaMid) {
        SetError("M_A31", "Device run on Self Burnin Code");
        return false;
      }
    }
    // A failed read counts against the limit like a busy one.
    if (NowMs() - t0 > kBusyLimitMs || StopRequested()) {
      SetError("I_A46", FormatText("Card State Is 0xD0(Busy State) Timeout > 90, Status=0x%02x", state));
      return false;
    }
    Pause(kStatePollMs);
  }
}

bool CMPEngine::WaitDeviceStateReady() {
  const uint64_t t0 = NowMs();
  for (;;) {
    uint8_t state = 0;
    uint32_t word = 0;
    if (!GetCardState(state, word, true)) {
      ReplaceErrorStepLetter('A');
      return false;
    }
    if (state == kCardDone) {
      if (!m_TesterInfoValid && !SetAPKeyWithRetry(1, 300) && !SetAPKeyWithRetry(1, 300)) {
        ReplaceErrorStepLetter('A');
        return false;
      }
      return true;
    }
    if (state == kCardFailed) {
      if (!SetAPKeyWithRetry(1, 300) && !SetAPKeyWithRetry(1, 300)) {
        ReplaceErrorStepLetter('A');
        m_ErrorMessage = "Enable AP-Key Fail on Device State 0x51";
        return false;
      }
    } else if (state != kCardBusy) {
      // No answer or a state of its own: tester and card are reset and keyed again.
      if (!ResetTesterAndCard(false, 1, m_DevSlpControl != 0)) {
        ReplaceErrorStepLetter('A');
        return false;
      }
      if (!SetAPKeyWithRetry(1, 300)) {
        ReplaceErrorStepLetter('A');
        m_ErrorMessage = "Enable AP-Key Fail after Unknown Device State";
        return false;
      }
    }
    // Every pass that did not end the wait counts against the limit, the resets too.
    if (NowMs() - t0 > kDeviceStateLimitMs || StopRequested()) {
      SetError("I_A46", FormatText("Card State Is 0xD0(Busy State) Timeout > 5, Status=0x%02x", state));
      return false;
    }
    if (state == kCardBusy) Pause(kStatePollMs);
  }
}
