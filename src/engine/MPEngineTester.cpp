// Access key and tester-board primitives: the access key with its retries, tester
// reset, card detect and card state, current readings, voltage, the waits for a
// present and a ready card, and the tester's firmware version and USB page.
#include <algorithm>
#include <string>

#include "device/DriveCommand.h"
#include "device/layouts/BoardReplyLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/rules/TesterVersion.h"

namespace {

constexpr uint32_t kUsbPageSize = testerpage::kBytes;

// Current measuring circuit of the tester board.
constexpr double kCurrentK = 0.0763;
constexpr double kCurrentGain = 20.0;
// The current a calibrated board is expected to show for its stored calibration reading. The
// difference between that converted reading and this constant is taken off each result, with one
// reference for idle and one for maximum current.
constexpr double kIdleCalibrationMa = 1.3;
constexpr double kMaxCalibrationMa = 1.25;

}  // namespace

// Turns a big-endian A/D reading into mA. Tester kinds 2, 3 and 4 use 100 ohms and the rest 200,
// so the same count gives half the current there: 0x10, 0x00 is 4096, which gives about 156.3 mA
// on kind 3 and 78.1 mA on kind 1.
double CMPEngine::ConvertCurrentReading(uint8_t hi, uint8_t lo, int testerKind) {
  double resistance = (testerKind == 2 || testerKind == 3 || testerKind == 4) ? 100.0 : 200.0;
  double raw = hi * 256.0 + lo;
  return raw * kCurrentK / resistance / kCurrentGain * 1000.0;
}

// Sends the key up to five times, pausing after each failed try; a Pause that returns false ends
// the retries early. A negative sleepMs counts as 0.
bool CMPEngine::SetAPKeyWithRetry(uint8_t readBack, int sleepMs) {
  if (!m_Usable) {
    SetError("Z_x01", "Cannot allocate page memory !");
    return false;
  }
  uint32_t pause = sleepMs > 0 ? static_cast<uint32_t>(sleepMs) : 0;
  int r = 0;
  for (int i = 0; i < 5; ++i) {
    r = m_Command->AP_Key(readBack != 0);
    if (r != 0) break;
    WriteReport(FormatText("Set AP Key retry = %d", i), true);
    if (!Pause(pause)) break;
  }
  if (r == 0) {
    SetError("I_x01", "Issue Set AP key command Fail.");
    return false;
  }
  // A result of 2 is an error only when the caller asked for the read-back; without it, any
  // non-zero result passes.
  if (readBack && r == 2) {
    SetError("I_x02", "AP-key NOT Enable by Device.");
    return false;
  }
  return true;
}

// Up to four tries, then 500 ms before the tester is used again. DEVSLP is disabled only after the
// reset has gone through, with a pause of its own.
bool CMPEngine::PowerResetTester(bool report, bool disableDevSlp) {
  bool sent = false;
  for (int i = 0; i < 4; ++i) {
    if (m_Command->PowerResetTester(0x20)) {
      sent = true;
      break;
    }
    if (!Pause(1000)) break;
  }
  if (!sent) return FailStep("T_x03", "Issue Power Reset Tester Command Fail", report);
  Pause(500);
  if (!disableDevSlp) return true;
  if (m_Command->DisableDEVSLP(2)) {
    Pause(500);
    return true;
  }
  return FailStep("T_x11", "Issue Disable DEVSLP command failed", report);
}

// Returns 1 for a detected device, 4 or 5 when the board is still busy with that detect code, and
// 0 otherwise. Only 0 comes with an error set here: for 4 and 5 the caller must choose the code
// and message. Ten tries on a board that stays busy take about 4 seconds of pauses.
int CMPEngine::WaitCardDetect(unsigned tries) {
  // The detect and busy bytes are the board's; they are read in its form.
  uint8_t bytes[carddetect::kBytes] = {};
  CardDetectReply reply;
  for (unsigned i = 0; i < tries; ++i) {
    if (!m_Command->CardDetect(bytes, sizeof bytes)) {
      SetError("T_x07", "Issue Card Detect command Fail");
      return 0;
    }
    reply = CardDetectReply::Decode(bytes, TransportMode::Tester);
    Pause(100);
    if (reply.busy == 0) break;
    if (!Pause(300)) break;
  }
  if (reply.busy == 0 && reply.detect == 1) return 1;
  if (reply.busy != 0 && (reply.detect == 4 || reply.detect == 5)) return reply.detect;
  SetError("T_x07", "UnKnown Card Detect State");
  return 0;
}

// On failure state and statusWord keep the caller's old values, while m_CardDetectReply is reset
// so that no stale registers remain. With report false no error code is set.
bool CMPEngine::GetCardState(uint8_t& state, uint32_t& statusWord, bool report) {
  uint8_t bytes[carddetect::kBytes] = {};
  if (!m_Command->CardDetect(bytes, sizeof bytes)) {
    m_CardDetectReply = CardDetectReply();
    if (report) SetError("T_x07", "Issue Card Detect command Fail");
    return false;
  }
  // Decoded by the command's current mode, unlike WaitCardDetect and WaitCardPresent, which fix
  // the tester form.
  m_CardDetectReply = CardDetectReply::Decode(bytes, m_Command->Mode());
  state = m_CardDetectReply.state;
  statusWord = m_CardDetectReply.statusWord;
  return true;
}

bool CMPEngine::GetIdleCurrent(double& mA) {
  uint8_t bytes[kUsbPageSize] = {};
  if (!m_Command->ReadUSBPage(bytes, kUsbPageSize)) return FailStep("T_I13", "Issue Read USB-Page Command Fail", true);
  const TesterPage page = TesterPage::Decode(bytes);
  const int kind = page.testerType;

  // Ten readings 200 ms apart, each overwriting the last: the result is the tenth, not an average.
  // One failed or 0xFF 0xFF reading fails the whole step.
  for (int i = 0; i < 10; ++i) {
    if (i > 0) Pause(200);
    uint8_t reply[boardreply::kBytes] = {};
    if (!m_Command->GetCardCurrent(reply, sizeof reply))
      return FailStep("T_I12", "Issue Get Card Current Command Fail", true);
    const uint8_t hi = reply[boardreply::kIdleCurrent];
    const uint8_t lo = reply[boardreply::kIdleCurrent + 1];
    // Checked before the conversion, since 0xFFFF would otherwise pass as a current of about 2500
    // mA on a 100 ohm tester.
    if (hi == 0xFF && lo == 0xFF) return FailStep("T_I11", "un-correct Current value (0xFF)", true);
    mA = ConvertCurrentReading(hi, lo, kind);
  }
  if (page.calibrated) {
    double c = ConvertCurrentReading(page.calibrationHi, page.calibrationLo, kind);
    // Removes the board's own offset. On kind 3, calibration bytes 0x00, 0x28 convert to 1.526 mA,
    // 0.226 above the reference, so a reading of 9.766 mA becomes 9.540 mA.
    mA = mA - (c - kIdleCalibrationMa);
  }
  return true;
}

// Takes a single reading, unlike GetIdleCurrent, and corrects it against the maximum-current
// reference.
bool CMPEngine::GetMaxCurrent(double& mA, void* /*unused*/) {
  uint8_t bytes[kUsbPageSize] = {};
  if (!m_Command->ReadUSBPage(bytes, kUsbPageSize)) return FailStep("T_I13", "Issue Read USB-Page Command Fail", true);
  const TesterPage page = TesterPage::Decode(bytes);
  const int kind = page.testerType;

  uint8_t reply[boardreply::kBytes] = {};
  if (!m_Command->GetMaxCurrent(reply, sizeof reply))
    return FailStep("T_x14", "Issue Get Max Current Command Fail", false);
  const uint8_t hi = reply[boardreply::kMaxCurrent];
  const uint8_t lo = reply[boardreply::kMaxCurrent + 1];
  if (hi == 0xFF && lo == 0xFF) return FailStep("T_x15", "Don't Get correct Current value from A/D circuit.", false);
  mA = ConvertCurrentReading(hi, lo, kind);
  if (page.calibrated) {
    double c = ConvertCurrentReading(page.calibrationHi, page.calibrationLo, kind);
    mA = mA - (c - kMaxCalibrationMa);
  }
  return true;
}

bool CMPEngine::ClearCurrentBuffer() {
  if (m_Command->ClearCurrentBuffer()) {
    Pause(100);
    return true;
  }
  SetError("T_x16", "Issue Clear Current Buffer command Fail");
  return false;
}

bool CMPEngine::AdjustCardVoltage(int level) {
  // A negative level is refused before the cast, which would turn -1 into 4294967295. It ends in
  // the same code as a failed command.
  if (level >= 0 && m_Command->AdjustCardVoltage(static_cast<uint32_t>(level))) return true;
  SetError("T_x05", "Issue Adjust Card Voltage command Fail");
  return false;
}

bool CMPEngine::WaitCardPresent() {
  // A tester-board primitive: the card state is read in the board's form.
  uint8_t bytes[carddetect::kBytes] = {};
  // Captures the buffer by reference, so each call judges the bytes of the latest read.
  auto present = [&]() { return CardDetectReply::Decode(bytes, TransportMode::Tester).state == kCardDone; };
  if (!m_Command->CardDetect(bytes, sizeof bytes)) {
    SetError("T_x07", "Issue Card Detect command Fail");
    return false;
  }
  if (present()) return true;
  for (int i = 0; i < 300; ++i) {
    // Cleared before each read so that bytes of the previous reply cannot be judged again.
    std::fill(bytes, bytes + carddetect::kBytes, 0);
    if (!m_Command->CardDetect(bytes, sizeof bytes)) {
      SetError("T_x07", "Issue Card Detect command Fail");
      return false;
    }
    if (present()) return true;
    if (!Pause(100)) break;
  }
  SetError("P_x01", "Card Not Exist or detect Failed(check 300 times).");
  return false;
}

// Returns 1 when the card is ready, 2 on timeout or a stop request, and 0 on failure. A return of
// 2 sets no code here, so the caller must. The wait restarts m_StartClock, so a caller timing a
// longer step has to keep its own start.
int CMPEngine::WaitCardReady(uint8_t& state, double timeoutSec) {
  uint32_t delay = 48;
  bool supported = false;
  if (m_SupportedController) {
    int configured = recipe::Number("Options", "PowerOn_Delay_3111");
    // A configured value of 0, which also means no setting, selects 35; other controllers use 48.
    delay = configured != 0 ? static_cast<uint32_t>(configured) : 35;
    supported = true;
  }
  const bool u2a = m_Command->IsU2A();
  // Shared by both remedies: the whole wait allows one. A card that was keyed again after the
  // error bit and then stops answering fails at once, without a power reset.
  bool remedied = false;
  m_StartClock = NowMs();

  for (;;) {
    Pause(300);
    uint32_t word = 0;
    if (!GetCardState(state, word, true)) return 0;
    if (state == kCardDone || (u2a && state == kCardFailed)) return 1;

    if (state == kCardFailed) {
      // Ready with the error bit (tester mode): the key once more.
      if (remedied) return 0;
      if (!SetAPKeyWithRetry(1, 300)) return 0;
      remedied = true;
    } else if (state == 0x00 || state == 0xFF) {
      // No answer from the card: one power reset (the bridge has no such reset).
      if (remedied) return 0;
      if (!u2a) {
        if (!m_Command->PowerResetCard(delay, 0, 0, supported)) {
          SetError("T_x02", "Issue Power Reset Card Command Failed");
          return 0;
        }
        Pause(2000);
      }
      // Set on the bridge too, although nothing was sent, so a second read without an answer ends
      // the wait there as well.
      remedied = true;
    }

    m_NowClock = NowMs();
    m_ElapsedSec = static_cast<double>(m_NowClock - m_StartClock) / 1000.0;
    // Tested only after a full pass, so the wait can overrun timeoutSec by the pauses and the
    // remedy of that pass.
    if (m_ElapsedSec > timeoutSec || StopRequested()) return 2;
  }
}

// Fills the slot's board type and firmware version even when skipCheck is set; only the comparison
// is skipped. A version below the minimum returns false without setting a code.
bool CMPEngine::CheckTesterVersion(bool skipCheck) {
  std::fill(m_PageBuffer, m_PageBuffer + kUsbPageSize, 0);
  if (!m_Command->ReadUSBPage(m_PageBuffer, kUsbPageSize))
    return FailStep("T_A13", "issue ReadUSBPage command failed.", true);
  m_Slot.board.type = TesterPage::Decode(m_PageBuffer).testerType;
  // The minor number is hexadecimal: type 4 needs 3.08, the others 1.33. A version equal to the
  // minimum passes.
  TesterFwVersion minimum = m_Slot.board.type == 4 ? TesterFwVersion{3, 0x08} : TesterFwVersion{1, 0x33};
  m_Slot.board.fwVersion = GetTesterFwVersion();
  if (skipCheck) return true;
  return CompareTesterFwVersions(minimum, ParseTesterFwVersion(m_Slot.board.fwVersion)) <= 0;
}

// Also refreshes the slot's pageName from a page read into a local buffer, so the caller's
// m_PageBuffer stays intact. A failed version command is not reported: the version is then
// formatted from zero bytes.
std::string CMPEngine::GetTesterFwVersion() {
  uint8_t reply[boardreply::kBytes] = {};
  if (!m_Command->GetTesterFwVersion(reply)) std::fill(reply, reply + boardreply::kBytes, 0);
  std::string version = FormatTesterFwVersion(reply[boardreply::kFwMajor], reply[boardreply::kFwMinor]);

  uint8_t page[kUsbPageSize] = {};
  m_Command->ReadUSBPage(page, kUsbPageSize);
  m_Slot.board.pageName = TrimText(TesterPage::Decode(page).name);
  return version;
}

bool CMPEngine::ReadTesterPage() {
  std::fill(m_PageBuffer, m_PageBuffer + kUsbPageSize, 0);
  if (!m_Command->ReadUSBPage(m_PageBuffer, kUsbPageSize))
    return FailStep("T_A13", "issue ReadUSBPage command failed.", true);
  const TesterPage page = TesterPage::Decode(m_PageBuffer);
  m_Slot.board.type = page.testerType;
  m_Slot.board.fwVersion = GetTesterFwVersion();
  // Needs the type and version stored just above. On other testers usbGeneration keeps its earlier
  // value.
  if ((m_Slot.board.type == 3 || m_Slot.board.type == 4) && TesterFwReportsPageInfo(m_Slot.board.fwVersion))
    m_Slot.board.usbGeneration = page.usbGeneration;
  return true;
}
