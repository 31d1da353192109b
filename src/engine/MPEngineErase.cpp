// Erase all and bad-block table build: the drive's firmware erases every block or
// builds its table by an erase type; the step waits for it, polled or not, with a
// time-out by size and a moving progress bar, and brings the drive back to a state
// in which the access key is accepted.
#include "device/DriveCommand.h"
#include "device/layouts/BoardReplyLayout.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/rules/EraseAllTiming.h"

namespace {

constexpr char kLetter = 'E';
// Rounds of SetAPKeyWithRetry, with 300 ms between them: five rounds mean four pauses, 1.2 s on
// top of the retries inside.
constexpr int kKeyAttempts = 5;
constexpr int kEraseTries = 5;
// Tested as a bit, so type 0x12 is a table build too, while kEraseWithoutKey is compared as a
// whole value.
constexpr uint8_t kBuildTable = 0x10;
constexpr uint8_t kEraseWithoutKey = 0x21;

// What the closing line says was done, by type.
const char* ClosingName(uint8_t type) {
  if (type & kBuildTable) return "Build Bad Block Table";
  switch (type) {
    case 0x01: return "Keep RUT";
    case 0x04:
    case 0x0D: return "Temp Scan";
    case 0x09: return "Full Erase All Block";
    default: return "Erase All Block";
  }
}

}  // namespace

bool CMPEngine::EraseAllBlock(uint8_t eraseType, uint8_t skipJump, CProgressTarget* progress, int progressSpan,
                              uint8_t polling) {
  WriteReport(FormatText("Do EraseAll Block, Type=0x%02x", eraseType), true);
  const uint64_t start = NowMs();  // the step's own total
  const eraseall::Timing timing = eraseall::ComputeTiming(
      m_Drive.systemInfo.physicalSizeMB, m_Drive.systemInfo.ceAddressMode, m_Slot.stationCode == 0, progressSpan);
  eraseall::Progress bar(progress, timing.stepSec, progressSpan);
  // Reads m_StartClock at each call, so the time-out counts from the last accepted command,
  // whereas start covers the whole step.
  auto elapsed = [this] { return static_cast<double>(NowMs() - m_StartClock) / 1000.0; };

  bool keyed = false;
  for (int i = 0; i < kKeyAttempts && !keyed; ++i) {
    if (i > 0) Pause(300);
    keyed = SetAPKeyWithRetry(1, 300);
  }
  if (!keyed) {
    // The recorded code is passed back in, so only the message changes.
    SetError(m_Result.code, "Issue AP_Key Command Failed, before EraseAllBlock Command.");
    return FailAsStep(kLetter);
  }

  uint8_t state = 0;
  uint32_t word = 0;
  bool done = false;
  // A polled run repeats the erase when the command is refused or ends with an error; an unpolled
  // one repeats it only on refusal.
  for (int left = kEraseTries; left > 0 && !done; --left) {
    const bool accepted = m_Command->EraseAllBlock(eraseType, polling != 0);
    if (accepted && polling) {
      m_StartClock = NowMs();
      for (;;) {
        // A stop is acted on after one more state read, so a drive that has just finished still
        // counts as finished.
        const bool stopped = !Pause(1000);
        m_Command->TriggerStatusPolling();
        if (!GetCardState(state, word, true)) return FailAsStep(kLetter);
        if (state == kCardDone) {
          // The done state alone is not success: a non-zero lbaLow leaves done false and the outer
          // loop sends the command again.
          done = m_CardDetectReply.registers.lbaLow == 0;
          break;
        }
        bar.Advance(elapsed());
        WriteReport(FormatText("     %.3f sec. status:0x%02x", elapsed(), state), true);
        // Ends the step without using up the remaining tries; a stop request gets the same code
        // and text as a time-out.
        if (elapsed() > timing.timeoutSec || stopped) return FailStep("F_E04", "EraseAllBlock Timeout", true);
      }
    } else if (accepted) {
      done = true;
    }
    if (!done && left > 1) WriteReport("Erase all block - Retry!!", true);
  }
  if (!done) return FailStep("F_E03", FormatText("Issue EraseAllBlock Command Failed, Mode=0x%02x", eraseType), true);

  // Without polling, done has so far meant accepted. The real end is awaited here, and a failure
  // is final.
  if (!polling) {
    m_StartClock = NowMs();
    for (;;) {
      const bool stopped = !Pause(300);
      if (!GetCardState(state, word, true)) return FailAsStep(kLetter);
      if (state == kCardDone) break;
      if (state == kCardFailed) {
        return FailStep("F_E03",
                        (eraseType & kBuildTable) ? "Build Bad Block Table Failed , Card State Is 0x51"
                                                  : "EraseAllBlock Failed , Card State Is 0x51",
                        true);
      }
      // 0x00 and 0xFF end the wait at once; other unfinished states keep it going until the
      // time-out.
      if (state == 0x00) return FailStep("F_E03", "EraseAllBlock Fail , Card State Is 0x00", true);
      if (state == 0xFF) return FailStep("F_E03", "EraseAllBlock Fail , Card State Is 0xFF", true);
      bar.Advance(elapsed());
      if (elapsed() > timing.timeoutSec || stopped) return FailStep("F_E04", "EraseAllBlock Timeout", true);
    }
  }

  // Table builds and type 0x21 finish without the jump and without a new key. skipJump drops the
  // jump but not the key.
  if (eraseType != kEraseWithoutKey && (eraseType & kBuildTable) == 0) {
    if (!skipJump && !JumpToBootCode()) {
      SetError(m_Result.code, "After Erase All, Jump to Boot Code Failed !!");
      return FailAsStep(kLetter);
    }
    if (!SetAPKeyWithRetry(0, 300)) {
      Pause(300);
      if (!SetAPKeyWithRetry(0, 300)) {
        SetError(m_Result.code, "AP-Key Failed, after EarseAll-ISPJump.");
        return FailAsStep(kLetter);
      }
    }
  }

  Pause(200);
  m_ElapsedSec = static_cast<double>(NowMs() - start) / 1000.0;
  WriteReport(FormatText("%s OK(%02x)- Total take %.3f sec.", ClosingName(eraseType), eraseType, m_ElapsedSec), false);
  return true;
}
