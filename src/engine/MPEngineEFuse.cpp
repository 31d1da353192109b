// eFuse and IC version: the debug-port fuses and the die identity read through the
// register commands with the eFuse access open, the fuse cut at the end of mass
// production, and the IC version check.
#include <tuple>

#include "device/ByteOrder.h"
#include "device/DriveCommand.h"
#include "device/layouts/EFuseLayout.h"
#include "device/layouts/RegisterBlockLayout.h"
#include "engine/EngineFacts.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"

namespace {

// The step letter handed to FailAsStep by the methods below; the FailStep calls spell out their
// whole code instead.
constexpr char kLetter = 'S';
// Counts failed cuts over UART and JTAG together. Failures one to three raise the counter from 0
// to 3 and start a new pass; the fourth finds 3 and ends the step with T_x18.
constexpr int kMaxCutRetries = 3;

// Opens the eFuse access and closes it again when the step leaves, whatever way
// it leaves, once the open succeeded. The close is best effort: the step's result
// and its recorded code and message stay as they were.
class EFuseAccess {
 public:
  explicit EFuseAccess(CMPEngine& engine) : engine_(engine) {}
  // Does nothing when Open() failed or Close() succeeded. After a failed Close() open_ is still
  // true, so the closing write is tried once more here, with its outcome ignored.
  ~EFuseAccess() {
    if (!open_) return;
    const std::string code = engine_.Result().code;
    const std::string message = engine_.Result().message;
    engine_.Write4ByteReg(efuse::kRegAccess, 0, efuse::kFuseSelector);
    EngineFacts::Result(engine_).code = code;
    EngineFacts::Result(engine_).message = message;
  }
  // A copy would hold the same open_ flag and write the close a second time, possibly while the
  // first holder still needs the access.
  EFuseAccess(const EFuseAccess&) = delete;
  EFuseAccess& operator=(const EFuseAccess&) = delete;

  bool Open() {
    open_ = engine_.Write4ByteReg(efuse::kRegAccess, efuse::kAccessOpen, efuse::kFuseSelector);
    return open_;
  }
  // The step's own close: its failure is the step's failure.
  bool Close() {
    // open_ is cleared after the write succeeded and not before, which leaves the destructor in
    // charge when it fails.
    if (!engine_.Write4ByteReg(efuse::kRegAccess, 0, efuse::kFuseSelector)) return false;
    open_ = false;
    return true;
  }

 private:
  CMPEngine& engine_;
  bool open_ = false;
};

// Takes the value from the engine's shared command buffer, so it belongs to the register command
// that ran last. Call it straight after a successful Read4ByteReg and copy the result before the
// next one.
uint32_t RegisterValue(const CMPEngine& engine) {
  return byteorder::GetLe32(engine.m_CmdBuffer.data() + regblock::kValue);
}

// A set bit means the port is disabled, the state a cut is meant to reach; JtagLine reads its bit
// the same way.
const char* UartLine(uint32_t fuses) {
  return (fuses & efuse::kUartDisabled) != 0 ? "    UART : Disable" : "    UART : Enable";
}
const char* JtagLine(uint32_t fuses) {
  return (fuses & efuse::kJtagDisabled) != 0 ? "    JTAG : Disable" : "    JTAG : Enable";
}

}  // namespace

// Mode 1 compares the two port fuses with the wanted state and stops there. Any other mode ignores
// the two MustBeDisabled flags and goes on to the trim bit and the die identity.
bool CMPEngine::CheckEFuseInfo(int mode, bool quiet, bool uartMustBeDisabled, bool jtagMustBeDisabled) {
  m_StartClock = NowMs();
  EFuseAccess access(*this);
  // From here on an early return needs no close of its own: the destructor of access does it and
  // keeps the code and message that the failing line recorded.
  if (!access.Open()) return FailAsStep(kLetter);
  WriteReport("eFuse Info", true);
  if (!Read4ByteReg(efuse::kRegFuseBits, efuse::kFuseSelector)) return FailAsStep(kLetter);
  uint32_t fuses = RegisterValue(*this);
  if (!quiet) {
    WriteReport(UartLine(fuses), true);
    WriteReport(JtagLine(fuses), true);
  }

  if (mode == 1) {
    const bool uartDisabled = (fuses & efuse::kUartDisabled) != 0;
    const bool jtagDisabled = (fuses & efuse::kJtagDisabled) != 0;
    // The match is exact both ways: with uartMustBeDisabled false, a drive whose UART is already
    // cut fails as well.
    if (uartMustBeDisabled != uartDisabled)
      return FailStep("M_D53", uartMustBeDisabled ? "UART Must be Disable" : "UART Must be Enable", true);
    WriteReport("     Check UART information Pass.", true);
    if (jtagMustBeDisabled != jtagDisabled)
      return FailStep("M_D53", jtagMustBeDisabled ? "JTAG Must be Disable" : "JTAG Must be Enable", true);
    WriteReport("     Check JTAG information Pass.", true);
    return true;
  }

  if (!Read4ByteReg(efuse::kRegFuseBits, efuse::kFuseSelector)) return FailAsStep(kLetter);
  fuses = RegisterValue(*this);
  const int32_t trim = (fuses & efuse::kTrimGoodDie) != 0 ? 1 : 0;
  WriteReport(FormatText("    Trim good die : %02x", trim), true);
  if (!Read4ByteReg(efuse::kRegDieId, efuse::kFuseSelector)) return FailAsStep(kLetter);
  // Copied out now because the read of kRegLotIc reuses the command buffer, and the decode needs
  // both values.
  const uint32_t dieIdReg = RegisterValue(*this);
  if (!Read4ByteReg(efuse::kRegLotIc, efuse::kFuseSelector)) return FailAsStep(kLetter);
  const efuse::DieIdentity die = efuse::DecodeDieIdentity(dieIdReg, RegisterValue(*this));
  // The order is shared: fields[i] goes to m_DieIdentity[i + 1] and is named by kNames[i + 1],
  // with slot 0 left for the trim bit. Change all three together.
  const uint32_t fields[7] = {die.y, die.x, die.waferId, die.lotId4, die.lotId3, die.lotId2, die.lotId1};
  // The identity is stored before it is judged, so m_DieIdentity holds this drive's values even
  // when a check below fails.
  m_DieIdentity[0] = trim;
  for (int i = 0; i < 7; ++i) m_DieIdentity[i + 1] = static_cast<int32_t>(fields[i]);
  WriteReport(FormatText("Get Controller ID : %02X_%02X_%02X_%02X_%02X_%02X_%02X", die.y, die.x, die.waferId,
                         die.lotId4, die.lotId3, die.lotId2, die.lotId1),
              true);

  // quiet drops more than the printing: the CTL version read, the trim and zero checks and the
  // step's own close are in this block too. A quiet run leaves the close to the destructor, where
  // a failure does not fail the step.
  if (!quiet) {
    static const char* const kNames[8] = {"Trim good die", "Y Coordination", "X Coordination", "Wafer ID",
                                          "Lot ID 4",      "Lot ID 3",       "Lot ID 2",       "Lot ID 1"};
    for (int i = 0; i < 8; ++i) WriteReport(FormatText("    %s : %02x", kNames[i], m_DieIdentity[i]), true);
    if (!Read4ByteReg(efuse::kRegCtlVersion, efuse::kCtlVersionSelector)) return FailAsStep(kLetter);
    const uint32_t ctl = efuse::kCtlVersion.Get(RegisterValue(*this));
    WriteReport(FormatText("    CTL Version : %02x", ctl), true);

    // The trim bit is demanded from CTL version 2 upwards: version 1 with trim 0 passes, version 2
    // with trim 0 ends in M_D52.
    if (ctl > 1 && trim != 1) return FailStep("M_D52", FormatText("Trim good die Must be one %02x", trim), true);
    // The first zero field ends the step. With waferId 0 the loop stops at i = 2 and reports
    // kNames[3], "Wafer ID".
    for (int i = 0; i < 7; ++i) {
      if (fields[i] == 0)
        return FailStep("M_D52", FormatText("%s Must not be zero %02x", kNames[i + 1], fields[i]), true);
    }
    if (!access.Close()) return FailAsStep(kLetter);
  }

  m_ElapsedSec = static_cast<double>(NowMs() - m_StartClock) / 1000.0;
  WriteReport(FormatText("Check eFuse OK, Total take %.3f sec.", m_ElapsedSec), false);
  return true;
}

// Each pass reads the fuses afresh and cuts what is both wanted and still enabled. A failed cut
// power-cycles the drive and starts a new pass.
bool CMPEngine::CutEFuse(bool cutUart, bool cutJtag, bool /*cutAes*/) {
  struct Fuse {
    uint32_t selector;
    const char* doLine;
    const char* doneLine;
    const char* failMessage;
    const char* retryLine;
  };
  static const Fuse kUart = {efuse::kCutUart, "     Do Cut UART...", "     UART DISABLE",
                             "issue DoCut_EFuse command failed_UART DISABLE !",
                             "     DoCut_EFuse UART DISABLE Fail -> Rerty"};
  static const Fuse kJtag = {efuse::kCutJtag, "     Do Cut JTAG...", "     JTAG DISABLE",
                             "issue DoCut_EFuse command failed_JTAG DISABLE !",
                             "     DoCut_EFuse JTAG DISABLE Fail -> Rerty"};

  int retries = 0;
  for (;;) {
    WriteReport("Current eFuse Info:", true);
    // Both stay false for an unsupported controller, so the loop below then skips both fuses.
    bool uartEnabled = false;
    bool jtagEnabled = false;
    if (m_SupportedController) {
      // Lives for this block alone: the access is closed again before the key and cut commands are
      // sent.
      EFuseAccess access(*this);
      if (!access.Open()) return FailAsStep(kLetter);
      if (!Read4ByteReg(efuse::kRegFuseBits, efuse::kFuseSelector)) return FailAsStep(kLetter);
      const uint32_t fuses = RegisterValue(*this);
      WriteReport(UartLine(fuses), true);
      WriteReport(JtagLine(fuses), true);
      if (!access.Close()) return FailAsStep(kLetter);
      uartEnabled = (fuses & efuse::kUartDisabled) == 0;
      jtagEnabled = (fuses & efuse::kJtagDisabled) == 0;
    }

    bool startOver = false;
    for (const auto& [wanted, enabled, fuse] :
         {std::tuple{cutUart, uartEnabled, &kUart}, std::tuple{cutJtag, jtagEnabled, &kJtag}}) {
      // This makes starting over harmless: if UART was cut and JTAG then failed, the next pass
      // reads UART as disabled and leaves it alone.
      if (!wanted || !enabled) continue;
      WriteReport(fuse->doLine, true);
      if (!SetAPKeyWithRetry(1, 300)) return false;
      if (m_Command->DoCut_EFuse(fuse->selector, 1)) {
        Pause(50);
        WriteReport(fuse->doneLine, true);
        continue;
      }
      if (retries >= kMaxCutRetries) return FailStep("T_x18", fuse->failMessage, true);
      ++retries;
      WriteReport(fuse->retryLine, true);
      if (!PowerResetCard(true)) return false;
      Pause(800);
      // Leaves the fuse loop instead of trying the same fuse again, since the flags read before
      // the power reset may no longer hold.
      startOver = true;
      break;
    }
    if (startOver) {
      // The stop request is looked at between passes, after a failed cut, and not between the two
      // fuses.
      if (StopRequested()) return false;
      continue;
    }
    WriteReport("Do Cut_EFuse Pass.", true);
    return true;
  }
}

// True for versions 0 and 1 alone. Version 2 sets both flags and an unknown version sets neither;
// both return false without a FailStep call here.
bool CMPEngine::CheckICVer() {
  m_StartClock = NowMs();
  EFuseAccess access(*this);
  if (!access.Open()) return FailAsStep(kLetter);
  if (!Read4ByteReg(efuse::kRegLotIc, efuse::kFuseSelector)) return FailAsStep(kLetter);
  const uint32_t reg = RegisterValue(*this);
  // Cleared once the register has been read, so a failure before this point leaves the flags of
  // the previous check in place.
  m_bIcQX7310 = 0;
  m_bIcRM5170 = 0;
  m_bIcThirdFlag = 0;
  switch (efuse::kIcVersion.Get(reg)) {
    case 0:
    case 1:
      m_bIcQX7310 = 1;
      WriteReport("   IC Ver: QX7310", true);
      break;
    case 2:
      m_bIcQX7310 = 1;
      m_bIcRM5170 = 1;
      WriteReport("   IC Ver: RM5170", true);
      break;
    default: WriteReport(FormatText("   IC Ver: unKnown-0x%x", efuse::kIcVersionByte.Get(reg)), true); break;
  }
  // Closed before the verdict, so that a failing close is reported whichever version was found.
  if (!access.Close()) return FailAsStep(kLetter);
  if (!m_bIcQX7310 || m_bIcRM5170) return false;
  m_ElapsedSec = static_cast<double>(NowMs() - m_StartClock) / 1000.0;
  WriteReport(FormatText("Check ICVer. OK, Total take %.3f sec.", m_ElapsedSec), true);
  return true;
}
