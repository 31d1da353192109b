// Boot-code DRAM test: the whole DRAM written with one random 64 KiB pattern
// through the program-RAM commands, read back and compared, chunk by chunk.
#include <cstring>
#include <random>

#include "device/ByteOrder.h"
#include "device/DriveCommand.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/ProgressTarget.h"
#include "engine/RecipeKeys.h"

namespace {

// First address of the DRAM window. Chunk k starts at kDramBase + k * kChunkBytes, so chunk 3 is
// at 0x60030000.
constexpr uint32_t kDramBase = 0x60000000;
constexpr uint32_t kChunkBytes = 0x10000;
// Must stay equal to kChunkBytes / 512: 128 * 512 = 0x10000. The chunk address advances by bytes
// while the transfers count sectors.
constexpr uint32_t kChunkSectors = 128;

using byteorder::PutLe32;

}  // namespace

bool CMPEngine::SDRTestOnBootCode(CProgressTarget* progress, int span) {
  // The span counts from the position at entry, so the test can be one part of a longer progress
  // bar.
  const int end = (progress ? progress->GetPos() : 0) + span;
  const int half = span / 2;
  m_StartClock = NowMs();
  auto stepProgress = [&]() {
    // Moves only while the result stays below the end. With span 10 from position 0, the first
    // call sets 5 and the second leaves it there, as 10 is not below 10.
    if (progress && progress->GetPos() + half < end) progress->SetPos(progress->GetPos() + half);
  };

  m_Drive.systemInfo.dramSizeMB = recipe::Number("Options", "DDRSize");
  if (m_Drive.systemInfo.dramSizeMB == 0) {
    // A size of 0 skips the test and counts as passed.
    WriteReport("     Get SDR size=0 on INI file.", true);
    return true;
  }
  // The window ends at the top of the 32-bit address space: 2560 MB fit exactly.
  if (m_Drive.systemInfo.dramSizeMB < 0 ||
      static_cast<uint64_t>(m_Drive.systemInfo.dramSizeMB) * (1u << 20) > (1ull << 32) - kDramBase)
    return FailStep("I_C20", FormatText("DDRSize=%d MB does not fit the DRAM window", m_Drive.systemInfo.dramSizeMB),
                    true);

  // Has to come before the pattern and read-back pointers are taken from the page areas.
  if (!PageAreasReady()) return FailAsStep('C');

  // Computed in 64 bits, since 2560 MB in bytes exceeds 32 bits. For 512 MB this gives 1048576
  // sectors, 8192 chunks and a rest of 0.
  const uint64_t sectors = static_cast<uint64_t>(m_Drive.systemInfo.dramSizeMB) * 1048576 / 512;
  const uint32_t chunks = static_cast<uint32_t>(sectors / kChunkSectors);
  const uint32_t rest = static_cast<uint32_t>(sectors % kChunkSectors);

  uint8_t* pattern = m_PageAreaBase[0].data();
  uint8_t* readBack = m_PageAreaBase[1].data();
  // The seed is the clock in whole seconds, so the pattern differs from run to run; the read pass
  // compares with the buffer in memory and never generates it again.
  std::mt19937 rng(static_cast<uint32_t>(NowMs() / 1000));
  for (uint32_t i = 0; i < kChunkBytes; ++i) pattern[i] = static_cast<uint8_t>(rng() % 32768);

  // Points the next program-RAM transfer at chunk k for `count` sectors, each
  // command behind the key; false once a failure is recorded.
  auto openChunk = [&](uint32_t k, uint32_t count) {
    if (!SetAPKeyWithRetry(1, 300)) return FailAsStep('C');
    std::memset(m_PageBuffer, 0, 512);
    // The first 8 bytes of the sector carry the start address and the byte count, both
    // little-endian. The size check above keeps the sum within 32 bits: the last chunk of 2560 MB,
    // k = 40959, starts at 0xFFFF0000.
    PutLe32(m_PageBuffer, kDramBase + k * kChunkBytes);
    PutLe32(m_PageBuffer + 4, count * 512);
    if (!m_Command->DirectWriteSRAM(m_PageBuffer, 1, 0, 0))
      return FailStep("I_C20", "Issue DirectWriteSRAM cmd. Failed !!", true);
    // The key is set again for the transfer that the caller issues next.
    if (!SetAPKeyWithRetry(1, 300)) return FailAsStep('C');
    return true;
  };

  // Write pass.
  for (uint32_t k = 0; k <= chunks; ++k) {
    const bool last = k == chunks;
    const uint32_t count = last ? rest : kChunkSectors;
    // The round k == chunks is for the sectors beyond the last full chunk; with none left the loop
    // ends here.
    if (count == 0) break;
    if (!openChunk(k, count)) return false;
    if (!m_Command->ISPProgramPRAM(pattern, count, false))
      return FailStep("I_C13",
                      last ? std::string("ISPProgramPRAM_Write DDR_lasted failed !!")
                           : FormatText("ISPProgramPRAM_DDR Write_loop:%u failed !!", k),
                      true);
  }
  WriteReport("     Write SDR done, on Boot Code.", true);
  stepProgress();

  // Read pass.
  for (uint32_t k = 0; k <= chunks; ++k) {
    const bool last = k == chunks;
    const uint32_t count = last ? rest : kChunkSectors;
    if (count == 0) break;
    if (!openChunk(k, count)) return false;
    // The buffer still holds the previous chunk, which equals the pattern. Without clearing it, a
    // transfer that delivered nothing could pass the compare.
    std::memset(readBack, 0, kChunkBytes);
    if (!m_Command->ISPReadPRAM_DDR(readBack, count, 1))
      return FailStep("I_C13",
                      last ? std::string("ISPProgramPRAM_Read DDR_lasted failed !!")
                           : FormatText("ISPProgramPRAM_DDR Read_loop:%u failed !!", k),
                      true);
    // Only the sectors transferred are compared. The first mismatch saves both buffers and ends
    // the test.
    if (std::memcmp(readBack, pattern, count * 512) != 0) {
      SaveBufferToFile(".\\SDR_WriteData.txt", pattern, static_cast<int>(count * 512));
      SaveBufferToFile(".\\SDR_Readdata.txt", readBack, static_cast<int>(count * 512));
      return FailStep(
          "I_C13",
          last ? std::string("Compare SDR Data Failed_lasted") : FormatText("Compare SDR Data Failed_loop=%u", k),
          true);
    }
  }
  WriteReport("     Read/Compare SDR done, on Boot Code.", true);
  stepProgress();
  WriteReport(FormatText("Write-Read SDR on Boot Code Done- Total take %.3f sec.",
                         static_cast<double>(NowMs() - m_StartClock) / 1000.0),
              true);
  return true;
}
