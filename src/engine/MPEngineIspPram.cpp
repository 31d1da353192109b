// Firmware download to program RAM through ISP: the burner code of an MP or
// burn-in image written section by section into the controller's program RAM,
// each section's CRC checked by the drive, the jump into it, the check that it
// runs, the I-code section and the system information.
#include <string>

#include "device/ByteOrder.h"
#include "device/DriveCommand.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/rules/IspTransfers.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

namespace {

// Brings the controller to run burner code from its program RAM. ISPProgramPRAM finds the image
// through the ini and the recipe, ISPProgramPRAMWithFlashDB takes a given path and can choose by
// flash ID; both leave the image in m_PageAreaBase[0], check its header and pass only the length
// on to DownloadPramImage. That method works in a fixed order: seed, sections, CRC, jump, I-code,
// system information. It sets the error but writes no fail report, which ISPProgramPRAM does for
// it and ISPProgramPRAMWithFlashDB leaves to its own caller.
std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

}  // namespace

// The second type is for drives with few CEs: a limit of 4 selects it for 2 CEs and keeps the
// first type for 8. A limit of 0 or 17 is out of range and keeps the first type. Two calls in one
// run can differ if ceCount is filled in between them.
std::string CMPEngine::RecipeBinType(bool rdt) {
  std::string binType =
      rdt ? recipe::Text("Flash Info", "Flh_RDTBinType", 260) : recipe::Text("Flash Info", "Flh_MPBinType", 260);
  const int limit = recipe::Number("Flash Info", "Flash2ndBinCELimit");
  // The CE count is the engine's: before the first system information of a run
  // it is still 0, so any limit 1-16 takes the second type then.
  if (limit >= 1 && limit <= 16 && limit >= m_Drive.ceCount)
    binType = rdt ? recipe::Text("Flash Info", "Flash2ndRDTBinType", 260)
                  : recipe::Text("Flash Info", "Flash2ndMPBinType", 260);
  return TrimRight(binType);
}

bool CMPEngine::ISPProgramPRAM(bool rdt, const std::string& /*flashIdText*/) {
  // Steps called below keep their own times in m_StartClock; this one keeps its start here.
  const uint64_t start = NowMs();
  m_StartClock = start;
  FirmwareLoadRequest request;
  request.iniKey = rdt ? "ISP_RDTBINCode" : "ISP_MPBINCode";
  request.binType = RecipeBinType(rdt);
  request.letter = 'C';
  request.openMode = FirmwareOpenMode::TwoPasses;
  request.retryLine = "ISPPRAM, retry Create BIN File handle!!";
  request.trimLeadingBlanks = true;
  request.reportPath = true;
  request.checksumMessage = "MP Bin Code Fail";
  request.checksumMessageBox = true;
  uint32_t length = 0;
  if (!LoadFirmwareImage(request, length)) {
    WriteFailReport();
    return false;
  }
  if (!BINHeaderCheck(m_PageAreaBase[0].data(), length, 0, rdt)) return FailAsStep('C');
  if (!DownloadPramImage(length)) {
    WriteFailReport();
    return false;
  }
  m_NowClock = NowMs();
  m_ElapsedSec = static_cast<double>(m_NowClock - start) / 1000.0;
  WriteReport(FormatText("ISP Program PRAM OK- Total take %2.3f sec.", m_ElapsedSec), false);
  return true;
}

// The image is chosen in one of three ways: by the bin type the flash database gives for the
// drive's flash ID, by the flash ID itself when the database is absent or switched off, or by the
// recipe's MP type when useFlashId is false. A failed CheckFlashID does not end the method;
// loading goes on with neither choice made.
bool CMPEngine::ISPProgramPRAMWithFlashDB(const std::string& binPath, bool useFlashId) {
  std::string binType;
  std::string flashIdText;
  bool byFlashId = false;
  if (useFlashId) {
    if (CheckFlashID(false, false)) {
      const std::string database = EngineToolFolder() + "Configuration\\System\\FlashInfo.ini";
      if (plat::FileExists(database) && recipe::tool::Number("UseFlashDBFile") != 0) {
        binType = FindFlashMPBinType(m_Drive.flashIdText);
      } else {
        byFlashId = true;
        flashIdText = m_Drive.flashIdText;
      }
    }
  } else {
    binType = TrimRight(recipe::Text("Flash Info", "Flh_MPBinType", 260));
  }

  FirmwareLoadRequest request;
  request.path = binPath;
  request.binType = binType;
  request.chooseByFlashId = byFlashId;
  request.flashIdText = flashIdText;
  request.letter = 'C';
  request.openMode = FirmwareOpenMode::GivenOnly;
  request.reportPath = true;
  request.checksumMessage = "MP Bin Code Fail!!!";
  uint32_t length = 0;
  if (!LoadFirmwareImage(request, length)) {
    // A load failure is shown to the operator in a box here, not written as a fail report.
    plat::MessageBox(m_Result.message);
    return false;
  }
  if (length == 0) {
    // No image of the drive's flash in the collection: say so rather than let the
    // header check speak of a header that is not there.
    SetError("S_C06", FormatText("No firmware image in \"%s\" for the flash ID %s (bin type \"%s\") !!!",
                                 plat::ShownPath(binPath).c_str(), m_Drive.flashIdText.c_str(), binType.c_str()));
    return false;
  }
  if (!BINHeaderCheck(m_PageAreaBase[0].data(), length, 4, false)) {
    ReplaceErrorStepLetter('C');
    return false;
  }
  return DownloadPramImage(length);
}

// Expects the image in m_PageAreaBase[0] with its header already checked. After a failure the
// program RAM may hold part of the image.
bool CMPEngine::DownloadPramImage(uint32_t length) {
  const uint8_t* image = m_PageAreaBase[0].data();
  // For steps that set their own error: only the letter is changed to C. The errors set directly
  // below already carry it.
  auto calledStepFailed = [this] {
    ReplaceErrorStepLetter('C');
    return false;
  };
  auto key = [this] { return SetAPKeyWithRetry(1, 300); };

  // The section table must describe data inside the image before anything is sent.
  isp::SectionPlan plan;
  std::string error;
  if (!isp::PlanSections(image, length, m_PramCodeSize, plan, error)) {
    SetError("S_C06", error);
    return false;
  }

  if (!key()) return calledStepFailed();
  // The seed of the PRAM code comes right after the header; the flash step uses another one
  // further on.
  if (!m_Command->Vender_Send_Seed(image + fwimage::kHeaderSize, isp::kSeedSectors)) {
    SetError("I_C0A", "issue Vender_Send_Seed command Failed !!");
    return false;
  }
  WriteReport("Vender_Send_Seed done.", true);

  // Sections 0-5 into program RAM, 64 KiB a loop.
  for (uint32_t h = 0; h < fwimage::kSectionCount; ++h) {
    const fwimage::Section& section = plan.sections[h];
    if (section.length == 0) continue;
    // Tested before the I-code section is passed over, so its length must meet the rule too. 1536
    // bytes make 3 whole sectors and go on; 1000 bytes leave 488 over and stop the download.
    if (section.length % isp::kSectorBytes != 0) {
      SetError("M_Cxx", FormatText("Byte_Length must multiple of 512 bytes._Section_%d !!!", static_cast<int>(h)));
      return false;
    }
    // This section goes out after the jump, with a command of its own.
    if (h == isp::kICodeSection) continue;
    // A section of 0x18000 bytes takes two transfers: loop 0 with 0x10000 bytes to the section's
    // address, then the remaining 0x8000 bytes as loop 1, to the address plus 0x10000.
    for (const isp::Transfer& t : isp::LoopTransfers(plan.source[h], section.length)) {
      if (!key()) return calledStepFailed();
      const std::vector<uint8_t> target =
          isp::TargetBlock(section.address + t.loop * isp::kLoopBytes, t.sectors * isp::kSectorBytes);
      // ISPProgramPRAM carries no address, so the target and byte count are written to the drive
      // before each transfer. Without this step the data would have no new destination.
      if (!m_Command->DirectWriteSRAM(target.data(), 1, 0, 0)) {
        SetError("I_C20", "Issue DirectWriteSRAM cmd. Failed !!");
        return false;
      }
      if (!key()) return calledStepFailed();
      if (!m_Command->ISPProgramPRAM(image + t.source, t.sectors, true)) {
        SetError("I_C13", t.remainder ? FormatText("ISPProgramPRAM_lasted failed on Section_%d", static_cast<int>(h))
                                      : FormatText("ISPProgramPRAM failed on Section_%d, Loop_%d", static_cast<int>(h),
                                                   static_cast<int>(t.loop)));
        return false;
      }
      WriteReport(t.remainder ? std::string("     ISPProgramPRAM_lasted done.")
                              : FormatText("     ISPProgramPRAM_loop:%d done.", static_cast<int>(t.loop)),
                  true);
    }
  }
  WriteReport("ISP Program ICCM/DCCM done.", true);

  // The drive's CRC of each section.
  for (uint32_t h = 0; h < isp::kPramSections; ++h) {
    const fwimage::Section& section = plan.sections[h];
    if (section.length == 0) continue;
    if (!key()) return calledStepFailed();
    // The target spans the whole section here, not one loop: a section sent in two transfers still
    // gets a single CRC check.
    const std::vector<uint8_t> target = isp::TargetBlock(section.address, section.length);
    if (!m_Command->DirectWriteSRAM(target.data(), 1, 0, 0)) {
      SetError("I_C20", "Issue DirectWriteSRAM cmd. Failed !!");
      return false;
    }
    if (!key()) return calledStepFailed();
    // Declared inside the loop and zeroed each time, so that the answer for one section cannot be
    // read as that of the next.
    uint8_t reply[isp::kSectorBytes] = {};
    if (!m_Command->Vender_Check_CRC(reply, 1)) {
      SetError("I_C0B", FormatText("Issue Vender_Check_CRC cmd. failed on Section_%d.", static_cast<int>(h)));
      return false;
    }
    // The result is stored low byte first: 78 56 34 12 reads as 0x12345678.
    const uint32_t crc = byteorder::GetLe32(reply + isp::kCrcReplyOffset);
    if (crc != isp::kCrcGood) {
      SetError("I_C0Ba", FormatText("CRC for Section_%d failed (0x%x) !!", static_cast<int>(h), crc));
      return false;
    }
    WriteReport("     Vender_Check_CRC done.", true);
  }
  WriteReport("Check CRC done.", true);

  // Reached only when the CRC loop has found no bad section, so a damaged download is not started.
  // ChkRC then confirms that the code runs, without a version check.
  if (!JumpToBootCode()) return calledStepFailed();
  if (!ChkRC(1, false, false, "")) return calledStepFailed();

  // The I-code section: written, then sent again for the drive to compare.
  const uint32_t icodeLength = plan.sections[isp::kICodeSection].length;
  if (icodeLength != 0) {
    // Kept in a variable because both passes use it and the last transfer is recognised by its
    // place in it.
    const std::vector<isp::Transfer> transfers = isp::LoopTransfers(plan.source[isp::kICodeSection], icodeLength);
    for (const isp::Transfer& t : transfers) {
      if (!key()) return calledStepFailed();
      // Compares addresses, so it works whether the section ends in a remainder or a full loop:
      // 0x20000 bytes give two full loops, and loop 1 is the last. The loop variable must stay a
      // reference; a copy would never match.
      const bool last = &t == &transfers.back();
      if (!m_Command->ISPProgramPRAM_ICode(image + t.source, t.sectors, t.loop, last ? 1 : 0)) {
        SetError("I_CA5", t.remainder
                              ? std::string("Issue ISPProgramPRAM_ICode, lasted Failed !!")
                              : FormatText("Issue ISPProgramPRAM_ICode, Loop_%d Failed !!", static_cast<int>(t.loop)));
        return false;
      }
    }
    // A second pass, begun only after the last transfer was flagged as such. The host sends the
    // same data again and sees only whether the command succeeded.
    for (const isp::Transfer& t : transfers) {
      if (!key()) return calledStepFailed();
      if (!m_Command->ISPVerifyPRAM_ICode(image + t.source, t.sectors, t.loop)) {
        SetError("I_CA6", t.remainder
                              ? std::string("Issue ISPVerifyPRAM_ICode, lasted Failed !!")
                              : FormatText("Issue ISVerifyPRAM_ICode, Loop_%d Failed !!", static_cast<int>(t.loop)));
        return false;
      }
    }
  }

  // Part of the download's result: if the system information cannot be read, the method fails even
  // though the code is loaded and running.
  if (!GetSystemInfo()) return calledStepFailed();
  return true;
}
