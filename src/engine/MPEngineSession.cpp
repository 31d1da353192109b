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
#include "engine/EngineFacts.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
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

const char* TesterLine(int kind) {
  switch (kind) {
    case 1: return "     2.5\" 5V Tester";
    case 2: return "     1.8\" 3.3V Tester";
    case 3: return "     SATA V2.5, 5V+3.3V Tester";
    case 4: return "     SATAIII V3.x, 5V+3.3V Tester";
    default: return nullptr;
  }
}

// The recipe of the session open, read before the tester is touched.
struct SessionRecipe {
  std::string testStation;  // the TestStation text of the run, trimmed
  std::string imageName;    // the file name of the station's firmware image, for the info line
  std::string ssdSize;      // [Device Info] SSD Size
  bool bga = false;         // the size names a BGA drive ("BGA_NAND_uSSD...")
  bool mSata = false;       // ... an mSATA drive
  bool withDram = false;    // [Options] DDRSize does not begin with "none"
  bool checkSupply = true;  // [Options] Skip_PowerGround_Short == 0
};

// The file name the info line shows: the part of the recipe's image path behind
// its last '\' (the whole path when it has none), trailing blanks removed.
std::string ImageName(const std::string& stationText) {
  const bool rdt = recipe::Number("RDT", "Do_RDT") == 1 && stationText == "RDTtest";
  std::string path =
      rdt ? recipe::Text("Device Info", "ISP_RDTBINCode", 256) : recipe::Text("Device Info", "ISP_MPBINCode", 256);
  while (!path.empty() && std::isspace(static_cast<unsigned char>(path.back()))) path.pop_back();
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

SessionRecipe ReadSessionRecipe(const CMPEngine& e, const std::string& stationText) {
  SessionRecipe r;
  r.testStation = TrimText(e.Slot().stationText);
  const bool supportedController = e.m_SupportedController != 0;
  if (supportedController) r.imageName = ImageName(stationText);
  r.ssdSize = recipe::Text("Device Info", "SSD Size", 21);
  r.bga = StartsWithNoCase(r.ssdSize, "BGA_NAND_uSSD");
  r.mSata = StartsWithNoCase(r.ssdSize, "mSATA");
  r.withDram = !StartsWithNoCase(recipe::Text("Options", "DDRSize", 21), "none");
  r.checkSupply = recipe::Number("Options", "Skip_PowerGround_Short") == 0;
  return r;
}

// The session's steps, in order. Each returns false with the code set and the fail
// report written.

bool Fail(CMPEngine& e) {
  e.WriteFailReport();
  return false;
}

// A called step's code with its 'x' made 'A', and the session's own message.
bool FailWith(CMPEngine& e, const char* message) {
  e.ReplaceErrorStepLetter('A');
  EngineFacts::Result(e).message = message;
  return Fail(e);
}

bool ReadTesterPage(CMPEngine& e) {
  std::memset(e.m_PageBuffer, 0, testerpage::kBytes);
  if (e.m_Command->ReadUSBPage(e.m_PageBuffer, testerpage::kBytes)) return true;
  e.SetError("T_A13", "issue ReadUSBPage command failed.");
  return Fail(e);
}

bool WriteInfoLine(CMPEngine& e, const SessionRecipe& recipe, const std::string& stationText) {
  const std::string mac = TrimText(plat::GetProfileString("PC Info", "MAC_Address", "", ".\\PC_MAC_Address.txt", 21));
  e.WriteReport(FormatText("[ Info ] MP AP: V%d.%02x%s(%s), MAC Address: %s, Tester FW: %s, ISP FW: %s, Station:%s",
                           kToolMajor, kToolMinor, "", "Normal", mac.c_str(), e.Slot().board.fwVersion.c_str(),
                           recipe.imageName.c_str(), stationText.c_str()),
                true);
  return true;
}

bool IsNewTester(const CMPEngine& e) { return e.Slot().board.type == 3 || e.Slot().board.type == 4; }

// The tester's kind, and the recipe's board on it.
bool IdentifyTesterAndBoard(CMPEngine& e, const SessionRecipe& recipe) {
  if (!ReadTesterPage(e)) return false;
  EngineFacts::Slot(e).board.outputVoltage = 0;
  EngineFacts::Slot(e).board.type = TesterPage::Decode(e.m_PageBuffer).testerType;
  if (const char* line = TesterLine(e.Slot().board.type)) e.WriteReport(line, true);
  if (recipe.bga && !IsNewTester(e)) {
    e.SetError("P_x15", "Use Wrong SATA Tester (Must after v2.51) !!!");
    return Fail(e);
  }
  e.m_BoardPowerPath = 0;
  if (recipe.bga) {
    if (recipe.withDram) {
      e.m_BoardPowerPath = 1;
      e.WriteReport("BGA NAND_with_DDR", true);
    } else {
      e.WriteReport("BGA NAND_No_DDR", true);
    }
  }
  return true;
}

// The supply, tested twice before the slot fails.
bool CheckSupply(CMPEngine& e, const SessionRecipe& recipe) {
  if (!recipe.checkSupply) return true;
  if (!e.CheckPowerGroundShort()) {
    e.Pause(5000);
    if (!e.CheckPowerGroundShort()) return e.FailAsStep('A');
  }
  e.WriteReport("Power Ground Short check OK.", false);
  e.Pause(300);
  return true;
}

// A first power-on that failed: a card that does not answer is asked whether a
// device sits in the socket at all.
bool FailFirstPowerOn(CMPEngine& e) {
  uint8_t state = 0;
  uint32_t word = 0;
  if (e.Result().code == "I_x24" && e.GetCardState(state, word, true) && state == 0x00) {
    switch (e.WaitCardDetect(10)) {
      case 4:
        e.SetError("P_A01", FormatText("Power Off fail , Card State Is 0x%02x(Not detected Device)", state));
        break;
      case 5: e.SetError("T_A07", "Detect_Device Command-Polling Status Timeout"); break;
      case 0: break;  // the detect step's own code and message
      default:
        EngineFacts::Result(e).message =
            FormatText("Power On fail , Card State Is 0x%02x(Have detected Device)", state);
        break;
    }
  }
  return e.FailAsStep('A');
}

// First power-on, the busy wait and the device detect.
bool FirstPowerOn(CMPEngine& e) {
  if (!e.PowerOffOn(1, false, 0, e.m_DevSlpControl != 0)) return FailFirstPowerOn(e);
  if (!e.WaitPowerOnBusyEnds()) return Fail(e);
  switch (e.WaitCardDetect(10)) {
    case 1: e.WriteReport("Detect SSD Device insert on Tester OK.", false); return true;
    case 4:
      e.SetError("P_A01", "Detect_Device Command-Non Device Inserted In Tester(IO pin NOT pull low)");
      return Fail(e);
    case 5: e.SetError("T_A07", "Detect_Device Command-Polling Status Timeout"); return Fail(e);
    default: return e.FailAsStep('A');
  }
}

// The output voltage of the newer testers, now that the card is powered.
bool CheckOutputVoltage(CMPEngine& e, const SessionRecipe& recipe) {
  if (!IsNewTester(e)) return true;
  if (!ReadTesterPage(e)) return false;
  EngineFacts::Slot(e).board.outputVoltage = TesterPage::Decode(e.m_PageBuffer).outputVoltage;
  switch (e.Slot().board.outputVoltage) {
    case 0: e.WriteReport("Tester output voltage: Old F/W", true); break;
    case 1: e.WriteReport("Tester output voltage: 5V", true); break;
    case 2: e.WriteReport("Tester output voltage: 3.3V", true); break;
    case 3: e.SetError("P_A01", "Tester output voltage: Don't detect card"); return Fail(e);
    default: break;
  }
  if (recipe.mSata && e.Slot().board.outputVoltage == 1) {
    e.SetError("P_x16", "New SATA Tester can't use old mSATA translate Board !!!");
    return Fail(e);
  }
  return true;
}

// Tester and drive once more from the start.
bool PowerCycleAgain(CMPEngine& e) {
  const bool devSlp = e.m_DevSlpControl != 0;
  e.PowerOffOn(0, false, 0, devSlp);
  e.PowerResetTester(false, devSlp);
  e.Pause(300);
  if (!e.PowerOffOn(1, false, 0, devSlp)) return e.FailAsStep('A');
  e.Pause(1000);
  e.WriteReport("Power Reset Tester & Device OK.", false);
  return true;
}

// What the newer tester firmware reports of its USB and SATA side.
bool CheckTesterSataSide(CMPEngine& e) {
  EngineFacts::Slot(e).board.fwVersion = TrimText(e.Slot().board.fwVersion);
  EngineFacts::Slot(e).board.infoValid = 0;
  if (!TesterFwReportsPageInfo(e.Slot().board.fwVersion)) return true;
  const TesterPage page = TesterPage::Decode(e.m_PageBuffer);
  EngineFacts::Slot(e).board.infoValid = 1;
  EngineFacts::Slot(e).board.usbGeneration = page.usbGeneration;
  EngineFacts::Slot(e).board.sataGeneration = page.sataGeneration;
  EngineFacts::Slot(e).board.sataPowerOn = page.sataPowerOn;
  e.WriteReport(FormatText("     USB Gen_%d, SATA Gen_%d, SATA Power_On: %d", e.Slot().board.usbGeneration,
                           e.Slot().board.sataGeneration, e.Slot().board.sataPowerOn),
                true);
  if (e.Slot().board.sataPowerOn != 0) return true;
  e.SetError("T_pxx", "Tester don't turn SATA Power On !!!");
  return Fail(e);
}

// The device state, and the access key where the tester's firmware does not
// report its SATA side.
bool WaitDeviceReady(CMPEngine& e) {
  if (!e.WaitDeviceStateReady()) return Fail(e);
  e.WriteReport("Check Device State OK.", false);
  if (e.Slot().board.infoValid) return true;
  bool keyed = false;
  for (int i = 0; i < 10 && !keyed; ++i) {
    keyed = e.SetAPKeyWithRetry(1, 300);
    if (!keyed) e.Pause(200);
  }
  return keyed || FailWith(e, "Enable AP-Key Failed after Check Device State OK.");
}

// The normal-mode current (burn-in stations by their own limit) and the running
// code; the burn-in kind (4) keeps the drive's serial number for the slot.
bool CheckCurrentAndCode(CMPEngine& e, const SessionRecipe& recipe, int kind) {
  e.m_RdtStationForCurrent =
      kind == 4 || StartsWithNoCase(recipe.testStation, "RDT") || StartsWithNoCase(recipe.testStation, "ReRDT") ? 1 : 0;
  const bool currentOk = e.CheckNormalModeCurrent(0);
  e.m_RdtStationForCurrent = 0;
  if (!currentOk) return e.FailAsStep('A');

  if (!e.ChkRC(3, false, false, "")) {
    if (!e.m_Command->IsU2A()) e.ResetTesterAndCard(false, 1, e.m_DevSlpControl != 0);
    if (!e.ChkRC(3, false, false, "")) return e.FailAsStep('A');
  }
  if (kind == 4) {
    if (!e.ReadIdentifyInfo(0, true)) return e.FailAsStep('A');
    if (!e.StoreSlotSerialNumber(e.Drive().serialNumber))
      e.WriteReport(FormatText("Slot %d has no entry in the slot serial-number table.", e.Slot().slotNo), true);
  }
  return true;
}

// The drive must come up unlocked (every station but EraseAll).
bool CheckDriveUnlocked(CMPEngine& e) {
  if (e.Slot().stationCode == kStationEraseAll) return true;
  if (!e.SetAPKeyWithRetry(0, 300)) return FailWith(e, "issue AP-Key Failed!");
  if (e.Slot().board.infoValid && !e.SetAPKeyWithRetry(1, 300)) return e.FailAsStep('A');
  uint8_t page[identify::kBytes] = {};
  if (!e.m_Command->Identify(page)) {
    e.SetError("I_A06", "After Power On, Issue Identify command fail!!!");
    return Fail(e);
  }
  e.NoteReportedSerial(page);
  const uint16_t security = identify::Word(page, identify::kWordSecurity) & 0xFF;
  if (security & identify::kSecurityFrozen) {
    e.SetError("P_A12", "After Power On, Security Frozen again!!!");
    return Fail(e);
  }
  if (security & identify::kSecurityLocked) {
    e.SetError("P_A13", "After Power On, Security Lock !!!");
    return Fail(e);
  }
  if (security & identify::kSecurityCountExpired) {
    e.SetError("P_A14", "After Power On, Security Password count expired !!!");
    return Fail(e);
  }
  return true;
}

}  // namespace

bool CMPEngine::OpenTesterSession(int kind) {
  const uint64_t sessionStart = NowMs();
  m_StartClock = sessionStart;
  const std::string stationText = StationText(m_Slot.stationCode);
  const SessionRecipe recipe = ReadSessionRecipe(*this, stationText);

  // The tester's kind and firmware version (a page that cannot be read fails below).
  CheckTesterVersion(true);
  WriteInfoLine(*this, recipe, stationText);
  if (!IdentifyTesterAndBoard(*this, recipe) || !CheckSupply(*this, recipe) || !FirstPowerOn(*this) ||
      !CheckOutputVoltage(*this, recipe) || !PowerCycleAgain(*this) || !CheckTesterSataSide(*this) ||
      !WaitDeviceReady(*this) || !CheckCurrentAndCode(*this, recipe, kind))
    return false;
  m_LaterSpecCounter = 0;
  if (!CheckDriveUnlocked(*this)) return false;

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
      if (!m_Slot.board.infoValid && !SetAPKeyWithRetry(1, 300) && !SetAPKeyWithRetry(1, 300)) {
        ReplaceErrorStepLetter('A');
        return false;
      }
      return true;
    }
    if (state == kCardFailed) {
      if (!SetAPKeyWithRetry(1, 300) && !SetAPKeyWithRetry(1, 300)) {
        ReplaceErrorStepLetter('A');
        m_Result.message = "Enable AP-Key Fail on Device State 0x51";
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
        m_Result.message = "Enable AP-Key Fail after Unknown Device State";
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
