// Data-path tests: write a pattern through standard ATA transfers, read it back,
// compare and clear, over two areas with DMA, one area with PIO, and a range at
// the end of the drive in loops; and the chunked transfers.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device/DriveCommand.h"
#include "engine/ChunkPattern.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/ProgressTarget.h"
#include "engine/RecipeKeys.h"
#include "engine/rules/DataPathPlan.h"
#include "platform/Files.h"

namespace {

using datapath::Chunk;
using datapath::TransferForm;

// Converts between sector counts and byte lengths throughout: a chunk of 128 sectors is 128 * 512
// = 65536 bytes.
constexpr uint32_t kSector = 512;
// The probe sends this many sectors from the read-back area, so that area must hold at least 1024
// * 512 = 524288 bytes.
constexpr uint32_t kProbeSectors = 1024;
constexpr uint32_t kChunkedPiece = 128;

bool Disable48() { return recipe::Number("Options", "Disable48BitCommand") == 1; }

// The "BGA_NAND_uSSD" product keeps what the test wrote.
bool KeepWrittenData() {
  const std::string size = TrimText(recipe::Text("Device Info", "SSD Size", 21));
  // Compares the 13 characters of the literal without regard to case, so a longer size text that
  // starts with them, such as "bga_nand_ussd_64", matches too.
  return strncasecmp(size.c_str(), "BGA_NAND_uSSD", 13) == 0;
}

// An LBA in hexadecimal, at least `width` digits.
std::string Hex(uint64_t lba, int width) { return FormatText("%0*llx", width, static_cast<unsigned long long>(lba)); }

// Moves the bar relative to where it stands, so several steps can share one bar. A null bar or a
// delta of zero or less changes nothing.
void Advance(CProgressTarget* progress, int delta) {
  if (progress && delta > 0) progress->SetPos(progress->GetPos() + delta);
}

// The random pattern of a test: seeded with the clock's milliseconds.
datapath::ChunkPattern RandomPattern() { return datapath::ChunkPattern::Random(CMPEngine::NowMs()); }

// The write-read burn-in's pattern of loop `loop` (from 0), over the whole chunk.
datapath::ChunkPattern BurnInPattern(int loop) {
  // Loops 1 to 5 have fixed patterns; loop 0 and those from 6 on fall to the default and get
  // random data, so the list does not start over.
  switch (loop) {
    case 1: return datapath::ChunkPattern::Counting();
    case 2: return datapath::ChunkPattern::Filled(0x10);
    case 3: return datapath::ChunkPattern::Filled(0x01);
    case 4: return datapath::ChunkPattern::Filled(0x00);
    case 5: return datapath::ChunkPattern::Filled(0xFF);
    default: return RandomPattern();
  }
}

// The steps' shared pieces.
class DataPath {
 public:
  // Takes references into the engine's two page areas, so a test builds this object after
  // PageAreasReady has succeeded. It sits on the test's stack, which ties done_ to every way out
  // of the test.
  DataPath(CMPEngine& e, bool disable48)
      : e_(e), disable48_(disable48), done_(e.m_PageAreaBase[0], e.m_PageAreaBase[1]) {}

  uint8_t* Pattern() const { return e_.m_PageAreaBase[0].data(); }
  uint8_t* ReadBack() const { return e_.m_PageAreaBase[1].data(); }

  // The first `bytes` of `pattern` in the pattern area, for the writes.
  uint8_t* LayPattern(const datapath::ChunkPattern& pattern, uint32_t bytes) {
    // Also called after a failed compare, to put the expected bytes back for the dump, since
    // DropPattern may have discarded them by then.
    pattern.Lay(Pattern(), bytes);
    return Pattern();
  }
  // After the writes: a pattern the compare makes again keeps no copy while the
  // chunks are read back.
  void DropPattern(const datapath::ChunkPattern& pattern) {
    // A pattern that cannot be made again has its sole copy in this area, and discarding it would
    // leave the compare without anything to check against.
    if (pattern.Remade()) e_.m_PageAreaBase[0].Discard();
  }
  // Before the first read: the read-back area all zero.
  uint8_t* ClearReadBack() {
    // The compare relies on these zeros: bytes left from an earlier chunk would match the pattern
    // even if the read delivered nothing.
    e_.m_PageAreaBase[1].Discard();
    return ReadBack();
  }

  // Hands back FailStep's result, so a test can set its error and leave in one return statement.
  bool Fail(const std::string& code, const std::string& message) { return e_.FailStep(code, message, true); }
  // Another step failed: its code with the letter K, and the fail report.
  bool FailWithK() { return e_.FailAsStep('K'); }

  // Board type 2 needs the adjustment in any case, types 3 and 4 when their output voltage is 2.
  // SetTestVoltage and RestoreVoltage both ask here, so the board fields must not change between
  // the two calls.
  bool NeedsVoltage() const {
    return e_.Slot().board.type == 2 ||
           ((e_.Slot().board.type == 3 || e_.Slot().board.type == 4) && e_.Slot().board.outputVoltage == 2);
  }
  bool SetTestVoltage() {
    if (!NeedsVoltage()) return true;
    int level = recipe::Number("Options", "AdjustRWtestVoltage");
    // A recipe value of 0 counts as not set and takes level 53.
    if (level == 0) level = 53;
    return e_.AdjustCardVoltage(level) ? true : FailWithK();
  }
  bool RestoreVoltage() {
    if (!NeedsVoltage()) return true;
    // Level 1 ends the test voltage, whatever level SetTestVoltage chose.
    return e_.AdjustCardVoltage(1) ? true : FailWithK();
  }

  // The SATA3 tester's block commands (layout B) in 1024-sector pieces.
  void ProbeUsb3(uint64_t lba) {
    // Reset before the conditions are checked, so a result from an earlier test cannot carry over
    // when the probe is not tried.
    e_.m_UseUsb3Transfer = 0;
    if (e_.Slot().board.type <= 3 || disable48_ || !e_.Slot().board.infoValid || e_.Slot().board.usbGeneration != 3)
      return;
    // The probe is a real write: it puts 1024 sectors of zeros at lba and destroys what was there.
    // The tests therefore run it before they write their pattern. A refused probe is no test
    // failure; the flag stays 0 and ChunkSectors sizes the chunks for that.
    if (e_.m_Command->WriteDataUDMA48Usb3(ClearReadBack(), kProbeSectors, lba)) {
      e_.m_UseUsb3Transfer = 1;
      e_.WriteReport("SATA3 Tester, use USB3 transfer.", true);
    }
  }

  // Sectors per command for a drive of `logical` sectors.
  uint32_t ChunkSectors(uint64_t logical) {
    // The size is settled once per test from the board and the drive's whole capacity, while
    // Transfer picks the command form anew for each LBA. It reads the flag set by ProbeUsb3, so
    // the probe has to come first.
    const bool usb3Form = e_.Slot().board.type >= 4 && !disable48_;
    const bool layoutA = !usb3Form && !disable48_ && logical > datapath::k28BitLimit;
    // The burn-in section's SC sets the chunk size of the two copy-compare tests as well, as they
    // share this method.
    const int sc = recipe::Number("Write_Read BurnIn", "SC");
    bool clamped = false;
    // Layout A commands and a U2A bridge both limit the sector count to what one byte can express.
    const bool oneByteCount = layoutA || e_.m_Command->IsU2A();
    const uint32_t n = datapath::TransferSectors(e_.m_UseUsb3Transfer != 0, sc, usb3Form, oneByteCount, clamped);
    // An SC that does not fit is replaced and logged, and the test goes on with the adjusted size.
    if (clamped)
      e_.WriteReport(FormatText("     [Write_Read BurnIn] SC=%d does not fit the transfer, %u sectors used", sc, n),
                     true);
    return n;
  }

  bool Transfer(bool write, bool pio, uint8_t* buffer, uint32_t sectors, uint64_t lba) {
    CDriveCommand& c = *e_.m_Command;
    const uint32_t bytes = sectors * kSector;
    // The form depends on the LBA, so one test can mix forms as it moves across the drive.
    switch (datapath::ChooseTransfer(e_.Slot().board.type, disable48_, lba)) {
      case TransferForm::Ata28:
        if (pio) return write ? c.WriteDataPIO(buffer, bytes, lba) : c.ReadDataPIO(buffer, bytes, lba);
        return write ? c.WriteDataUDMA(buffer, bytes, lba) : c.ReadDataUDMA(buffer, bytes, lba);
      case TransferForm::LayoutA48:
        if (pio) return write ? c.WriteDataPIO48(buffer, bytes, lba) : c.ReadDataPIO48(buffer, bytes, lba);
        return write ? c.WriteDataUDMA48(buffer, bytes, lba) : c.ReadDataUDMA48(buffer, bytes, lba);
      case TransferForm::LayoutB48:
        // Layout B takes its length in sectors where the other forms take bytes, and it has no PIO
        // variant here, so the PIO test also goes through these UDMA calls.
        return write ? c.WriteDataUDMA48Usb3(buffer, sectors, lba) : c.ReadDataUDMA48Usb3(buffer, sectors, lba);
    }
    // Reached when the chosen form is none of the three; the caller then reports it as a failed
    // transfer.
    return false;
  }

  bool Flush() {
    if (e_.m_Command->FLUSH_CACHE()) return true;
    return Fail("I_x32", "issue FLUSH_CACHE command failed!!!");
  }

  // Measures from m_StartClock, which the test must have set, and leaves the result in the engine
  // too. A start of 1000 and a present clock of 3500 give 2.5 seconds.
  double Elapsed() {
    e_.m_NowClock = CMPEngine::NowMs();
    e_.m_ElapsedSec = static_cast<double>(e_.m_NowClock - e_.m_StartClock) / 1000.0;
    return e_.m_ElapsedSec;
  }

 private:
  CMPEngine& e_;
  bool disable48_;
  DiscardWhenDone done_;  // what the test wrote and read is dead once it ends
};

}  // namespace

// Writes every chunk of both areas first and only then reads, compares and zeroes them chunk by
// chunk. The recipe can skip either area, and the first failure ends the test.
bool CMPEngine::CopyCompareTestDMA(CProgressTarget* progress, int span) {
  if (!PageAreasReady()) return FailAsStep('K');
  const bool skipBegin = recipe::Number("RD Debug", "WR_DisBegin") == 1;
  const bool skipEnd = recipe::Number("RD Debug", "WR_DisEnd") == 1;
  const bool disable48 = Disable48();
  // Comes before the first use of the board type, since the probe, the chunk size, the command
  // form and the voltage check all depend on it. The slot keeps the value after the test.
  if (m_Command->IsU2A()) m_Slot.board.type = 4;
  DataPath dp(*this, disable48);

  if (!ReadIdentifyInfo(1, false)) return dp.FailWithK();
  const uint64_t logical = m_Drive.logicalSizeSectors;
  const int loops = datapath::DmaLoops(m_Drive.systemInfo.physicalSizeMB);

  WriteReport(FormatText("Copy-Compare Test Start: Flash Num=%d, Logical Size=%d MB", m_Drive.ceCount,
                         static_cast<int>(logical / 2048)),
              true);
  m_StartClock = NowMs();
  dp.ProbeUsb3(1024);
  const uint32_t n = dp.ChunkSectors(logical);
  const uint32_t chunkBytes = n * kSector;

  // The pattern: a file of the engineer's, else random bytes.
  datapath::ChunkPattern pattern = datapath::ChunkPattern::Held(dp.Pattern());
  uint8_t* written = dp.Pattern();
  const std::string patternFile = TrimText(recipe::Text("RD Debug", "WR Pattern File"));
  if (!patternFile.empty()) {
    // Zeroes the whole chunk first, so a shorter file is padded: a 1000-byte file in a 65536-byte
    // chunk is followed by 64536 zero bytes.
    std::memset(written, 0, chunkBytes);
    const std::string path = ".\\" + patternFile;
    if (!plat::FileExists(path)) return dp.Fail("S_K01", "Create Pattern File handle Failed: INVALID_HANDLE_VALUE.");
    const uint64_t size = plat::FileSize(path);
    if (size == 0) return dp.Fail("S_K04", "Read MP BIN File fail: Byte=0.");
    // Limits the copy to the size of the pattern area; the rest of a longer file is ignored.
    const uint64_t take = std::min<uint64_t>(size, kPageAreaSize[0]);
    std::optional<std::vector<uint8_t>> content = plat::ReadWholeFile(path, 64u << 20);
    if (!content) return dp.Fail("S_K04", "Read Pattern File Error!!!");
    // Without this check a short read would let the copy below run past the end of the content.
    if (content->size() < take)
      return dp.Fail(
          "S_K04", FormatText("Read MP BIN File fail: Read Byte(%ld) != filesize", static_cast<long>(content->size())));
    std::memcpy(written, content->data(), static_cast<size_t>(take));
    SaveBufferToFile(".\\WRPattern.txt", written, static_cast<int>(chunkBytes));
  } else {
    // Replaces the held pattern with one that can be generated, which may let DropPattern release
    // the area before the read-back.
    pattern = RandomPattern();
    dp.LayPattern(pattern, chunkBytes);
  }

  if (!dp.SetTestVoltage()) return false;
  if (!SetAPKeyWithRetry(1, 300)) return dp.FailWithK();
  ClearCurrentBuffer();

  datapath::DmaPlan plan = datapath::PlanDma(logical, loops, n, disable48);
  if (plan.area2Clamped)
    WriteReport(FormatText("     Logical Size 0x%llx is smaller than the end area, Area2 starts at LBA 0",
                           static_cast<unsigned long long>(logical)),
                true);
  // Fails when no area that is still wanted has a chunk, as the test would otherwise pass without
  // a transfer. With both areas skipped on purpose the check does not apply, and the test goes
  // straight on to the flush.
  if ((skipBegin || plan.area1.chunks.empty()) && (skipEnd || plan.area2.chunks.empty()) && !(skipBegin && skipEnd))
    return dp.Fail("F_K17", FormatText("Logical Size=0x%llx too small for the Copy-Compare areas",
                                       static_cast<unsigned long long>(logical)));

  // One share for each write pass and each read pass. The division rounds down, so a span of 10
  // moves the bar by 2 per pass and 8 in all; a skipped area adds nothing.
  const int quarter = span / 4;
  if (!skipBegin) {
    // The count is widened to 64 bits before the multiplication so the product cannot overflow.
    // With 2048 sectors to the MB, 128 sectors times 16 loops are logged as 1 MB.
    WriteReport(FormatText("     Write begin %d MB", static_cast<int>(static_cast<uint64_t>(n) * loops / 2048)), true);
    for (const Chunk& c : plan.area1.chunks) {
      if (!dp.Transfer(true, false, written, c.sectors, c.lba))
        return dp.Fail("F_K17", "Write Data In UDMA Mode Failed,LBA=0x" + Hex(c.lba, 8));
    }
    Advance(progress, quarter);
    WriteReport(
        FormatText("     Area1: start LBA=0x%llx, End LBA= 0x%llx", static_cast<unsigned long long>(plan.area1.start),
                   static_cast<unsigned long long>(plan.area1.End())),
        true);
  }
  if (!skipEnd) {
    WriteReport(FormatText("     Write End %d MB", static_cast<int>(static_cast<uint64_t>(n) * loops / 2048)), true);
    for (const Chunk& c : plan.area2.chunks) {
      if (!dp.Transfer(true, false, written, c.sectors, c.lba))
        return dp.Fail("F_K17", "Write Data In UDMA Mode Fail,LBA=0x" + Hex(c.lba, 8));
    }
    Advance(progress, quarter);
    WriteReport(
        FormatText("     Area2: start LBA=0x%llx, End LBA= 0x%llx", static_cast<unsigned long long>(plan.area2.start),
                   static_cast<unsigned long long>(plan.area2.End())),
        true);
  }

  // The read-back buffer is all zero before every read: cleared here once, then
  // by each compare for the clearing write, which leaves it as it is.
  dp.DropPattern(pattern);
  uint8_t* readBack = dp.ClearReadBack();
  // One buffer serves three steps, so their order matters: the read fills it, a matching compare
  // zeroes it, and the same zeros are then written over the chunk on the drive.
  auto readCompareClear = [&](const datapath::Area& area, bool first) {
    for (const Chunk& c : area.chunks) {
      const uint32_t bytes = c.sectors * kSector;
      // The width is a minimum: LBA 0x800 shows as 00000800 for the first area and as 000800 for
      // the second.
      if (!dp.Transfer(false, false, readBack, c.sectors, c.lba))
        return dp.Fail("F_K18", "Read Data In UDMA Mode Failed,LBA=0x" + Hex(c.lba, first ? 8 : 6));
      if (!pattern.CompareAndClear(readBack, bytes)) {
        // Lays the pattern again for the dump, because the area may have been discarded before the
        // read-back began.
        const uint8_t* expected = dp.LayPattern(pattern, bytes);
        if (first) {
          // Dumps of the first area carry the failing LBA in their names, while those of the
          // second use fixed names.
          SaveBufferToFile(".\\WRTest_DMA_GBuffer31_0x" + Hex(c.lba, 8) + ".bin", expected, static_cast<int>(bytes));
          SaveBufferToFile(".\\WRTest_DMA_GBuffer61_0x" + Hex(c.lba, 8) + ".bin", readBack, static_cast<int>(bytes));
        } else {
          SaveBufferToFile(".\\WRTest_DMA_GBuffer32.txt", expected, static_cast<int>(bytes));
          SaveBufferToFile(".\\WRTest_DMA_GBuffer62.txt", readBack, static_cast<int>(bytes));
        }
        return dp.Fail("F_K19", "Compare Data In UDMA Mode Failed,LBA=0x" + Hex(c.lba, 8));
      }
      // The buffer holds zeros here because the compare has just matched and cleared it.
      if (!dp.Transfer(true, false, readBack, c.sectors, c.lba))
        return dp.Fail("F_K17", "Clear Data In UDMA Mode Failed,LBA=0x" + Hex(c.lba, first ? 8 : 6));
    }
    Advance(progress, quarter);
    return true;
  };
  if (!skipBegin) {
    WriteReport(
        FormatText("     Read_Compare_Clear begin %d MB", static_cast<int>(static_cast<uint64_t>(n) * loops / 2048)),
        true);
    if (!readCompareClear(plan.area1, true)) return false;
  }
  if (!skipEnd) {
    WriteReport(
        FormatText("     Read_Compare_Clear End %d MB", static_cast<int>(static_cast<uint64_t>(n) * loops / 2048)),
        true);
    if (!readCompareClear(plan.area2, false)) return false;
  }

  // The flush is sent while the test voltage is still applied, so the clearing writes leave the
  // drive's cache before the voltage changes.
  if (!dp.Flush()) return false;
  Pause(500);
  if (!dp.RestoreVoltage()) return false;
  WriteReport(FormatText("Copy-Compare Test OK- Total take %2.3f sec.", dp.Elapsed()), true);
  return true;
}

// Follows the same write, then read-compare-clear course as the DMA test, over a single area and
// with random data. Each of the two passes is worth half the span.
bool CMPEngine::CopyCompareTestPIO(CProgressTarget* progress, int span) {
  if (!PageAreasReady()) return FailAsStep('K');
  const bool keep = KeepWrittenData();
  const bool disable48 = Disable48();
  DataPath dp(*this, disable48);

  if (!ReadIdentifyInfo(1, false)) return dp.FailWithK();
  const uint64_t logical = m_Drive.logicalSizeSectors;
  const int loops = datapath::PioLoops(m_Drive.systemInfo.physicalSizeMB);

  WriteReport(FormatText("Copy-Compare Test Start: Logical Size=%d MB", static_cast<int>(logical / 2048)), true);
  m_StartClock = NowMs();
  // The probe lands just past the middle of the drive: with 250069680 logical sectors it writes at
  // LBA 125035864.
  dp.ProbeUsb3(logical / 2 + 1024);
  const uint32_t n = dp.ChunkSectors(logical);
  const uint32_t chunkBytes = n * kSector;
  const datapath::ChunkPattern pattern = RandomPattern();
  // Every chunk is written from the start of this one buffer, so all carry the same bytes and each
  // compare begins at the pattern's first byte.
  uint8_t* written = dp.LayPattern(pattern, chunkBytes);
  if (!dp.SetTestVoltage()) return false;
  if (!SetAPKeyWithRetry(1, 300)) return dp.FailWithK();
  ClearCurrentBuffer();

  const datapath::Area area = datapath::PlanPio(logical, loops, n, disable48);
  for (const Chunk& c : area.chunks) {
    if (!dp.Transfer(true, true, written, c.sectors, c.lba))
      return dp.Fail("F_K11", "Write Data In PIO Mode Failed,LBA=0x" + Hex(c.lba, 8));
  }
  Advance(progress, span / 2);
  WriteReport(FormatText("     Area: start LBA=0x%llx, End LBA= 0x%llx", static_cast<unsigned long long>(area.start),
                         static_cast<unsigned long long>(area.End())),
              true);

  // The read-back buffer is all zero before every read: cleared here once, then by
  // each compare (the clearing write leaves it so).
  dp.DropPattern(pattern);
  uint8_t* readBack = dp.ClearReadBack();
  for (const Chunk& c : area.chunks) {
    const uint32_t bytes = c.sectors * kSector;
    if (!dp.Transfer(false, true, readBack, c.sectors, c.lba))
      return dp.Fail("F_K12", "Read Data In PIO Mode Failed,LBA=0x" + Hex(c.lba, 8));
    if (!pattern.CompareAndClear(readBack, bytes)) {
      SaveBufferToFile(".\\WRTest_PIO_GBuffer3.txt", dp.LayPattern(pattern, bytes), static_cast<int>(bytes));
      SaveBufferToFile(".\\WRTest_PIO_GBuffer6.txt", readBack, static_cast<int>(bytes));
      return dp.Fail("F_K13", "Compare Data In PIO Mode Failed,LBA=0x" + Hex(c.lba, 8));
    }
    // Leaving out the clearing write does not disturb the next read, since the compare has already
    // zeroed the buffer.
    if (keep) continue;
    if (!dp.Transfer(true, true, readBack, c.sectors, c.lba))
      return dp.Fail("F_K11", "Clear Data In PIO Mode Failed,LBA=0x" + Hex(c.lba, 8));
  }
  Advance(progress, span / 2);

  if (!dp.Flush()) return false;
  Pause(500);
  if (!dp.RestoreVoltage()) return false;
  WriteReport(FormatText("Copy-Compare Test OK- Total take %.3f sec.", dp.Elapsed()), true);
  return true;
}

// The capacityMode flag decides how amount is read: as GB when set, otherwise as a percentage of
// the logical size. Each loop writes the whole range, flushes, then reads it back, compares and
// clears it.
bool CMPEngine::WriteReadBurnInTest(CProgressTarget* progress, int span, float amount, uint8_t capacityMode,
                                    int loops) {
  if (!PageAreasReady()) return FailAsStep('K');
  const bool keep = KeepWrittenData();
  const bool disable48 = Disable48();
  DataPath dp(*this, disable48);
  if (capacityMode)
    WriteReport(FormatText("Do Write-Read BurnIn Test, Loop=%d, Capacity=%f GB", loops, static_cast<double>(amount)),
                true);
  else
    WriteReport(
        FormatText("Do Write-Read BurnIn Test, Loop=%d, Percent=%f %s", loops, static_cast<double>(amount), "%"), true);

  if (!ReadIdentifyInfo(1, false)) return dp.FailWithK();
  const uint64_t logical = m_Drive.logicalSizeSectors;
  // With 2048 sectors to the MB, an amount of 2 GB gives 2 * 1024 * 2048 = 4194304 sectors; 5
  // percent of 1000000 sectors gives 50000.
  const double sectors = capacityMode ? static_cast<double>(amount) * 1024.0 * 2048.0
                                      : static_cast<double>(amount) * static_cast<double>(logical) / 100.0;
  // A negative amount becomes 0, because converting a negative double to an unsigned integer is
  // undefined.
  const uint64_t length = sectors > 0 ? static_cast<uint64_t>(sectors) : 0;
  const datapath::BurnInPlan plan = datapath::PlanBurnIn(logical, length, disable48);
  WriteReport(FormatText("LogicalSize_Sectors=0x%llx", static_cast<unsigned long long>(logical)), true);
  WriteReport(FormatText("     StartLBA= %llx, EndLBA= %llx", static_cast<unsigned long long>(plan.begin),
                         static_cast<unsigned long long>(plan.end)),
              true);

  // Gives at least one pass and keeps the division below from dividing by zero.
  if (loops <= 0) loops = 1;
  // A loop is worth three steps, one for writing and two for read-compare-clear. A span of 100
  // over 4 loops gives 100 / 12 = 8 per step, so the bar moves 96 in all.
  const int step = span / (loops * 3);
  m_StartClock = NowMs();
  dp.ProbeUsb3(plan.begin + 1024);
  if (!dp.SetTestVoltage()) return false;
  const uint32_t n = dp.ChunkSectors(logical);
  const uint32_t chunkBytes = n * kSector;

  for (int i = 0; i < loops; ++i) {
    if (loops > 1) WriteReport(FormatText("Loop-%d:", i), true);
    const datapath::ChunkPattern pattern = BurnInPattern(i);
    // Laid anew in each loop, as the pattern changes and the previous loop may have discarded the
    // area.
    uint8_t* written = dp.LayPattern(pattern, chunkBytes);

    const uint64_t writeStart = NowMs();
    // The count is fetched in the loop condition, so a chunk of 0 sectors ends the pass and an
    // empty range writes nothing.
    for (uint64_t lba = plan.begin; uint32_t count = datapath::BurnInChunk(plan, lba, n); lba += count) {
      if (!dp.Transfer(true, false, written, count, lba))
        return dp.Fail("F_K17", "Write Data In UDMA Mode Failed,LBA=0x" + Hex(lba, 8));
    }
    Advance(progress, step);
    WriteReport(FormatText("     Write OK.- Total take %.3f sec.", static_cast<double>(NowMs() - writeStart) / 1000.0),
                true);
    // Sends the pattern out of the drive's write cache before the read-back starts.
    if (!dp.Flush()) return false;

    // The read-back buffer is all zero before every read: cleared here, then by
    // each compare (the clearing write leaves it so).
    dp.DropPattern(pattern);
    uint8_t* readBack = dp.ClearReadBack();
    const uint64_t readStart = NowMs();
    for (uint64_t lba = plan.begin; uint32_t count = datapath::BurnInChunk(plan, lba, n); lba += count) {
      const uint32_t bytes = count * kSector;
      if (!dp.Transfer(false, false, readBack, count, lba)) {
        SaveBufferToFile(".\\WRTest_ReadBuf.txt", readBack, static_cast<int>(bytes));
        return dp.Fail("F_K18", "Read Data In UDMA Mode Failed,LBA=0x" + Hex(lba, 8));
      }
      if (!pattern.CompareAndClear(readBack, bytes)) {
        // The last chunk of the range keeps its own dumps, even when it is a whole one.
        const bool whole = lba + n < plan.end;
        // With n = 128 and a range end of 1256, the chunk at LBA 1128 gives 1256 < 1256, which is
        // false, so it uses the names ending in 34 and 64.
        SaveBufferToFile(whole ? ".\\WRTest_DMA_GBuffer33.txt" : ".\\WRTest_DMA_GBuffer34.txt",
                         dp.LayPattern(pattern, bytes), static_cast<int>(bytes));
        SaveBufferToFile(whole ? ".\\WRTest_DMA_GBuffer63.txt" : ".\\WRTest_DMA_GBuffer64.txt", readBack,
                         static_cast<int>(bytes));
        return dp.Fail("F_K19", "Compare Data In UDMA Mode Failed,LBA=0x" + Hex(lba, 8));
      }
      // Kept data is overwritten by the next loop on the same range, so what stays on the drive is
      // the last loop's pattern.
      if (keep) continue;
      if (!dp.Transfer(true, false, readBack, count, lba))
        return dp.Fail("F_K17", "Clear Data In UDMA Mode Failed,LBA=0x" + Hex(lba, 8));
    }
    // Flushes the clearing writes too, so the time logged below includes them.
    if (!dp.Flush()) return false;
    Advance(progress, 2 * step);
    WriteReport(FormatText("     Read-Compare-Clear OK.- Total take %.3f sec.",
                           static_cast<double>(NowMs() - readStart) / 1000.0),
                true);
  }

  if (!SetAPKeyWithRetry(1, 300)) return dp.FailWithK();
  if (!dp.RestoreVoltage()) return false;
  WriteReport(FormatText("Copy-Compare Test OK- Total take %.3f sec.", dp.Elapsed()), true);
  return true;
}

// Splits the transfer into pieces of up to 128 sectors: 300 sectors go out as 128, 128 and 44, at
// lba, lba + 128 and lba + 256. Bytes beyond the last whole sector are not sent, and a length
// under 512 returns true without a command.
bool CMPEngine::WriteDataChunked(const uint8_t* buffer, uint32_t byteLength, uint64_t lba, uint8_t use48) {
  uint32_t sectors = byteLength / kSector;
  for (uint32_t done = 0; done < sectors;) {
    const uint32_t piece = std::min(kChunkedPiece, sectors - done);
    const uint8_t* p = buffer + static_cast<size_t>(done) * kSector;
    const uint64_t at = lba + done;
    bool ok;
    // The caller's use48 and the board type fix the form for the whole call; unlike in the tests
    // above, the LBA plays no part.
    if (!use48) ok = m_Command->WriteDataUDMA(p, piece * kSector, at);
    else if (m_Slot.board.type == 4) ok = m_Command->WriteDataUDMA48Usb3(p, piece, at);
    else ok = m_Command->WriteDataUDMA48(p, piece * kSector, at);
    // Stops at the first refused piece. Earlier pieces stay written and no error is set here, so
    // reporting is left to the caller.
    if (!ok) return false;
    done += piece;
  }
  return true;
}

// Mirrors WriteDataChunked, with the same pieces and choice of form. The buffer must have room for
// all whole sectors of byteLength; after a failure it holds the pieces read so far.
bool CMPEngine::ReadDataChunked(uint8_t* buffer, uint32_t byteLength, uint64_t lba, uint8_t use48) {
  uint32_t sectors = byteLength / kSector;
  for (uint32_t done = 0; done < sectors;) {
    const uint32_t piece = std::min(kChunkedPiece, sectors - done);
    uint8_t* p = buffer + static_cast<size_t>(done) * kSector;
    const uint64_t at = lba + done;
    bool ok;
    if (!use48) ok = m_Command->ReadDataUDMA(p, piece * kSector, at);
    else if (m_Slot.board.type == 4) ok = m_Command->ReadDataUDMA48Usb3(p, piece, at);
    else ok = m_Command->ReadDataUDMA48(p, piece * kSector, at);
    if (!ok) return false;
    done += piece;
  }
  return true;
}
