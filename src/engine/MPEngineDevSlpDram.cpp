// DEVSLP check and DRAM test: the device-sleep signal driven through the tester
// board (the drive enables the feature, goes quiet while the signal is asserted,
// wakes when it is released and still runs its firmware), and the drive's DRAM
// written with a random pattern by DMA, read back and compared.
#include <algorithm>
#include <cstring>
#include <random>

#include "device/DriveCommand.h"
#include "device/layouts/BoardReplyLayout.h"
#include "engine/ChunkPattern.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/ProgressTarget.h"
#include "engine/RecipeKeys.h"

namespace {

constexpr char kDevSlpLetter = 'W';
constexpr char kDramLetter = 'S';
constexpr int kEnablePasses = 10;
constexpr double kWatchSec = 10.0;
constexpr uint32_t kPinAssert = 1;
constexpr uint32_t kPinRelease = 2;
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kPatternSectors = 128;
constexpr uint32_t kWideSectors = 256;
constexpr uint32_t kProbeSectors = 255;
constexpr uint32_t kMaxChunkTester = 256;  // sent as count 0, as ATA reads it
constexpr uint32_t kMaxChunkBridge = 255;  // a bridge cannot carry a count of 0

}  // namespace

bool CMPEngine::CheckDEVSLP() {
  // Refused before anything reaches the board (the fail report's card detect too).
  if (!m_Command->IsU2A() && !m_Slot.board.infoValid)
    return FailStep("P_W19", "Tester F/W must ~v3.03 for check DEVSLP !", false);
  if (!ReadIdentifyInfo(0, false)) return FailAsStep(kDevSlpLetter);
  if (!m_Command->DEVSLP_IO_Control(kPinRelease))
    return FailStep("T_W11", "     issue DEVSLP_IO_Control disable command failed !", true);
  if (m_SupportedController) Pause(2000);

  // The feature: sent again after a pause when refused once.
  auto setFeature = [this](uint32_t on) {
    if (m_Command->DEVSLP_SET_Feature(on)) return true;
    Pause(500);
    return m_Command->DEVSLP_SET_Feature(on);
  };
  bool enabled = false;
  for (int pass = 0; pass < kEnablePasses && !enabled; ++pass) {
    if (!setFeature(1)) return FailStep("T_W10", "issue DEVSLP_SET_Feature enable command failed !", true);
    if (!ReadIdentifyInfo(0, false)) return FailAsStep(kDevSlpLetter);
    enabled = m_bDevSleepEnabled != 0;
    if (enabled) break;
    WriteReport(FormatText("     DEVSLP_SET_Feature enable, retry_%d", pass + 1), false);
    if (!Pause(300)) break;
  }
  if (!enabled) return FailStep("T_W10", "DEVSLP NOT enable after set feature 10 times !", true);
  WriteReport("   DEVSLP_SET_Feature enable.", false);

  if (!m_Command->DEVSLP_IO_Control(kPinAssert))
    return FailStep("T_W11", "issue DEVSLP_IO_Control enable command failed !", true);
  Pause(200);
  WriteReport("   DEVSLP_IO_Control enable.", false);
  Pause(m_SupportedController ? 4000 : 2000);

  // The drive must leave the ready state while the signal is asserted.
  uint8_t state = 0;
  uint32_t word = 0;
  uint64_t watch = NowMs();
  for (;;) {
    const bool stopped = !Pause(300);
    if (!GetCardState(state, word, false) || state != kCardDone) break;
    if (static_cast<double>(NowMs() - watch) / 1000.0 > kWatchSec || stopped)
      return FailStep("T_W11", FormatText("     Device Status == 0x%02x after IO_Control Enable !", state), true);
  }

  if (!m_Command->DEVSLP_IO_Control(kPinRelease))
    return FailStep("T_W11", "issue DEVSLP_IO_Control disable command failed !", true);
  // ... and come back once it is released.
  watch = NowMs();
  for (;;) {
    const bool stopped = !Pause(300);
    if (!GetCardState(state, word, true)) {
      ReplaceErrorStepLetter(kDevSlpLetter);
      return false;
    }
    if (state == kCardDone) break;
    if (static_cast<double>(NowMs() - watch) / 1000.0 > kWatchSec || stopped)
      return FailStep("T_W11", FormatText("     Device Status != 0x50 (0x%02x) after IO_Control disable !", state),
                      true);
  }

  if (!ChkRC(2, false, false, "", nullptr)) return FailAsStep(kDevSlpLetter);
  WriteReport("   DEVSLP_IO_Control disable.", false);
  if (!setFeature(0)) return FailStep("T_W10", "issue DEVSLP_SET_Feature disable command failed !", true);
  Pause(300);
  WriteReport("   DEVSLP_SET_Feature disable", false);
  if (!GetCardState(state, word, true)) {
    ReplaceErrorStepLetter(kDevSlpLetter);
    return false;
  }
  if (state != kCardDone) return FailStep("T_W10", "Device Status must= 0x50 when DEVSLP Set Feature disable !", true);
  WriteReport("Check DEVSLP Done.", true);
  return true;
}

bool CMPEngine::SDRWriteReadTest(CProgressTarget* progress, int share, uint8_t sizeOnly) {
  m_UseUsb3Transfer = 0;
  const int half = share / 2;
  const uint64_t start = NowMs();
  auto advance = [&] {
    if (progress != nullptr) progress->SetPos(progress->GetPos() + half);
  };

  if (!GetSystemInfo()) return FailAsStep(kDramLetter);
  const int recipeSize = recipe::Number("Options", "DDRSize");
  if (recipeSize != m_Drive.systemInfo.dramSizeMB)
    return FailStep("D_S01", FormatText("Wrong DDR Size.(Ini:%d-Get:%d)", recipeSize, m_Drive.systemInfo.dramSizeMB),
                    true);
  if (sizeOnly) return true;
  if (!PageAreasReady()) return FailAsStep(kDramLetter);
  WriteReport(FormatText("Do SDR Write/Read Test, SDR Size= %d MB", m_Drive.systemInfo.dramSizeMB), false);

  uint8_t* pattern = m_PageAreaBase[0].data();
  uint8_t* readBack = m_PageAreaBase[1].data();
  const DiscardWhenDone done(m_PageAreaBase[0], m_PageAreaBase[1]);  // dead once the test ends
  auto fillRandom = [&](uint32_t sectors) {
    std::mt19937 rng(static_cast<uint32_t>(NowMs() / 1000));
    for (uint32_t i = 0; i < sectors * kSectorBytes; ++i) pattern[i] = static_cast<uint8_t>(rng());
  };
  fillRandom(kPatternSectors);

  if (m_Slot.board.type >= 4 && m_Slot.board.infoValid && m_Slot.board.usbGeneration == 3) {
    std::memset(pattern, 0, kProbeSectors * kSectorBytes);
    if (m_Command->DMA_Write_DDR(pattern, kProbeSectors, 0)) {
      m_UseUsb3Transfer = 1;
      WriteReport("SATA3 Tester, enable USB3-SATA3 transfer.", false);
    }
  }

  uint32_t chunk = m_UseUsb3Transfer ? kWideSectors : kPatternSectors;
  const int sc = recipe::Number("Write_Read DDR", "SC");
  if (sc != 0) {
    const int most = static_cast<int>(m_Command->IsU2A() ? kMaxChunkBridge : kMaxChunkTester);
    chunk = static_cast<uint32_t>(std::clamp(sc, 1, most));
    if (static_cast<int>(chunk) != sc)
      WriteReport(FormatText("     SC=%d is outside 1..%d sectors, %u used.", sc, most, chunk), true);
  }
  fillRandom(chunk);

  const uint32_t range = m_Drive.systemInfo.dramTestStart;  // sectors of DRAM to test
  const uint32_t bytes = chunk * kSectorBytes;
  // The last chunk that would reach or pass the end of the range is left out.
  for (uint32_t at = 0; static_cast<uint64_t>(at) + chunk < range; at += chunk) {
    if (!m_Command->DMA_Write_DDR(pattern, chunk, at))
      return FailStep("I_S30", FormatText("     DMA_Write_DDR on 0x%x Failed !!", at), true);
  }
  advance();
  // The read-back buffer is all zero before every read: cleared here once, then by
  // each compare.
  std::memset(readBack, 0, bytes);
  for (uint32_t at = 0; static_cast<uint64_t>(at) + chunk < range; at += chunk) {
    if (!m_Command->DMA_Read_DDR(readBack, chunk, at))
      return FailStep("I_S31", FormatText("     DMA_Read_DDR on 0x%x Failed !!", at), true);
    if (!datapath::ChunkPattern::Held(pattern).CompareAndClear(readBack, bytes)) {
      SaveBufferToFile(".\\ReadBackDDR-3.txt", pattern, static_cast<int>(bytes));
      SaveBufferToFile(".\\ReadBackDDR-6.txt", readBack, static_cast<int>(bytes));
      return FailStep("D_S02", FormatText("     Compare DDR on 0x%x Failed", at), true);
    }
  }
  advance();

  m_Result.message =
      FormatText("DMA Write_Read SDR test ok, Total take %.3f sec.", static_cast<double>(NowMs() - start) / 1000.0);
  WriteReport(m_Result.message, true);
  return true;
}
