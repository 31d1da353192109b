// The burn-in log readout: its flow, the pre-check form, the gates, the log reads
// and the verdict (see MPEngine.h and RdtReadout.h). The phases live in
// MPEngineRdt*.cpp.
#include <algorithm>
#include <cstring>

#include "device/ByteOrder.h"
#include "device/DriveCommand.h"
#include "device/FolderHelpers.h"
#include "device/layouts/IdentifyLayout.h"
#include "device/layouts/InfoBlockLayout.h"
#include "device/layouts/RdtLogLayout.h"
#include "device/layouts/SystemInfoLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/ProgressTarget.h"
#include "engine/RdtReadout.h"
#include "engine/RecipeKeys.h"
#include "engine/rules/SafeFileName.h"
#include "platform/Files.h"

namespace {

// A log is read in chunks whose sector offset is a 16-bit field: a longer log
// cannot be addressed and is refused.
constexpr uint32_t kMaxLogSectors = 0x10000;
// The good-card marks of info page 0, where MP and QC write them: the MP mark
// and the burn-in mark of a drive MP took from its burn-in.
constexpr uint32_t kInfoPageMpOk = infoblock::kGoodMarkMp;
constexpr uint32_t kInfoPageRdtGood = infoblock::kGoodMarkBurnIn;
// Byte offset in the info page of the byte that holds both marks; the two constants above are bit
// masks tested against it.
constexpr size_t kInfoPageFlags = infoblock::kGoodMark;

// Moves the bar relative to where it stands, so the caller can share one bar between several
// steps. A null target is accepted and nothing is moved.
void Advance(CProgressTarget* progress, int by) {
  if (progress != nullptr) progress->SetPos(progress->GetPos() + by);
}

}  // namespace

// ---- RdtCsvFile ----

bool RdtCsvFile::Open(const std::string& folder, const std::string& path, CMPEngine& engine) {
  if (GetDirectorySize(folder) == 0) MakeDirectoryPath(folder);
  engine_ = &engine;
  path_ = path;
  text_.clear();
  // An empty file is written at once, so a path that can't be written fails here and not after the
  // log has been read out. The contents go out later, in Close.
  open_ = plat::WriteNewFile(path, std::string());
  return open_;
}

// Writes the whole collected text over the empty file made by Open. Clearing open_ makes a second
// Close do nothing. The engine is kept as a pointer, so it must still exist at this point.
void RdtCsvFile::Close() {
  if (open_) engine_->CheckRecordWrite(plat::WriteNewFile(path_, text_), "burn-in log", path_);
  open_ = false;
}

// ---- RdtReadout ----

bool RdtReadout::Fail(const std::string& code, const std::string& message) {
  // The error is set before the report is written. The fixed false result lets a caller end its
  // phase with "return Fail(...)"; pass is left as it was.
  e.SetError(code, message);
  e.WriteFailReport();
  return false;
}

// Records a failure without ending the readout: the caller goes on, and CheckRDTResult returns
// false at its end because pass is down. CheckRDTResult raises pass just before the bad-block
// phase, so an earlier call would be lost; earlier phases have to use Fail.
void RdtReadout::FailVerdict(const std::string& code, const std::string& message) {
  pass = false;
  Fail(code, message);
}

// On failure the step letter is changed before the report is written, and the report is already
// out when this returns, so callers just return false.
bool RdtReadout::Key(bool checkFlag) {
  if (e.SetAPKeyWithRetry(checkFlag ? 1 : 0, 300)) return true;
  e.ReplaceErrorStepLetter('T');
  e.WriteFailReport();
  return false;
}

std::string RdtReadout::CsvFolder(const char* kind) const {
  return FormatText("%s\\%s\\%s", e.m_RootFolder.c_str(), "RDT", kind);
}

// For kind "DDR" in slot 3 the name is DDR_<serial>_3.csv. The serial is text sent by the drive,
// so it is made fit for a file name first; it must be filled in before a phase opens its CSV.
std::string RdtReadout::CsvPath(const char* kind) const {
  return FormatText("%s\\%s_%s_%d.csv", CsvFolder(kind).c_str(), kind, SafeFileNamePart(serial).c_str(),
                    e.Slot().slotNo);
}

std::string RdtReadout::CsvHeader() const {
  // The capacity is a whole-number division, so 122104 MB is shown as 119 GB.
  return FormatText(
      "Serial Number: %s   F/W Version: %s   SSD Capacity: %d GB   AP Version: %s   Flash Number: %d   "
      "FlashID: %s",
      serial.c_str(), e.Drive().running.name.c_str(), static_cast<int>(e.Drive().systemInfo.physicalSizeMB / 1024),
      toolVersion.c_str(), e.Drive().ceCount, flashIdText.c_str());
}

bool RdtReadout::ReadLog(int kind, uint32_t sectors, std::vector<uint8_t>& log, const char* failMessage) {
  if (sectors > kMaxLogSectors) {
    return Fail("I_T51", FormatText("%s Log size %u sectors out of range", failMessage, sectors));
  }
  // The buffer is sized in whole sectors and starts as zeros. With zero sectors the loop doesn't
  // run: the result is an empty log and success, with no command sent.
  log.assign(static_cast<size_t>(sectors) * rdtlog::kSectorBytes, 0);
  std::vector<uint8_t> transfer(rdtlog::kChunkBytes);
  for (uint32_t at = 0; at < sectors; at += rdtlog::kChunkSectors) {
    // The last chunk may be short: 2 * kChunkSectors + 3 sectors are read as two full chunks and
    // one of 3.
    const uint32_t count = std::min(rdtlog::kChunkSectors, sectors - at);
    // The special log's remainder is read with the key set without the read-back check.
    if (!Key(kind != kSpecialLog || count == rdtlog::kChunkSectors)) return false;
    // Cleared for each chunk, so that bytes of the chunk before can't pass for data of this one.
    std::fill(transfer.begin(), transfer.end(), 0);
    bool read = false;
    switch (kind) {
      case 0: read = e.m_Command->Get_RDT_Temperature_Time_Log(transfer.data(), 0, at, count); break;
      case 1: read = e.m_Command->Get_RDT_BadBlock_Log(transfer.data(), 0, at, count); break;
      // This command takes the count before the offset, the other three the offset before the
      // count. Both are plain integers, so a swap would still compile.
      case kSpecialLog: read = e.m_Command->Get_RDT_BadBlock_SpecialLog(transfer.data(), count, at); break;
      default: read = e.m_Command->Get_RDT_SDR_Log(transfer.data(), 0, at, count); break;
    }
    if (!read) return Fail("I_T51", failMessage);
    // Only count sectors are copied: the log ends there, and a full chunk would run past its end
    // when the last one is short.
    std::memcpy(log.data() + static_cast<size_t>(at) * rdtlog::kSectorBytes, transfer.data(),
                static_cast<size_t>(count) * rdtlog::kSectorBytes);
  }
  return true;
}

// ---- the operation ----

bool CMPEngine::CheckRDTResult(bool saveCsv, int /*unused*/, CProgressTarget* progress, int span, bool dramOnly,
                               bool preCheckOnly, uint8_t* rdtInfo64, BlockInfoRecord* blockSummary,
                               bool ignoreFlashFailures) {
  RdtReadout r(*this);
  r.saveCsv = saveCsv;
  r.dramOnly = dramOnly;
  r.ignoreFlashFailures = ignoreFlashFailures;
  r.rdtInfo = rdtInfo64;
  r.summary = blockSummary;
  r.dynamicCe = recipe::Number("Options", "AutoCapacity_DynamicCE_En") != 0;
  std::memset(m_RdtSlcLaterBad, 0, sizeof m_RdtSlcLaterBad);

  // The pre-check succeeds only while the burn-in code is running. Past that point each path
  // fails, and the info page is read just to choose the code: no MP mark gives M_T29, both marks
  // give M_T49, the MP mark alone gives M_T23.
  if (preCheckOnly) {
    if (!m_Drive.running.romMode) return r.Fail("M_T50", "Device NOT run on RDT FW and run on Boot Mode !!!");
    if (m_Drive.running.rdtCodeRunning) return true;
    if (!r.Key(true)) return false;
    std::memset(m_Buffer512A, 0, sizeof m_Buffer512A);
    if (!m_Command->DirectReadInfoBlock(m_Buffer512A, 0))
      return r.Fail("I_T45", "Issue ReadInfoPage Command Failed!!!");
    const uint8_t flags = m_Buffer512A[kInfoPageFlags];
    if (!(flags & kInfoPageMpOk)) return r.Fail("M_T29", "Device run on Normal Code(MP Fail), Can't get RDT Table.!!!");
    if (flags & kInfoPageRdtGood)
      return r.Fail("M_T49", "Device run on Normal Code(MP OK), And have RDT Good Card Mark!!!");
    return r.Fail("M_T23", "Device run on Normal Code(MP OK), Can't get RDT Table.!!!");
  }

  // Gates.
  if (!m_Drive.running.rdtCodeRunning) return r.Fail("M_T35", "Device NOT run on RDT FW !!!");
  if (!GetSystemInfo()) return FailAsStep('T');
  uint8_t page[identify::kBytes] = {};
  if (!m_Command->Identify(page)) return r.Fail("I_T06", "Issue Identify Command Fail.");
  NoteReportedSerial(page);
  if (recipe::Number("Options", "Skip_RDT_Status_Check") == 0) {
    const uint8_t marks = page[identify::kBurnInMarks];
    const bool started = (marks & identify::kBurnInStartMark) != 0;
    const bool ended = (marks & identify::kBurnInEndMark) != 0;
    if (started) {
      r.Report("   RDT Flash start mark ok.");
    } else {
      m_Result.message = FormatText("   Don't got RDT Flash testing start mark. (%02x)", marks);
      r.Report(m_Result.message);
    }
    if (ended) {
      r.Report("   RDT Flash end mark ok.");
    } else {
      m_Result.message = FormatText("   Don't got RDT Flash testing end mark. (%02x)", marks);
      r.Report(m_Result.message);
    }
    // Neither mark, or an end mark without a start mark, stops here. A start mark alone sets the
    // error but goes on, so the logs are still reported; inProgress makes the temperature phase
    // accept a missing info record or end mark, and the readout is failed at the end.
    if (!started && !ended) return r.Fail("M_T18", "Don't do RDT Testing !!!");
    if (!started) return r.Fail("M_T24", "RDT Testing not completed !!!");
    if (!ended) {
      SetError("M_T24", "RDT Testing not completed !!!");
      r.inProgress = true;
    }
  }
  r.serial = identify::TrimmedText(page, identify::kSerial);
  m_Drive.running.name = identify::TrimmedText(page, identify::kFwRevision);

  // Log sizes and loops from the raw system information.
  if (!r.Key(true)) return false;
  std::fill(m_CmdBuffer.begin(), m_CmdBuffer.end(), 0);
  if (!m_Command->GetSystemInfo(m_CmdBuffer.data(), 1)) return r.Fail("I_T08", "Issue GetSystemInfo Command Failed.");
  const uint8_t* si = m_CmdBuffer.data();
  // Rounds up, so a partly filled last sector is read too. The clamp comes before the cast: a huge
  // size stays huge and is refused by ReadLog instead of wrapping to a small one.
  auto sectorsOf = [](uint64_t bytes) {
    return static_cast<uint32_t>(
        std::min<uint64_t>((bytes + rdtlog::kSectorBytes - 1) / rdtlog::kSectorBytes, UINT32_MAX));
  };
  // The counts are widened before multiplying. In 32 bits, 0x20000000 records of 8 bytes would
  // wrap to 0 and look like an empty log.
  r.badBlockSectors = sectorsOf(uint64_t{byteorder::GetLe32(si + rdtlog::kSysBadBlockLogUnits)} * rdtlog::kUnitBytes);
  r.temperatureSectors = sectorsOf(uint64_t{byteorder::GetLe32(si + rdtlog::kSysTemperatureRecords)} * 8);
  r.dramSectors = sectorsOf(uint64_t{byteorder::GetLe32(si + rdtlog::kSysDramRecords)} * 8);
  r.specialSectors = sectorsOf(uint64_t{byteorder::GetLe32(si + rdtlog::kSysSpecialLogUnits)} * rdtlog::kUnitBytes);
  m_RdtSpecialLogSectors = r.specialSectors;
  m_Drive.systemInfo.rdtLoops = si[sysinfo::kRdtLoops];
  m_Drive.systemInfo.rdtFastPageLoops = si[sysinfo::kRdtFastPageLoops];
  // Copied because si points into m_CmdBuffer, which other engine commands overwrite.
  std::memcpy(r.sysinfo, si, sizeof r.sysinfo);
  r.Report(FormatText("m_RDT_Loops= %d, m_RDTFastPageLoops= %d", m_Drive.systemInfo.rdtLoops,
                      m_Drive.systemInfo.rdtFastPageLoops));

  // Runs first because the burn-in's own result code is found in this log and can end the readout
  // before the other logs are read.
  if (!r.TemperaturePhase()) return false;

  if (recipe::Number("BardCode Setting", "GetSN_From_SelfBNLog") == 1) {
    if (r.serial.empty()) return r.Fail("S_T15", "GetSN_From_SelfBNLog is empty, Check used RDT F/W version!");
    KeepSerialNumber(r.serial);
  }
  if (!CheckFlashID(false, false)) return FailAsStep('T');
  r.flashIdText = FormatText("%02xh %02xh %02xh %02xh %02xh %02xh %02xh", m_FlashId[0], m_FlashId[1], m_FlashId[2],
                             m_FlashId[3], m_FlashId[4], m_FlashId[5], m_FlashId[6]);
  r.SpecValues();
  r.Report("Read RDT Log:");
  r.Report(FormatText("[start]Total CE Number=%d,Die per CE=%d", m_Drive.ceCount, m_Drive.systemInfo.diesPerFlash));
  r.toolVersion = FormatText("%d.%02x %s", 2, 5, "");

  if (!r.SpecialPhase()) return false;

  // From here on a failed check may lower pass and let the remaining phases report; the phases
  // above end the readout at once.
  r.pass = true;
  if (!dramOnly && !r.BadBlockPhase()) return false;
  Advance(progress, span / 2);

  if (!r.DramPhase()) return false;
  if (!r.ClosingChecks()) return false;
  // A burn-in that started and has not ended is not a pass, whichever logs were read.
  if (r.inProgress) r.FailVerdict("M_T24", "RDT Testing not completed !!!");
  // The failure was already set and reported by FailVerdict, so nothing is added here.
  if (!r.pass) return false;
  Advance(progress, span / 2);
  r.Report("[end]Read RDT Log ok.");
  return true;
}
