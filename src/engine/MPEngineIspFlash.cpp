// Flash programming through ISP and verify: the normal code of an image sent to
// the burner block by block, checked by the drive, programmed, read back and
// compared, then the jump into the new firmware; and the verify alone, which
// reads the firmware on flash back and compares it with the MP image.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "device/DriveCommand.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/rules/IspTransfers.h"
#include "platform/Files.h"

namespace {

// Programs the normal code of a firmware image into flash, or only checks what is there, with the
// same helpers around both jobs. LoadImageAndSendSeed leaves the image in m_PageAreaBase[0] and
// plans the blocks as offsets into it, so that buffer must stay unchanged until the last compare;
// m_PageAreaBase[1] takes what is read back. ISPProgramFlash adds the block transfer, the program
// command and the start of the new code, while VerifyFirmwareOnFlash goes from the seed straight
// to the read-back. The seed, block, program and read-back commands each get a fresh AP key first.
constexpr double kProgramReadyLimitSec = 30;
constexpr uint32_t kHeaderReadSectorsProgram = 8;
constexpr uint32_t kHeaderReadSectorsVerify = 32;
constexpr int kKeyTriesAfterJump = 20;
constexpr uint32_t kKeyPauseAfterJumpMs = 100;

constexpr const char* kDumpWritten = ".\\ISPVerify-W.txt";
constexpr const char* kDumpRead = ".\\ISPVerify-R.txt";

// Every slot writes the same two dump files: one pair at a time.
std::mutex g_dumpMutex;

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

bool StationSkipsBurnInVersion(int station) {
  return station == 1 || station == 3 || station == 4 || station == 5 || station == 8;
}

}  // namespace

// The file names are fixed, so a later failed compare writes over the pair of an earlier one. A
// failed write is only reported; the error the caller has set stays.
void CMPEngine::SaveVerifyDumps(const uint8_t* expected, const uint8_t* read, uint32_t bytes) {
  // Held over both writes, so that the W and R files belong to the same block of the same slot.
  std::lock_guard<std::mutex> lock(g_dumpMutex);
  for (const auto& [name, data] : {std::pair{kDumpWritten, expected}, std::pair{kDumpRead, read}}) {
    if (!plat::WriteFileAtomic(name, data, bytes))
      WriteReport(FormatText("Save %s failed (the compare failure stands).", name), true);
  }
}

// Stops at the first block that fails or differs, with the error set but not reported: the callers
// write the fail report. An empty list passes.
bool CMPEngine::ReadBackFlashBlocks(const std::vector<isp::Transfer>& blocks) {
  const uint8_t* image = m_PageAreaBase[0].data();
  uint8_t* readBack = m_PageAreaBase[1].data();
  for (const isp::Transfer& t : blocks) {
    if (!SetAPKeyWithRetry(1, 300)) {
      ReplaceErrorStepLetter('F');
      return false;
    }
    const uint32_t bytes = t.sectors * isp::kSectorBytes;
    // Cleared for each block, so that bytes left by an earlier read cannot stand in for data this
    // read did not deliver.
    std::memset(readBack, 0, bytes);
    if (!m_Command->ISPVerifyFlash(readBack, t.sectors, t.loop, 1)) {
      SetError("I_F29", t.remainder ? std::string("issue ISPVerifyFlash_remainder Failed !!")
                                    : FormatText("issue ISPVerifyFlash_loop:%d Failed !!", static_cast<int>(t.loop)));
      return false;
    }
    if (std::memcmp(readBack, image + t.source, bytes) != 0) {
      SetError("I_F29", t.remainder ? std::string("Compare Flash Code_remainder Failed !")
                                    : FormatText("Compare Flash Code_loop:%d Failed !", static_cast<int>(t.loop)));
      // Only the failing block is dumped, so offset 0 in both files is byte t.source of the image.
      SaveVerifyDumps(image + t.source, readBack, bytes);
      return false;
    }
  }
  return true;
}

// Writes the fail report itself on failure, so callers just return false.
bool CMPEngine::LoadImageAndSendSeed(const FirmwareLoadRequest& request, bool rdt, isp::FlashPlan& plan) {
  uint32_t length = 0;
  if (!LoadFirmwareImage(request, length)) {
    WriteFailReport();
    return false;
  }
  const uint8_t* image = m_PageAreaBase[0].data();
  if (!BINHeaderCheck(image, length, 1, rdt)) return FailAsStep('F');
  // A normal code that would send less than the firmware is refused here, before
  // anything reaches the drive: the read-back only compares what was sent.
  std::string error;
  if (!isp::PlanFlash(length, m_PramCodeSize, m_NormalCodeSize, plan, error)) {
    SetError("S_F06", error);
    WriteFailReport();
    return false;
  }
  if (!SetAPKeyWithRetry(1, 300)) return FailAsStep('F');
  // The normal code has its own seed, behind the header and the PRAM code: with m_PramCodeSize at
  // 0x20000 it lies 0x20000 bytes after the seed that the PRAM download sends.
  if (!m_Command->Vender_Send_Seed(image + fwimage::kHeaderSize + m_PramCodeSize, isp::kSeedSectors)) {
    SetError("I_F0A", "issue Vender_Send_Seed command Failed !!");
    WriteFailReport();
    return false;
  }
  return true;
}

// The host does not compare the header it reads. The drive does, and its verdict is taken from the
// LBA high register by the GetCardState that follows; over U2A that register is not looked at and
// only the success of the commands counts.
bool CMPEngine::VerifyFlashHeader(uint32_t headerSectors) {
  if (!SetAPKeyWithRetry(1, 300)) return FailAsStep('F');
  if (!m_Command->ISPVerifyFlash(m_PageAreaBase[1].data(), headerSectors, 0, 0)) {
    SetError("I_F29", "issue ISPVerifyFlash_Header failed !!!");
    WriteFailReport();
    return false;
  }
  uint8_t state = 0;
  uint32_t word = 0;
  if (!GetCardState(state, word, true)) return FailAsStep('F');
  if (!m_Command->IsU2A() && m_CardDetectReply.registers.lbaHigh != isp::kFlashCheckGood) {
    SetError("I_F29", FormatText("ISPVerifyFlash_compare Header Failed (0x%02x)!!",
                                 static_cast<unsigned>(m_CardDetectReply.registers.lbaHigh)));
    WriteFailReport();
    return false;
  }
  return true;
}

bool CMPEngine::ISPProgramFlash(bool rdt, bool shortCheck, const std::string& binType) {
  // Steps called below keep their own times in m_StartClock; this one keeps its start here.
  const uint64_t start = NowMs();
  m_StartClock = start;
  // For errors set in this method; steps that set their own error go through FailAsStep instead.
  auto fail = [this] {
    WriteFailReport();
    return false;
  };
  auto key = [this] { return SetAPKeyWithRetry(1, 300); };

  FirmwareLoadRequest request;
  request.iniKey = rdt ? "ISP_RDTBINCode" : "ISP_MPBINCode";
  request.binType = binType.empty() ? RecipeBinType(rdt) : binType;
  request.letter = 'F';
  request.openMode = FirmwareOpenMode::TwoPasses;
  request.retryLine = "ISPFlash, retry Create BIN File handle!!";
  request.reportPath = true;
  request.checksumMessage = "MP Bin Code Fail";
  request.checksumMessageBox = true;
  WriteReport(FormatText("New Bin Type = %s", request.binType.c_str()), true);
  isp::FlashPlan plan;
  if (!LoadImageAndSendSeed(request, rdt, plan)) return false;
  const uint8_t* image = m_PageAreaBase[0].data();
  for (const isp::Transfer& t : plan.blocks) {
    if (!key()) return FailAsStep('F');
    if (!m_Command->Vender_Send_Binfile(image + t.source, t.sectors, t.loop, true)) {
      SetError("I_F0C", t.remainder
                            ? std::string("issue Vender_Send_Binfile_remainder Failed !!")
                            : FormatText("issue Vender_Send_Binfile_loop:%d Failed !!", static_cast<int>(t.loop)));
      return fail();
    }
  }
  const bool tester = !m_Command->IsU2A();
  uint8_t state = 0;
  uint32_t word = 0;
  // Must directly follow the last block: the registers tell of the latest command, and another one
  // in between would replace the drive's verdict on the transfer. A bad verdict stops here, before
  // flash is programmed.
  if (!GetCardState(state, word, true)) return FailAsStep('F');
  if (tester && m_CardDetectReply.registers.lbaHigh != isp::kFlashCheckGood) {
    SetError("I_F0C", FormatText("CRC fail after Send_Binfile (LBA Hi=0x%x) !!",
                                 static_cast<unsigned>(m_CardDetectReply.registers.lbaHigh)));
    return fail();
  }

  if (!key()) return FailAsStep('F');
  if (!m_Command->ISPProgramFlash()) {
    SetError("I_F28", "Issue ISPProgramFlash Command failed !!");
    return fail();
  }
  // 1 means ready, 0 that the drive ended with a failure status, and anything else that time ran
  // out. The message below spells out 30 seconds, so it has to change along with
  // kProgramReadyLimitSec.
  switch (WaitCardReady(state, kProgramReadyLimitSec)) {
    case 1: break;
    case 0:
      SetError("I_F24", FormatText("After issue ISPProgramFlash, Device status(%02x) failed !!", state));
      return fail();
    default:
      SetError("I_F87",
               FormatText("After issue ISPProgramFlash, polling Device status(%02x) TimeOut(30sec) !!", state));
      return fail();
  }

  // Header and blocks are checked before the jump, so that code which did not reach flash intact
  // is not started.
  if (!VerifyFlashHeader(kHeaderReadSectorsProgram)) return false;
  if (!ReadBackFlashBlocks(plan.blocks)) return fail();

  if (!JumpToBootCode()) return FailAsStep('F');
  bool unlocked = false;
  for (int i = 0; i < kKeyTriesAfterJump && !unlocked; ++i) {
    // A Pause that returns false ends the tries early, and the run then fails as if the key had
    // been refused.
    if (i > 0 && !Pause(kKeyPauseAfterJumpMs)) break;
    unlocked = key();
  }
  if (!unlocked) {
    ReplaceErrorStepLetter('F');
    // Only the message is replaced; the error code stays that of the failed step, with its letter
    // set to F.
    m_Result.message = "ISP-Flash, after ISPJump, AP-Key Failed !!";
    return fail();
  }
  if (shortCheck) {
    WriteReport("Short, skip check running code!!", true);
  } else {
    // Only burn-in firmware at the listed stations goes without the version check: rdt at station
    // 3 gives false, rdt at station 2 or an MP image at station 3 gives true.
    const bool checkVersion = !(rdt && StationSkipsBurnInVersion(m_Slot.stationCode));
    if (!ChkRC(2, checkVersion, false, "")) return FailAsStep('F');
    if (!key()) return FailAsStep('F');
  }

  m_NowClock = NowMs();
  m_ElapsedSec = static_cast<double>(m_NowClock - start) / 1000.0;
  WriteReport(
      FormatText(rdt ? "ISP RDT Firmware OK- Total take %.3f sec." : "ISP Normal Firmware OK- Total take %.3f sec.",
                 m_ElapsedSec),
      false);
  return true;
}

// Sends the seed but no blocks and no program command; the image is loaded only to plan the reads
// and to compare against.
bool CMPEngine::VerifyFirmwareOnFlash() {
  // Steps called below keep their own times in m_StartClock; this one keeps its start here.
  const uint64_t start = NowMs();
  m_StartClock = start;
  auto fail = [this] {
    WriteFailReport();
    return false;
  };
  FirmwareLoadRequest request;
  request.iniKey = "ISP_MPBINCode";
  request.binType = TrimRight(recipe::Text("Flash Info", "Flh_MPBinType", 260));
  request.letter = 'F';
  request.openMode = FirmwareOpenMode::GivenThenFallback;
  request.checksumMessage = "MP Bin Code Fail!";
  isp::FlashPlan plan;
  if (!LoadImageAndSendSeed(request, false, plan)) return false;
  if (!VerifyFlashHeader(kHeaderReadSectorsVerify)) return false;
  if (!ReadBackFlashBlocks(plan.blocks)) return fail();

  m_NowClock = NowMs();
  m_ElapsedSec = static_cast<double>(m_NowClock - start) / 1000.0;
  WriteReport(FormatText("Verify Firmware code on Flash OK- Total take %.3f sec.", m_ElapsedSec), false);
  return true;
}
