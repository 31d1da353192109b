// Power sequencing: the slot's card power off and on, card and tester resets with
// the DEVSLP pin released, the power-to-ground short test, and the waits until
// the drive answers ready.
#include <cstring>
#include <string>

#include "device/DriveCommand.h"
#include "device/SataTester.h"
#include "device/layouts/BoardReplyLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/rules/PowerOnDelay.h"
#include "platform/Profile.h"

namespace {

constexpr int kCardResetTries = 3;
constexpr int kTesterResetTries = 4;
// The pause falls between attempts, not before the first or after the last: three refused card
// resets spend 2 s in pauses, four refused tester resets 3 s.
constexpr uint32_t kRetryPauseMs = 1000;
constexpr uint32_t kDevSlpSettleMs = 500;
constexpr uint32_t kDevSlpRelease = 2;
// Argument of the tester reset that the card power steps send (the single
// primitive of the tester board sends 0x20).
constexpr uint32_t kTesterResetWithCard = 0x30;
constexpr uint32_t kShortTestPauseMs = 100;
constexpr int kLowVoltageLevel = 3;  // the 3.3 V supply level
constexpr uint32_t kLowVoltageSettleMs = 1000;

// The engine's own field decides first; the settings file is consulted just when that field is 0.
// No result is kept between calls, so every power command asks again.
bool SwitchForm(const CMPEngine& e) {
  return e.m_BoardPowerPath != 0 ||
         plat::GetPrivateProfileInt("Options", "SATA_Tester_Switch_Board", 0, CSataTester::kSettingsFile) != 0;
}

PowerDelayInputs DelayInputs(const CMPEngine& e) {
  PowerDelayInputs in;
  in.testerType = e.Slot().board.type;
  in.supportedController = e.m_SupportedController != 0;
  // The recipe key is looked up for a supported controller alone; otherwise 0 goes into the delay
  // rules.
  in.configuredDelay = in.supportedController ? recipe::Number("Options", "PowerOn_Delay_3111") : 0;
  in.enginePowerOnDelay = e.m_PowerOnDelay;
  return in;
}

// Up to `tries` sends, `kRetryPauseMs` apart; false when none got through (or a
// stop was requested between them).
template <typename Send>
bool SendWithRetries(CMPEngine& e, int tries, Send send) {
  for (int i = 0; i < tries; ++i) {
    if (i > 0 && !e.Pause(kRetryPauseMs)) return false;
    if (send()) return true;
  }
  return false;
}

bool SendCardReset(CMPEngine& e, PowerDelayStep step) {
  // Delay and switch form are worked out once, ahead of the retry loop, so a repeated send carries
  // the same arguments as the first.
  const uint32_t delay = PowerOnDelayArgument(step, DelayInputs(e));
  const uint32_t switchForm = SwitchForm(e) ? 1 : 0;
  const bool supported = e.m_SupportedController != 0;
  return SendWithRetries(e, kCardResetTries,
                         [&] { return e.m_Command->PowerResetCard(delay, 0, switchForm, supported); });
}

bool SendTesterReset(CMPEngine& e) {
  return SendWithRetries(e, kTesterResetTries, [&] { return e.m_Command->PowerResetTester(kTesterResetWithCard); });
}

// Releases the DEVSLP pin and lets the drive settle; "T_x11" when the board refuses.
bool ReleaseDevSlp(CMPEngine& e, bool report) {
  if (!e.m_Command->DisableDEVSLP(kDevSlpRelease))
    return e.FailStep("T_x11", "Issue Disable DEVSLP command failed", report);
  e.Pause(kDevSlpSettleMs);
  return true;
}

// The failure of a ready wait after a card reset: result 0 (a bad state) or 2
// (time-out).
bool FailResetWait(CMPEngine& e, int result, uint8_t state, bool report) {
  // Callers must have dealt with result 1 (ready) before coming here: whatever is not 0 is
  // reported as a time-out.
  if (result == 0) return e.FailStep("I_x24", FormatText("Reset status fail , Card State Is 0x%02x", state), report);
  return e.FailStep("I_x87", FormatText("Reset Timeout, Status=0x%02x", state), report);
}

// "Power On fail" after a failed power-on wait, naming whether a device sits in
// the socket.
std::string PowerOnFailText(CMPEngine& e, uint8_t state) {
  // This is a second wait on the hardware, made after the power-on has already failed, so building
  // the text takes time and must come before the failure is recorded.
  const bool detected = e.WaitCardDetect(2) == 1;
  return FormatText("Power On fail , Card State Is 0x%02x(%s)", state,
                    detected ? "Have detected Device" : "Not detected Device");
}

}  // namespace

// T_x02 means the command itself never got through; I_x24 and I_x87 mean it was sent but the card
// did not become ready within 60 s or showed a bad state.
bool CMPEngine::PowerResetCard(bool report) {
  if (!SendCardReset(*this, PowerDelayStep::PowerResetCard))
    return FailStep("T_x02", "Issue Power Reset Card Command Failed", report);
  Pause(1000);
  uint8_t state = 0;
  const int r = WaitCardReady(state, 60.0);
  if (r == 1) return true;
  return FailResetWait(*this, r, state, report);
}

// The card is reset and must be ready before the tester reset is sent; then the card has to answer
// ready once more, this time within 10 s. With disableDevSlp the pin is released before the card
// reset and again after the tester reset.
bool CMPEngine::ResetTesterAndCard(bool report, int /*ignored*/, bool disableDevSlp) {
  if (disableDevSlp) {
    // The board type is checked before the first command goes out, so an unsuitable tester fails
    // with the card's power untouched.
    if (m_Slot.board.type != 4) return FailStep("P_x15", "DevSLP control only support by SATAIII tester !!!", report);
    if (!ReleaseDevSlp(*this, report)) return false;
  }
  if (!SendCardReset(*this, PowerDelayStep::ResetTesterAndCard))
    return FailStep("T_x02", "Issue Power Reset Card Command Fail", report);
  Pause(1500);
  uint8_t state = 0;
  int r = WaitCardReady(state, 60.0);
  if (r != 1) return FailResetWait(*this, r, state, report);

  if (!SendTesterReset(*this)) return FailStep("T_x03", "Issue Power Reset Tester Command Fail", report);
  Pause(200);
  if (disableDevSlp && !ReleaseDevSlp(*this, report)) return false;
  r = WaitCardReady(state, 10.0);
  if (r == 1) return true;
  return FailResetWait(*this, r, state, report);
}

// Type 0 switches off and any other value on; 2 and 3 are the 5 V and 3.3 V test variants, which
// differ here in their messages and in the type passed to the command. Switching off ends with the
// command, while switching on also waits up to 10 s for the card.
bool CMPEngine::PowerOffOn(int type, bool report, int supplyMode, bool disableDevSlp) {
  // The order of these two lines sets the priority: PowerOn_5V beats the override, so with both
  // set supplyMode ends as 1. The caller's value survives when neither is set.
  if (m_PowerModeOverride) supplyMode = 2;
  if (recipe::Number("Options", "PowerOn_5V") != 0) supplyMode = 1;
  const PowerDelayStep row = type == 0 ? PowerDelayStep::PowerOff : PowerDelayStep::PowerOn;
  const uint32_t delay = PowerOnDelayArgument(row, DelayInputs(*this));

  if (type != 0 && disableDevSlp && !ReleaseDevSlp(*this, report)) return false;
  if (!m_Command->SetCardPower(static_cast<uint32_t>(type), delay, static_cast<uint32_t>(supplyMode),
                               SwitchForm(*this) ? 1 : 0, m_SupportedController != 0)) {
    static const char* const kMessages[] = {"Power off Failed", "Power on Failed", "Power on Test for Micron 5V Failed",
                                            "Power on Test for Micron 3.3V Failed"};
    // An unlisted type falls back to entry 1, which keeps the index inside the table: type 7
    // reports "Power on Failed".
    return FailStep("T_x06", kMessages[type >= 0 && type <= 3 ? type : 1], report);
  }
  if (type == 0) return true;

  uint8_t state = 0;
  const int r = WaitCardReady(state, 10.0);
  if (r == 0) {
    // The detect runs before the code is recorded: its own failure text would
    // otherwise stand beside the power-on code.
    const std::string message = PowerOnFailText(*this, state);
    return FailStep("I_x24", message, report);
  }
  if (r == 2) return FailStep("I_x87", FormatText("Power On Timeout, Status=0x%02x", state), report);
  if (type == 2) WriteReport("Power On test for Micron test(5V) OK.", false);
  if (type == 3) WriteReport("Power On test for Micron test(3V3) OK.", false);
  return true;
}

// Switches the card off, measures for a short, then sets the supply level where the board needs
// it. The DEVSLP argument has no effect in this call, because PowerOffOn releases the pin just for
// a power-on.
bool CMPEngine::CheckPowerGroundShort() {
  PowerOffOn(0, false, m_BoardPowerPath, m_DevSlpControl != 0);

  if (recipe::Number("Options", "SkipPowerGroundShortTest") == 0) {
    bool shorted = false;
    uint8_t* reply = m_CmdBuffer.data();
    // A short counts when two readings in a row show one. If the first reading flags 5 V and the
    // second is clear, the loop leaves with shorted false and the test passes.
    for (int i = 0; i < 2; ++i) {
      // The reply lies in the engine's shared command buffer; clearing it keeps bytes of an
      // earlier command from being read as a short.
      std::memset(reply, 0, boardreply::kBytes);
      if (!m_Command->Power_Ground_Short(reply, boardreply::kBytes))
        return FailStep("T_A04", "Issue Power_Ground_Short Command Fail.", false);
      shorted = reply[boardreply::kShort5V] != 0 || reply[boardreply::kShort3V3] != 0;
      if (!shorted) break;
      Pause(kShortTestPauseMs);
    }
    if (shorted) {
      // The reply still holds the second reading, so the message names the rails of that one. At
      // least one flag is set here, which is why the last branch can name 3.3 V without testing
      // it.
      const bool rail5V = reply[boardreply::kShort5V] != 0;
      const bool rail3V3 = reply[boardreply::kShort3V3] != 0;
      const char* message = rail5V && rail3V3 ? "Detect Card have Power-Ground Short on 5V & 3.3V."
                            : rail5V          ? "Detect Card have Power-Ground Short on 5V"
                                              : "Detect Card have Power-Ground Short on 3.3V";
      return FailStep("M_x01", message, false);
    }
  }

  // The 3.3 V level is set even when the short test is skipped.
  if (m_Slot.board.type == 2 ||
      ((m_Slot.board.type == 3 || m_Slot.board.type == 4) && m_Slot.board.outputVoltage == 2)) {
    // Board type 2 gets here whatever its output voltage, types 3 and 4 just with outputVoltage 2.
    if (!AdjustCardVoltage(kLowVoltageLevel)) return false;
    Pause(kLowVoltageSettleMs);
  }
  return true;
}

bool CMPEngine::PollingDeviceStatus(unsigned seconds) {
  uint8_t state = 0;
  const int r = WaitCardReady(state, static_cast<double>(seconds));
  if (r == 1) return true;
  if (r == 0) return FailStep("I_x24", FormatText("Polling Device Status failed, State Is 0x%02x", state), true);
  return FailStep("I_x87", FormatText("Polling Device Status Timeout, Status=0x%02x", state), true);
}

// PowerResetCard has already waited for ready; the card must pass a second wait of its own, so the
// two waits can take up to 120 s together.
bool CMPEngine::PowerResetCardChecked(bool report) {
  if (!PowerResetCard(report)) return false;
  uint8_t state = 0;
  const int r = WaitCardReady(state, 60.0);
  if (r == 1) return true;
  return FailResetWait(*this, r, state, report);
}

// Unlike PowerOffOn, this takes supplyMode exactly as the caller gives it, uses the switch rows of
// the delay rules, and allows 60 s for ready instead of 10.
bool CMPEngine::PowerSwitchOffOn(int type, bool report, int supplyMode, bool disableDevSlp) {
  const PowerDelayStep row = type == 0 ? PowerDelayStep::SwitchOff : PowerDelayStep::SwitchOn;
  const uint32_t delay = PowerOnDelayArgument(row, DelayInputs(*this));
  if (type != 0 && disableDevSlp && !ReleaseDevSlp(*this, report)) return false;
  if (!m_Command->SetCardPower(static_cast<uint32_t>(type), delay, static_cast<uint32_t>(supplyMode),
                               SwitchForm(*this) ? 1 : 0, m_SupportedController != 0)) {
    return FailStep("T_x06", type == 0 ? "Power off Failed" : "Power on Failed", report);
  }
  if (type == 0) return true;

  uint8_t state = 0;
  const int r = WaitCardReady(state, 60.0);
  if (r == 1) return true;
  if (r == 0) {
    // As in PowerOffOn, the text with its card detect is finished before the code is recorded.
    const std::string message = PowerOnFailText(*this, state);
    return FailStep("I_I24", message, true);
  }
  return FailStep("I_I87", FormatText("Power On Timeout, Status=0x%02x", state), true);
}

// Resets tester, card and tester again, then proves the drive usable by the access key and an
// identify read. The DEVSLP release, when asked for, follows each tester reset.
bool CMPEngine::PowerCycleTesterAndCard(bool disableDevSlp) {
  const uint64_t start = NowMs();
  m_StartClock = start;
  if (!SendTesterReset(*this)) return FailStep("T_I03", "Issue Power Reset Tester Command Fail", true);
  if (disableDevSlp && !ReleaseDevSlp(*this, true)) return false;
  if (!SendCardReset(*this, PowerDelayStep::PowerCycle))
    return FailStep("T_x02", "Issue Power Reset Card Command Failed", true);
  if (!SendTesterReset(*this)) return FailStep("T_I03", "Issue Power Reset Tester Command Fail", true);
  if (disableDevSlp && !ReleaseDevSlp(*this, true)) return false;

  uint8_t state = 0;
  const int r = WaitCardReady(state, 60.0);
  if (r == 0) return FailStep("I_I24", FormatText("Reset status fail , Status=0x%02x", state), true);
  if (r == 2) return FailStep("I_I87", FormatText("Reset Timeout, Status=0x%02x", state), true);
  // The identify read is tried only after the key was accepted.
  if (!SetAPKeyWithRetry(1, 300) || !ReadIdentifyInfo(0, false)) {
    WriteFailReport();
    return false;
  }
  // The ready wait keeps its own start in m_StartClock: the cycle is timed from its own.
  m_StartClock = start;
  m_NowClock = NowMs();
  // Milliseconds become seconds: a cycle of 12345 ms is reported as 12.345 sec.
  m_ElapsedSec = static_cast<double>(m_NowClock - m_StartClock) / 1000.0;
  WriteReport(FormatText("Power off-on Process OK- Total take %.3f sec.", m_ElapsedSec), false);
  return true;
}
