// The marks a station takes back when it fails after it may have left them on the
// drive: the stage marks of info page 0 and burn-in firmware in flash. What stays
// is said in the report and kept in the line's record of marks left
// (engine/MarksLeftRecord.h), which the later stations read.
#include <cstring>

#include "device/DriveCommand.h"
#include "device/layouts/IdentifyLayout.h"
#include "device/layouts/InfoBlockLayout.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/MarksLeftRecord.h"
#include "platform/Clock.h"

namespace {

constexpr uint8_t kTakeBackEraseType = 0x01;  // erase the flash, keep the bad-block table

// The take-back runs to its end whatever the run's stop says: a stop that cut it
// short would leave the very marks it is there to take back. Its waits end by the
// drive's own time-outs.
class TakeBackWithoutStop {
 public:
  explicit TakeBackWithoutStop(CStopRequest& stop) : stop_(stop), kept_(stop) { stop_ = CStopRequest(); }
  ~TakeBackWithoutStop() { stop_ = kept_; }
  TakeBackWithoutStop(const TakeBackWithoutStop&) = delete;
  TakeBackWithoutStop& operator=(const TakeBackWithoutStop&) = delete;

 private:
  CStopRequest& stop_;
  CStopRequest kept_;
};

std::string TimeText(const plat::CalendarTime& t) {
  return FormatText("%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

// The marks' bits of info page 0 as the drive gives them now: nothing when its
// page cannot be read (the drive keeps what it keeps).
std::optional<uint8_t> CMPEngine::ReadGoodCardMarks() {
  if (!SetAPKeyWithRetry(1, 300)) return std::nullopt;
  uint8_t page[infoblock::kSize] = {};
  if (!m_Command->DirectReadInfoBlock(page, 0)) return std::nullopt;
  if (std::memcmp(page + infoblock::kMaker, "Vortel", 6) != 0) return 0;
  return page[infoblock::kGoodMark];
}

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
  bool cleared = false;
  if (!SetAPKeyWithRetry(1, 300)) {
    FailAsStep('Q');
  } else if (!m_Command->DirectWriteInfoBlock(page, 0)) {
    FailStep("I_Q10", "Issue Write Info Block Command Failed, clearing the GoodCard Mark.", true);
  } else {
    Pause(300);
    cleared = SetAPKeyWithRetry(1, 300) || FailAsStep('Q');
  }
  if (!cleared) {
    // A take-back's write the host saw fail may still have run: the page read back
    // says whether the marks stayed.
    const std::optional<uint8_t> now = m_TakingBackMarks ? ReadGoodCardMarks() : std::nullopt;
    if (!now || (*now & bits) != 0) return false;
    page[infoblock::kGoodMark] = *now;
  }
  // The drive carries none of them now: nothing of them is left to take back.
  m_MarksAtRisk &= static_cast<uint8_t>(~bits);
  WriteReport(FormatText("GoodCard Mark cleared (%02x -> %02x).", marks, page[infoblock::kGoodMark]), true);
  return true;
}

bool CMPEngine::TakeBackMarks() {
  if (!MarksAtRisk()) return true;
  const StepResult kept = m_Result;
  m_TakingBackMarks = true;
  {
    TakeBackWithoutStop withoutStop(m_Stop);
    WriteReport("Take back the marks of a failed test.", true);
    if (m_MarksAtRisk != 0) ClearGoodCardMarks(m_MarksAtRisk);
    if (m_BurnInFirmwareAtRisk) {
      WriteReport("Erase the burn-in firmware.", true);
      if (EraseAllBlock(kTakeBackEraseType, 1, nullptr, 0, 0)) m_BurnInFirmwareAtRisk = false;
    }
  }
  m_TakingBackMarks = false;
  m_Result = kept;
  const bool takenBack = !MarksAtRisk();
  if (takenBack) {
    WriteReport("Marks taken back.", true);
    return true;
  }
  WriteReport(FormatText("Marks NOT taken back!! The drive keeps: %s.", MarksLeftText().c_str()), true);
  RecordMarksLeft();
  return false;
}

std::string CMPEngine::MarksLeftText() const { return marksleft::Describe(m_MarksAtRisk, m_BurnInFirmwareAtRisk); }

std::string CMPEngine::MarksLeftPath() const { return marksleft::RecordPath(m_SettingIniPath); }

// The drive's serial as it gives it now (IDENTIFY, no key needed); empty when it
// does not answer.
std::string CMPEngine::DriveSerialNow() {
  uint8_t page[identify::kBytes] = {};
  if (!m_Command->Identify(page)) return {};
  return identify::TrimmedText(page, identify::kSerial);
}

void CMPEngine::RecordMarksLeft() {
  marksleft::Left left;
  left.stageMarks = m_MarksAtRisk;
  left.burnInFirmware = m_BurnInFirmwareAtRisk;
  left.station = m_Slot.stationText;
  left.code = m_Result.code;
  // The serial this test gave or read, and the one the drive gives now (a drive
  // on its burn-in or boot code may give its own): a later station finds the
  // drive by either.
  const std::string file = MarksLeftPath();
  const std::string time = TimeText(plat::LocalTime());
  bool named = false;
  for (const std::string& serial : {m_Drive.serialNumber, DriveSerialNow()}) {
    if (serial.empty() || (named && serial == m_Drive.serialNumber)) continue;
    named = true;
    if (!marksleft::Add(file, serial, left, time)) CheckRecordWrite(false, "marks-left record", file);
  }
  if (!named) WriteReport("The drive gave no serial number: the line's record of marks left does not name it.", true);
}
