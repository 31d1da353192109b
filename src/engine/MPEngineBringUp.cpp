// Boot code, jump and device bring-up: the jump into the next code after a
// download, forcing a drive that runs its flash firmware back to its boot code,
// the complete bring-up of a drive for the settings page, the firmware update
// through the standard DOWNLOAD MICROCODE command, and two shorter variants that
// no step calls.
#include <algorithm>
#include <string>

#include "device/DriveCommand.h"
#include "device/layouts/BoardReplyLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/rules/IspTransfers.h"
#include "platform/MessageBox.h"

namespace {

// Together with the pauses below, a drive that refuses each try is given 5 s once and 1 s nine
// times, 14 s in all, besides the time of the commands.
constexpr int kJumpTries = 10;
constexpr uint32_t kFirstJumpRetryMs = 5000;
constexpr uint32_t kJumpRetryMs = 1000;
constexpr uint32_t kAfterJumpMs = 5000;
// The timeout text in WaitReadyAfterJump spells out 20 sec, so the two must be changed together.
constexpr double kJumpReadyLimitSec = 20;
constexpr uint32_t kAfterCardResetMs = 2000;

// The boot-select register: 2 makes the next jump enter the boot code.
constexpr uint32_t kBootSelectRegister = 0x04000044;
constexpr uint32_t kBootSelectBoot = 2;
constexpr uint32_t kBootSelectNormal = 0;

// Registers a drive shows while it runs its self burn-in code.
constexpr uint8_t kSelfBurnInLbaLow = 0xAB;
constexpr uint8_t kSelfBurnInLbaMid = 0xCD;
constexpr int kBringUpKeyTries = 30;
constexpr uint32_t kBringUpKeyPauseMs = 200;

bool StationRunsFlashCode(int station) {
  return station == 1 || station == 3 || station == 4 || station == 5 || station == 8;
}

}  // namespace

// Turns the three outcomes of WaitCardReady into a result: 1 is ready, 0 is a failed status,
// anything else is a timeout. It sets the error but writes no report; that is left to the caller.
bool CMPEngine::WaitReadyAfterJump() {
  uint8_t state = 0;
  switch (WaitCardReady(state, kJumpReadyLimitSec)) {
    case 1: return true;
    case 0:
      SetError("I_x24", FormatText("After ISP Jump, Device status(%02x) failed !!", static_cast<unsigned>(state)));
      return false;
    default:
      SetError("I_x87", FormatText("After ISP Jump, polling Device status(%02x) TimeOut(20 sec) !!",
                                   static_cast<unsigned>(state)));
      return false;
  }
}

// Sets the key once, then repeats the jump until it is accepted, and succeeds only when the card
// is ready afterwards. Like WaitReadyAfterJump it sets an error without reporting it;
// ForceToBootCode writes the report.
bool CMPEngine::JumpToBootCode() {
  if (!SetAPKeyWithRetry(0, 300)) return false;
  bool jumped = false;
  for (int i = 0; i < kJumpTries; ++i) {
    if (m_Command->JumpToBoot()) {
      jumped = true;
      break;
    }
    // The first refusal is followed by the longer pause. A pause that returns false ends the tries
    // early, and the jump then counts as failed.
    if (!Pause(i == 0 ? kFirstJumpRetryMs : kJumpRetryMs)) break;
  }
  if (!jumped) {
    SetError("I_x05", "Failed! Jump to Boot Fail !!");
    return false;
  }
  Pause(kAfterJumpMs);
  return WaitReadyAfterJump();
}

// The order matters: the boot-select register is set to boot, the jump is made, and the register
// is put back to normal so that later jumps are not sent to the boot code as well.
bool CMPEngine::ForceToBootCode() {
  // Steps called below keep their own times in m_StartClock; this one keeps its start here.
  const uint64_t start = NowMs();
  m_StartClock = start;
  // With report false, a failed write is reported here only for code I_x33, whose message is
  // replaced first; other codes just return false.
  auto writeBootSelect = [this](uint32_t value, bool report) {
    if (Write4ByteReg(kBootSelectRegister, value, 1)) return true;
    if (m_Result.code == "I_x33") {
      m_Result.message = "Failed! Write4ByteReg command Failed-1 !!";
      report = true;
    }
    if (report) WriteFailReport();
    return false;
  };
  if (!writeBootSelect(kBootSelectBoot, false)) return false;
  if (!JumpToBootCode()) {
    WriteFailReport();
    return false;
  }
  if (!writeBootSelect(kBootSelectNormal, true)) return false;
  m_bForcedToBootCode = 1;
  m_NowClock = NowMs();
  // Measured from the local start, as m_StartClock may have been overwritten by the steps in
  // between.
  m_ElapsedSec = static_cast<double>(m_NowClock - start) / 1000.0;
  WriteReport(FormatText("Force To Boot Code OK.- Total take %.3f sec.", m_ElapsedSec), false);
  return true;
}

// Runs in stages: power up and check the card (only on a tester and if asked for), find out which
// code the drive runs, bring it to the boot code and load the ISP code where needed, then read the
// card information. Each stage relies on the one before it.
bool CMPEngine::BringUpDevice(bool powerUp, uint8_t devslp, const std::string& expectedFwName, bool useFlashId) {
  // Cleared before ChkRC, because the branches below decide on these modes and must not see those
  // of an earlier drive.
  m_Drive.running.bootMode = m_Drive.running.burnMode = m_Drive.running.romMode = 0;
  m_Slot.board.type = 0;
  m_Slot.board.usbGeneration = 0;
  const bool tester = !m_Command->IsU2A();
  const bool disableDevSlp = devslp != 0;
  // Shows the text and returns false, so a failing step can leave the function in one statement.
  auto box = [](const std::string& text) {
    plat::MessageBox(text);
    return false;
  };

  if (powerUp && tester) {
    if (!PowerOffOn(1, false, 0, disableDevSlp)) return false;
    std::fill(m_PageBuffer, m_PageBuffer + testerpage::kBytes, 0);
    if (!m_Command->ReadUSBPage(m_PageBuffer, testerpage::kBytes)) {
      SetError("T_A13", "issue ReadUSBPage command failed.");
      WriteFailReport();
      return false;
    }
    const TesterPage page = TesterPage::Decode(m_PageBuffer);
    m_Slot.board.type = page.testerType;
    // The output voltage of the page is taken over only for tester types 3 and 4; for other types
    // usbGeneration stays 0 as set above.
    if (m_Slot.board.type == 3 || m_Slot.board.type == 4) m_Slot.board.usbGeneration = page.outputVoltage;
    if (!ResetTesterAndCard(false, 1, disableDevSlp)) return false;
    uint8_t state = 0;
    uint32_t word = 0;
    if (!GetCardState(state, word, true)) {
      ReplaceErrorStepLetter('A');
      WriteFailReport();
      return false;
    }
    if (state != kCardDone) {
      // Nothing new went wrong in a command: name the state the card is in.
      SetError("I_A24", FormatText("Bring up device: card state 0x%02x is not ready !!", static_cast<unsigned>(state)));
      return false;
    }
    const CardRegisters& r = m_CardDetectReply.registers;
    // Both registers must match. Such a drive is refused here, before a key is set or code is
    // loaded.
    if (r.lbaLow == kSelfBurnInLbaLow && r.lbaMid == kSelfBurnInLbaMid) {
      PowerOffOn(0, false, 0, disableDevSlp);
      SetError("M_A31", "Device run on Self Burnin Code");
      return false;
    }
    bool unlocked = false;
    // Up to 30 rounds with a 200 ms pause before each but the first, at most 5.8 s of pauses, on
    // top of the retries inside SetAPKeyWithRetry.
    for (int i = 0; i < kBringUpKeyTries && !unlocked; ++i) {
      if (i > 0 && !Pause(kBringUpKeyPauseMs)) break;
      unlocked = SetAPKeyWithRetry(1, 300);
    }
    if (!unlocked) return box("Issue AP-Key 30 times failed !!!\r\nSSD NOT ready !!!");
  }

  if (!ChkRC(useFlashId ? 4 : 3, false, false, expectedFwName)) return box("Check FW version Failed !!!");

  const bool supported = m_SupportedController != 0;
  if (!m_Drive.running.bootMode) {
    // A drive outside boot mode is moved only if the station is one of the listed codes, romMode
    // is set and the controller is supported. In other cases it keeps its running code and goes
    // straight to the card information.
    if (StationRunsFlashCode(m_Slot.stationCode) && m_Drive.running.romMode && supported) {
      ReadIdentifyInfo(0, false);
      // The length test comes first and protects the index. Only a name with 'A' as its fifth
      // character needs the system information at this point.
      if (m_Drive.running.name.size() > 4 && m_Drive.running.name[4] == 'A' && !GetSystemInfo()) {
        ReplaceErrorStepLetter('D');
        WriteFailReport();
        return false;
      }
      // With this flag set, neither the jump nor the ISP load takes place.
      if (!m_bKeepRunningFw) {
        if (!ForceToBootCode()) return box("Force To Boot Code Failed !!!");
        Pause(200);
        // Checked once more after the jump, so the ISP code is loaded only after the drive has
        // passed as running its boot code.
        if (!ChkRC(0, false, false, expectedFwName)) return box("NOT running on Boot Code !!!");
        if (!ISPProgramPRAMWithFlashDB(m_Label, useFlashId)) return box("ISP Failed.\r\n " + m_Result.message);
      }
    }
  } else if (supported) {
    // Already in boot mode, so no jump is needed before the load.
    if (!ISPProgramPRAMWithFlashDB(m_Label, useFlashId)) return box("ISP Failed.\r\n " + m_Result.message);
  }

  // An unsupported controller stops here without the card being asked; the box shows the same text
  // for both cases.
  if (!supported || !GetCardInfomation(false, false, false, true)) return box("GetCardInfomation Failed !!!\r\n");
  if (tester && !PowerOffOn(0, false, 0, disableDevSlp)) return false;
  return true;
}

// Loads the image into the page area, checks its header and sends it in the pieces planned by
// PlanMicrocode. No piece is sent unless both the load and the header check succeed.
bool CMPEngine::ISPMicroCode() {
  // Steps called below keep their own times in m_StartClock; this one keeps its start here.
  const uint64_t start = NowMs();
  m_StartClock = start;
  FirmwareLoadRequest request;
  request.iniKey = "ISP_MPBINCode";
  request.binType = recipe::Text("Flash Info", "Flh_MPBinType", 260);
  request.letter = 'F';
  request.openMode = FirmwareOpenMode::GivenThenFallback;
  request.checksumMessage = "MP Bin Code Fail!";
  uint32_t length = 0;
  if (!LoadFirmwareImage(request, length)) {
    WriteFailReport();
    return false;
  }
  // The image in a buffer of its own: the transfers are cut from this copy.
  const std::vector<uint8_t> image(m_PageAreaBase[0].data(), m_PageAreaBase[0].data() + length);
  if (!BINHeaderCheck(image.data(), length, 1, false)) return FailAsStep('F');

  for (const isp::MicrocodeTransfer& t : isp::PlanMicrocode(length)) {
    const std::vector<uint8_t> data = isp::MicrocodeData(image.data(), length, t);
    if (!m_Command->DownLoadMicroCode(data.data(), t.blocks, t.blockOffset)) {
      // The loop number is worked out from the offset: a piece starting at twice kLoopSectors is
      // reported as loop-2. The remainder piece has a text without a number.
      return FailStep("I_F42",
                      t.remainder ? std::string("DownLoadMicroCode Failed !!")
                                  : FormatText("DownLoadMicroCode Failed, loop-%d !!",
                                               static_cast<int>(t.blockOffset / isp::kLoopSectors)),
                      true);
    }
  }
  // Only a tester gets this pair of power calls; on a U2A connection the update ends with the last
  // transfer.
  if (!m_Command->IsU2A()) {
    PowerOffOn(0, true, 0, m_DevSlpControl != 0);
    PowerOffOn(1, true, 0, m_DevSlpControl != 0);
  }
  m_NowClock = NowMs();
  m_ElapsedSec = static_cast<double>(m_NowClock - start) / 1000.0;
  WriteReport(FormatText("DownLoadMicroCode OK- Total take %.3f sec.", m_ElapsedSec), false);
  return true;
}

bool CMPEngine::ResetCardAndWait() {
  // The outcome of the key is not examined; the reset command that follows decides whether the
  // step fails.
  SetAPKeyWithRetry(0, 300);
  if (!m_Command->ResetCard()) {
    SetError("I_x04", "Issue Reset Card Command Failed");
    return false;
  }
  Pause(kAfterCardResetMs);
  return WaitReadyAfterJump();
}

// Tries the key up to three times and then issues the jump in any case, so the result depends on
// the jump command alone. Unlike JumpToBootCode it does not repeat the jump or poll the card
// afterwards: true means the command was accepted, not that the drive is ready.
bool CMPEngine::ISPJump() {
  for (int i = 0; i < 3; ++i) {
    if (SetAPKeyWithRetry(0, 300)) break;
    if (!Pause(500)) break;
  }
  if (!m_Command->JumpToBoot()) {
    SetError("I_x05", "Failed! Jump to Boot Fail !!");
    return false;
  }
  Pause(1000);
  return true;
}
