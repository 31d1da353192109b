// ATA feature tests: standby, thermal sensor detection and SMART temperature,
// SMART threshold status, security erase with frozen-state recovery, the vendor
// SMART reset and the host protected area.
#include <algorithm>
#include <cstring>
#include <optional>

#include "device/ByteOrder.h"
#include "device/DriveCommand.h"
#include "device/layouts/IdentifyLayout.h"
#include "device/layouts/SmartLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"

namespace {

constexpr uint8_t kSmartTemperatureId = smart::kTemperatureId;
// The SMART data page: a version word, then 30 attribute entries of 12 bytes.
constexpr int kSmartEntries = smart::kAttributeCount;
constexpr size_t kSmartEntryOffset = smart::kAttributes;
constexpr size_t kSmartEntrySize = smart::kAttributeBytes;

constexpr uint8_t kSecLocked = identify::kSecurityLocked;
constexpr uint8_t kSecFrozen = identify::kSecurityFrozen;
constexpr uint8_t kSecExpired = identify::kSecurityCountExpired;

// Keeps the low byte of the IDENTIFY security word. The three flags tested in this code are 8-bit
// masks, so nothing they need is lost with the upper byte.
uint8_t SecurityStatus(const uint8_t* page) {
  return static_cast<uint8_t>(identify::Word(page, identify::kWordSecurity));
}

}  // namespace

bool CMPEngine::StandByImmediate() {
  if (!m_Command->StandBy_Imd()) return FailStep("I_x88", "issue StandBy_Imd command failed!!!", true);
  WriteReport("StandBy.", true);
  return true;
}

// Probes sensor indexes 0 to 2 and keeps the first that answers, then compares the outcome with
// the recipe. The members are reset first, so a run that finds nothing does not keep an earlier
// drive's result.
bool CMPEngine::DetectThermalSensor() {
  const uint64_t start = NowMs();
  m_bThermalSensor = 0;
  m_ThermalSensorIndex = 0;
  WriteReport("Detect Thermal Sensor:", true);

  for (int index = 0; index < 3; ++index) {
    if (!SetAPKeyWithRetry(1, 300)) return false;
    m_Command->DetectThermalSensor(static_cast<uint32_t>(index));
    const uint64_t sent = NowMs();
    uint8_t state = 0;
    uint32_t word = 0;
    for (;;) {
      // The stop request is only noted here and acted on after the state has been read once more,
      // so a command that finished during the pause still counts as done.
      const bool stopped = !Pause(300);
      if (!GetCardState(state, word, true)) return FailAsStep('S');
      if (state == kCardDone || state == kCardFailed) break;
      // Running past 10 seconds ends the wait for this index only. The state is then neither done
      // nor failed, and the loop goes on to the next index instead of reporting an error.
      if (static_cast<double>(NowMs() - sent) / 1000.0 > 10.0 || stopped) break;
    }
    // Completion alone does not prove a sensor: LBA low of the reply must be nonzero too.
    if (state == kCardDone && m_CardDetectReply.registers.lbaLow != 0) {
      m_bThermalSensor = 1;
      m_ThermalSensorIndex = index;
      WriteReport("Thermal Sensor Existing.", false);
      break;
    }
  }

  // Option 1 demands a sensor and option 0 demands that there is none. Any other value accepts
  // both outcomes.
  const int configured = recipe::Number("Options", "Put_Thermal_Sensor");
  if (configured == 1 && !m_bThermalSensor)
    return FailStep("M_S05", "Don't detect Thermal Sensor but ini file have setting.", true);
  if (configured == 0 && m_bThermalSensor)
    return FailStep("M_S05", "Detect Thermal Sensor but ini file don't have setting.", true);
  WriteReport(
      FormatText("Detect Thermal Sensor OK, Total take %.3f sec.", static_cast<double>(NowMs() - start) / 1000.0),
      true);
  return true;
}

// Judges the sensor by its reading: the temperature attribute must be in the SMART table and its
// value must lie from 10 to 150, both ends included.
bool CMPEngine::CheckThermalSensor() {
  uint8_t page[512] = {};
  if (!m_Command->SMART_READ_DATA(page)) return FailStep("I_x72", "Issue SMART_READ_DATA Command Failed", true);

  // The attribute table only: the bytes behind it are other fields of the page.
  bool found = false;
  int temperature = 0;
  for (int k = 0; k < kSmartEntries; ++k) {
    const uint8_t* entry = page + kSmartEntryOffset + k * kSmartEntrySize;
    if (entry[smart::kAttrId] != kSmartTemperatureId) continue;
    found = true;
    // Only the two lowest raw bytes are used, low byte first: 2D 00 gives 45. The loop does not
    // stop at a match, so if the id occurs twice the later entry wins.
    temperature = byteorder::GetLe16(entry + smart::kAttrRaw);
  }
  if (!found) return FailStep("M_S05", "Don't detect Thermal Sensor on device Smart !!!", true);
  // Stored before the range check, so the member also holds the reading that made the test fail.
  m_SmartTemperature = temperature;
  WriteReport(FormatText("     Got Thermal Sensor, and temperature= %d degree C", temperature), false);
  if (temperature < 10 || temperature > 150) return FailStep("M_x28", "Thermal Sensor Not working correctly !!!", true);
  WriteReport("Check Thermal Sensor ok.", true);
  return true;
}

// The answer is in the output registers: returned with the command by a bridge that
// follows the standard, else read with a card detect. Without them nothing is
// known, and a drive past its threshold must not pass for want of a reading.
bool CMPEngine::CheckSmartReturnStatus() {
  if (!m_Command->SMART_Return_Status()) return FailStep("I_xxx", "Issue SMART_Return_Status Command Failed", true);
  CardRegisters r;
  if (const std::optional<AtaRegisterReply>& returned = m_Command->ReturnedRegisters()) {
    // Zero-filled because the copy takes just as many bytes as the bridge returned; a shorter
    // reply leaves the remaining registers at 0. The reply must not be longer than this buffer.
    uint8_t bytes[carddetect::kBytes] = {};
    std::copy(returned->begin(), returned->end(), bytes);
    r = CardDetectReply::Decode(bytes, TransportMode::U2A).registers;  // the bridge's register reply
  } else {
    uint8_t state = 0;
    uint32_t word = 0;
    // This call is made for its register reply; the card state itself is not judged here.
    if (!GetCardState(state, word, false)) return FailStep("T_x07", "Read SMART_Return_Status Out Reg Failed", true);
    r = m_CardDetectReply.registers;
  }
  WriteReport(FormatText("SMART_Return_Status: Out Reg:[%x][%x][%x][%x][%x][%x]", r.error, r.count, r.lbaLow, r.lbaMid,
                         r.lbaHigh, r.device),
              false);
  // ATA defines this pair as the answer for a threshold that was exceeded. A healthy drive leaves
  // 4F in LBA mid and C2 in LBA high.
  if (r.lbaMid == 0xF4 && r.lbaHigh == 0x2C) {
    WriteReport("[Error] The device has detected a threshold exceeded condition.", false);
    return FailStep("F_x26", "Device can't be used, reserved block not enough, Replace Flash.", true);
  }
  return true;
}

// Erases the drive through the ATA security commands. A frozen drive is released first, a locked
// or expired one is refused before any password is set, and the security state is read again after
// the erase.
bool CMPEngine::DoSecurityErase() {
  const uint64_t start = NowMs();
  uint8_t a[512] = {};
  uint8_t b[512] = {};
  if (!m_Command->Identify(a)) return FailStep("I_U06", "Issue Identify command fail !!!", true);

  // The drive states its erase time in units of two minutes, converted here to seconds: 5 gives
  // 600. A value of 1 gives 120 and is raised to the floor of 300, as is 0, which means that no
  // time is specified.
  double limit = static_cast<double>(identify::Word(a, identify::kWordEraseTime)) * 2 * 60;
  if (limit < 300) limit = 300;

  if (SecurityStatus(a) & kSecFrozen) {
    WriteReport("     Security Frozen !!!", false);
    if (!SetAPKeyWithRetry(0, 300)) return FailAsStep('U');
    if (!m_Command->Vendor_UnLock_Forzen())
      return FailStep("I_U73", "Issue Vendor_UnLock_Forzen Command Failed !!!", true);
    WriteReport("     UnLock_Forzen done.", false);
    if (!m_Command->Identify(b)) return FailStep("I_U06", "Issue Identify command fail !!!", true);
    if (SecurityStatus(b) & kSecFrozen) return FailStep("P_U12", "Security Frozen again!!!", true);
    // The checks below must see the state after the release, so the new page replaces the one read
    // while the drive was frozen.
    std::memcpy(a, b, sizeof a);
    WriteReport("     Disable Forzen ok.", false);
  }
  if (SecurityStatus(a) & kSecLocked) return FailStep("P_U13", "Security Lock !!!", true);
  if (SecurityStatus(a) & kSecExpired) return FailStep("P_U14", "Security Password count expired !!!", true);

  // One block serves both commands, since the erase is accepted only with the password that was
  // just set. Changing it between the two calls would leave the drive with a password set and not
  // erased.
  uint8_t parameters[512] = {};
  if (!m_Command->SecuritySetPassword(parameters))
    return FailStep("I_U74", "Issue SECURITY_SET_PASSWORD Command Failed !!!", true);
  // ATA requires the prepare command directly before the erase unit command. Any other command
  // placed between them makes the drive abort the erase.
  if (!m_Command->SecurityErasePrepare())
    return FailStep("I_U75", "Issue SECURITY_ERASE_PREPARE Command Failed !!!", true);
  if (!m_Command->SecurityEraseUnit(parameters))
    return FailStep("I_U76", "Issue SECURITY_ERASE_UNIT Command Failed !!!", true);

  if (!PollCardUntilDone(
          {"I_U76", "Security Erase Failed , Card State Is 0x51", "Security Erase Failed , Card State Is 0x00",
           "Security Erase Failed , Card State Is 0xFF", "Security Erase Timeout"},
          limit))
    return false;

  // A completed erase switches the password off, so a security flag that is still set here means
  // the drive did not return to its normal state.
  if (!m_Command->Identify(a)) return FailStep("I_U06", "After Security Erase, Issue Identify command fail!!!", true);
  if (SecurityStatus(a) & kSecFrozen) return FailStep("P_U12", "After Security Erase, Security Frozen again!!!", true);
  if (SecurityStatus(a) & kSecLocked) return FailStep("P_U13", "After Security Erase, Security Lock !!!", true);
  if (SecurityStatus(a) & kSecExpired)
    return FailStep("P_U14", "After Security Erase, Security Password count expired !!!", true);
  WriteReport(FormatText("Do Security Erase OK- Total take %.3f sec.", static_cast<double>(NowMs() - start) / 1000.0),
              true);
  return true;
}

bool CMPEngine::DoResetSmart() {
  if (!SetAPKeyWithRetry(1, 300)) return FailAsStep('U');
  if (!m_Command->Reset_Smart()) return FailStep("I_U77", "Issue Reset_Smart Command Failed !!!", true);
  return PollCardUntilDone({"I_U77", "Reset_Smart Failed , Card State Is 0x51", "Reset_Smart Fail , Card State Is 0x00",
                            "Reset_Smart Fail , Card State Is 0xFF", "Reset_Smart Timeout"},
                           20.0);
}

// Waits for the command issued just before. Done passes; failed, 0x00 and 0xFF end the wait at
// once, each with its own text; any other state means keep waiting. The limit is tested after the
// state, so a command found done on the last poll still passes.
bool CMPEngine::PollCardUntilDone(const CardPollTexts& texts, double limitSec) {
  // The clock starts after the command was sent, so time spent inside the sending call does not
  // count towards the limit.
  m_StartClock = NowMs();
  for (;;) {
    const bool stopped = !Pause(300);
    uint8_t state = 0;
    uint32_t word = 0;
    if (!GetCardState(state, word, true)) return FailAsStep('U');
    if (state == kCardDone) return true;
    if (state == kCardFailed) return FailStep(texts.code, texts.failed, true);
    if (state == 0x00) return FailStep(texts.code, texts.zero, true);
    if (state == 0xFF) return FailStep(texts.code, texts.ones, true);
    m_NowClock = NowMs();
    m_ElapsedSec = static_cast<double>(m_NowClock - m_StartClock) / 1000.0;
    if (m_ElapsedSec > limitSec || stopped) return FailStep(texts.code, texts.timeout, true);
  }
}

// Takes the highest address that stays visible, not a sector count: to leave 1000000 sectors, pass
// 999999. Success is judged by the capacity the drive reports afterwards.
bool CMPEngine::EnableHPA(uint32_t maxLba) {
  if (!ReadIdentifyInfo(0, false)) return FailAsStep('P');
  // ATA wants this command directly before SET MAX ADDRESS, so nothing may be sent to the drive
  // between the two.
  if (!m_Command->ReadNativeMaxAddress())
    return FailStep("I_x97", "Issue READ_NATIVE_MAX_ADDRESS command Failed !!", true);
  if (!m_Command->SetMaxAddress(maxLba, false))
    return FailStep("I_x97", "Issue SET_MAX_ADDRESS command Failed !!", true);
  // Refreshes the capacity in m_Drive; without it the comparison below would use the size from
  // before the change.
  if (!ReadIdentifyInfo(0, false)) return FailAsStep('P');
  if (m_Drive.logicalSizeSectors - 1 != maxLba) return FailStep("I_x97", "HPA Enable Failed !!", true);
  WriteReport("Enable HPA Pass.", true);
  return true;
}
