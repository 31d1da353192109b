// The line's record of marks left (engine/MarksLeftRecord.h) at the stations after
// the one that failed: a station that stands on a mark the record lists refuses
// the drive at its first answer, before it writes anything; a station that makes
// the marks anew takes them off the record with its pass.
//
//   stands on the stage marks (MP-OK, QC)   QC and FQC
//   stands on the burn-in firmware          RDTResult; MP, ReMP and EraseMP where
//                                           they judge the drive's burn-in
//   makes the stage marks anew              MP, ReMP, EraseMP (they clear them first)
//   makes the flash anew                    MP, ReMP, EraseMP, RDT, ReRDT, EraseAll
#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "platform/Files.h"
#include "run/MPWorker.h"

void CMPWorker::LookUpMarksLeft() {
  m_ArrivalSerial.clear();
  m_MarksLeft.reset();
  const std::string file = m_pEngine->MarksLeftPath();
  if (!plat::FileExists(file)) return;
  m_ArrivalSerial = m_pEngine->DriveSerialNow();
  m_MarksLeft = marksleft::Find(file, m_ArrivalSerial);
}

bool CMPWorker::RefusedForMarksLeft(bool stage, bool firmware) {
  if (!m_MarksLeft) return false;
  const uint8_t stageMarks = stage ? m_MarksLeft->stageMarks : 0;
  const bool burnInFirmware = firmware && m_MarksLeft->burnInFirmware;
  if (stageMarks == 0 && !burnInFirmware) return false;
  FailWithOwnCode(
      kMarksLeftCode,
      FormatText("%s failed %s and left %s on drive %s", m_MarksLeft->station.c_str(), m_MarksLeft->code.c_str(),
                 marksleft::Describe(stageMarks, burnInFirmware).c_str(), m_ArrivalSerial.c_str()));
  return true;
}

void CMPWorker::DropMarksLeftOfPass() {
  if (!m_MarksLeft || !m_pEngine) return;
  const bool makesStage =
      m_TestStation == kStationMP || m_TestStation == kStationReMP || m_TestStation == kStationEraseMP;
  const bool makesFlash =
      makesStage || m_TestStation == kStationRDT || m_TestStation == kStationReRDT || m_TestStation == kStationEraseAll;
  if (!makesStage && !makesFlash) return;
  const std::string file = m_pEngine->MarksLeftPath();
  if (!marksleft::Drop(file, m_ArrivalSerial, makesStage ? m_MarksLeft->stageMarks : 0, makesFlash))
    CheckRecordWrite(false, "marks-left record", file);
  m_MarksLeft.reset();
}
