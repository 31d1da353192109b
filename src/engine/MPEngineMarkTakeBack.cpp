// The marks a station takes back when it fails after it may have left them on the
// drive: the stage marks of info page 0 and burn-in firmware in flash.
#include <cstring>

#include "device/DriveCommand.h"
#include "device/layouts/InfoBlockLayout.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"

namespace {

constexpr uint8_t kTakeBackEraseType = 0x01;  // erase the flash, keep the bad-block table

}  // namespace

bool CMPEngine::ClearGoodCardMarks(uint8_t bits) {
  if (!SetAPKeyWithRetry(1, 300)) return FailAsStep('Q');
  uint8_t page[infoblock::kSize] = {};
  if (!m_Command->DirectReadInfoBlock(page, 0))
    return FailStep("I_Q10", "Issue ReadInfoPage Command Failed, before clearing the GoodCard Mark.", true);
  const uint8_t marks = page[infoblock::kGoodMark];
  if (std::memcmp(page + infoblock::kMaker, "Vortel", 6) != 0 || (marks & bits) == 0) {
    m_MarksAtRisk &= static_cast<uint8_t>(~bits);
    return true;
  }
  page[infoblock::kGoodMark] = static_cast<uint8_t>(marks & ~bits);
  if (!SetAPKeyWithRetry(1, 300)) return FailAsStep('Q');
  if (!m_Command->DirectWriteInfoBlock(page, 0))
    return FailStep("I_Q10", "Issue Write Info Block Command Failed, clearing the GoodCard Mark.", true);
  Pause(300);
  if (!SetAPKeyWithRetry(1, 300)) return FailAsStep('Q');
  // The drive carries none of them now: nothing of them is left to take back.
  m_MarksAtRisk &= static_cast<uint8_t>(~bits);
  WriteReport(FormatText("GoodCard Mark cleared (%02x -> %02x).", marks, page[infoblock::kGoodMark]), true);
  return true;
}

bool CMPEngine::TakeBackMarks() {
  if (!MarksAtRisk()) return true;
  const StepResult kept = m_Result;
  m_TakingBackMarks = true;
  WriteReport("Take back the marks of a failed test.", true);
  if (m_MarksAtRisk != 0) ClearGoodCardMarks(m_MarksAtRisk);
  if (m_BurnInFirmwareAtRisk) {
    WriteReport("Erase the burn-in firmware.", true);
    if (EraseAllBlock(kTakeBackEraseType, 1, nullptr, 0, 0)) m_BurnInFirmwareAtRisk = false;
  }
  m_TakingBackMarks = false;
  m_Result = kept;
  const bool takenBack = !MarksAtRisk();
  WriteReport(takenBack ? "Marks taken back." : "Marks NOT taken back!!", true);
  return takenBack;
}
