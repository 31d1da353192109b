// The run modes of the legacy page: slot watches that colour the status box as
// drives are removed and inserted (6, 7, 9), and the serial scan (8), in which
// the operator scans each drive's serial number before the run. Each makes the
// engine without the elapsed-time control. The loops end when the page says so
// (g_DetectPolling, g_SerialScanStop, the run state) or the run's stop is raised.
#include <functional>

#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "platform/ColorEditModel.h"
#include "platform/MessageBox.h"
#include "run/MPWorker.h"
#include "run/RunState.h"
#include "run/SerialScanPrompt.h"

namespace {

constexpr uint32_t kWatchPauseMs = 500;
constexpr uint32_t kScanWaitPauseMs = 200;
constexpr int kLegacySlots = 24;

bool NoDrive(int detect) { return detect == 4 || detect == 5 || detect == 255; }

}  // namespace

void CMPWorker::PaintBox(uint32_t textColor, uint32_t backColor, const std::string* text) {
  if (!m_pStatusBox) return;
  m_pStatusBox->SetStatusColors(textColor, backColor);
  if (text) m_pStatusBox->SetText(*text);
  m_pStatusBox->Invalidate();
}

void CMPWorker::EndLegacy(bool powerOff) {
  if (powerOff && m_pEngine && TesterMode()) PowerOffSlot();
  m_pEngine.reset();
}

// Mode 6: one look at the slot: a new drive shows the slot ready, a removed one
// marks the slot.
void CMPWorker::RunOneDetect() {
  m_pEngine = MakeEngine(0);
  if (!m_pEngine) return;
  const int detect = DetectCard();
  const int state = g_SlotState.Get(m_SlotNo);
  if (detect == 1 && state == 4) {
    PaintBox(0xFFFFFF, 0xFF6400, &m_SlotText);
    SetProgress(0);
    g_SlotState.Set(m_SlotNo, 2);
  } else if (detect == 4 && state == 2) {
    PaintBox(0x0000FF, 0x000000, nullptr);
    g_SlotState.Set(m_SlotNo, 4);
  }
  EndLegacy(true);
}

// Polls the slot every 500 ms while the page watches its slots; true as soon as
// `seen` accepts a card-detect reply.
bool CMPWorker::WatchSlot(const std::function<bool(int detect)>& seen) {
  while (g_DetectPolling != 0) {
    if (seen(DetectCard())) return true;
    if (!Pause(kWatchPauseMs)) return false;
  }
  return false;
}

// Mode 7: marks the removal of a tested drive by its verdict, then waits for the
// next drive.
void CMPWorker::RunRemovalThenInsertion() {
  m_pEngine = MakeEngine(0);
  if (!m_pEngine) return;
  if (WatchSlot([](int detect) { return detect == 4; })) {
    const int state = g_SlotState.Get(m_SlotNo);
    if (state == 0) PaintBox(0x000000, 0x6464FF, nullptr);
    if (state == 1) PaintBox(0x000000, 0x008000, nullptr);
  }
  if (g_DetectPolling == 1 && WatchSlot([this](int detect) {
        const int state = g_SlotState.Get(m_SlotNo);
        return detect == 1 && (state == 0 || state == 1);
      })) {
    const std::string text = FormatText(" %d ", m_SlotNo);
    PaintBox(0xFFFFFF, 0xFF6400, &text);
    SetProgress(0);
  }
  EndLegacy(!m_StopIfFail);
}

// Mode 9: greys the box when a tested drive is removed.
void CMPWorker::RunRemovalMark() {
  m_pEngine = MakeEngine(0);
  if (!m_pEngine) return;
  if (WatchSlot([](int detect) { return detect == 4; })) {
    const int state = g_SlotState.Get(m_SlotNo);
    if (state == 0 || state == 1) PaintBox(0x000000, 0x808080, nullptr);
  }
  EndLegacy(true);
}

// Mode 8: waits for a drive, asks for its serial number under the serial-scan
// lock, waits until every slot of the page has been scanned and asks once, for
// all slots, whether the scan is complete.
void CMPWorker::RunSerialScan() {
  m_pEngine = MakeEngine(0);
  if (!m_pEngine) return;
  for (;;) {
    const int detect = DetectCard();
    if (detect == 1) {
      PaintBox(0xFFFFFF, 0xFF6400, &m_SlotText);
      SetProgress(0);
      break;
    }
    if (g_SlotState.Get(m_SlotNo) == 4 && NoDrive(detect)) ReportStatus({4, "", ""});
    if (GetRunState() == 3) return EndLegacy(true);
    if (g_SerialScanStop == 2) break;
    if (!Pause(kWatchPauseMs)) return EndLegacy(true);
  }
  if (g_SerialScanStop == 2) {
    if (GetRunState() == 4) {
      SetRunState(2);
      PaintBox(0x000000, 0x00A5FF, nullptr);
    } else {
      SetRunState(3);
      ReportStatus({4, "", ""});
    }
    return EndLegacy(true);
  }

  g_ScannedSerial.Set(m_SlotNo, "");
  {
    std::unique_lock lock(RunLock(kSerialScanLock));
    PaintBox(0x000000, 0x00A5FF, nullptr);
    const std::shared_ptr<ISerialScanPrompt> prompt = GetSerialScanPrompt();
    const SerialScanAnswer answer = prompt ? prompt->Ask(m_SlotNo) : SerialScanAnswer{};
    if (!answer.confirmed) {
      g_SlotResult.Set(m_SlotNo, kSlotResultSerialScanCancelled);
      SetRunState(3);
      ReportStatus({4, "", ""});
      lock.unlock();
      return EndLegacy(true);
    }
    g_ScannedSerial.Set(m_SlotNo, answer.serial);
    if (g_bSecondCode) g_ScannedSerial2.Set(m_SlotNo, answer.secondCode);
    g_SlotResult.Set(m_SlotNo, kSlotResultSerialScanned);
  }
  SetRunState(2);
  ReportStatus({-1, "Wait...", ""});

  for (;;) {
    if (g_SerialScanStop == 2) return EndLegacy(false);
    bool scanning = false;
    for (int i = 0; m_pRunState && i < kLegacySlots; ++i)
      if (m_pRunState[i].load(std::memory_order_acquire) == 1) scanning = true;
    if (!scanning) break;
    if (!Pause(kScanWaitPauseMs)) return EndLegacy(false);
  }

  std::unique_lock lock(RunLock(kSerialScanLock));
  if (g_SerialScanConfirm == 0) {
    g_SerialScanConfirm = 1;
    if (plat::MessageBox("All Serial Number have scan?", "Confirm", plat::MB_OKCANCEL | plat::MB_ICONQUESTION) !=
        plat::IDOK)
      g_SerialScanConfirm = 2;
  }
  const bool refused = g_SerialScanConfirm == 2;
  lock.unlock();
  EndLegacy(!refused);
}
