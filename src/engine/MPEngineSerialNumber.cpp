// Serial numbers: the drive's serial number from the shared rule file (mask, date
// code, counter, bar-code texts) and the next number stored back; the eight-digit
// scheme that reserves the shared file; the slot's entry of g_SlotSerialNumbers.
//
// A draw (read the next number, compose, store the one after it) holds the rule
// file's lock from its first read to its last write, so slots of this PC and other
// PCs sharing the file never get the same number.
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/SerialDrawLock.h"
#include "engine/SlotSerialNumbers.h"
#include "engine/formats/InfoBlockRules.h"
#include "engine/rules/SerialNumberRule.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace {

constexpr auto kDrawLockLimit = std::chrono::seconds(30);
constexpr int kLockedTries = 40;
constexpr uint32_t kLockedRetryMs = 250;
constexpr int kMaxSerialLength = 254;  // the mask's room
constexpr const char* kLockBusy = "Tried to Lock file but it was already in use";
constexpr const char* kPcMacFile = ".\\PC_MAC_Address.txt";

std::string Rule(const std::string& file, const char* section, const std::string& key, const char* defaultValue,
                 uint32_t room) {
  return TrimText(plat::GetProfileString(section, key, defaultValue, file, room));
}

bool WriteRule(const std::string& file, const char* section, const char* key, const std::string& value) {
  return plat::WritePrivateProfileString(section, key, value.c_str(), file.c_str());
}

// Bytes 18-37 of the info block in ATA order; a longer text is cut to the field.
void PutSerialField(CMPEngine& engine, const std::string& serial) {
  if (infoblock::PutAtaText(engine.m_InfoBlockBuffer + infoblock::kSerial, infoblock::kSerialLength, serial)) {
    engine.WriteReport(
        FormatText("Serial Number %s is longer than %zu characters, the info block takes %s", serial.c_str(),
                   infoblock::kSerialLength, serial.substr(0, infoblock::kSerialLength).c_str()),
        true);
  }
}

// A draw whose lock could not be had: held by another draw ("M_x33"), or its lock
// file could not be opened or created ("A_x08", naming the file and the system error).
bool FailLockedDraw(CMPEngine& engine, uint32_t openError, const std::string& rule) {
  if (openError != 0) {
    engine.SetError("A_x08", FormatText("Open SN lock file-%s.lock Failed, ErrorCode : %u",
                                        plat::ShownPath(rule).c_str(), openError));
    engine.WriteReport(engine.Result().message, true);
    return false;
  }
  engine.SetError("M_x33", kLockBusy);
  engine.WriteReport(FormatText("%s: %s", kLockBusy, rule.c_str()), true);
  return false;
}

// A draw whose counter or record could not be saved hands out nothing: the next
// draw would give the same number again. "A_x08" names the file and the system error.
bool FailUnsavedDraw(CMPEngine& engine, const char* what, const std::string& file) {
  engine.FailRecordWrite(what, file);
  engine.ForgetSerialNumber();
  PutSerialField(engine, std::string());
  engine.WriteReport(engine.Result().message, true);
  return false;
}

// A draw whose number may not go out (serial::DrawRefusal): "M_S35" naming the
// rule file and why; nothing composed, nothing stored.
bool FailRefusedDraw(CMPEngine& engine, const std::string& rule, const std::string& why) {
  engine.SetError("M_S35", FormatText("Serial number rule %s refused: %s", plat::ShownPath(rule).c_str(), why.c_str()));
  engine.WriteReport(engine.Result().message, true);
  engine.ForgetSerialNumber();
  PutSerialField(engine, std::string());
  return false;
}

// The counter's next value, in both keys of the rule file (and the used-up mark
// with the serial that went out at the end value, when it did; the mark taken
// away when a raised end let the draw go on) as one replace of the file: either
// every key holds it afterwards or none does.
bool SaveRuleCounter(const std::string& rule, const std::string& next, const std::string& usedUpAt, bool resumed) {
  return plat::EditProfileFile(rule, [&](plat::ini::IniDocument& doc) {
    if (resumed) {
      doc.DeleteKey("Global_Setting", serial::kUsedUpKey);
      doc.DeleteKey("Global_Setting", serial::kUsedUpLastKey);
    }
    if (!usedUpAt.empty()) {
      doc.Set("Global_Setting", serial::kUsedUpKey, next);
      doc.Set("Global_Setting", serial::kUsedUpLastKey, usedUpAt);
    }
    doc.Set("Global_Setting", "Last SN", next);
    doc.Set("General Info", "SerialNum", next);
    return true;
  });
}

}  // namespace

bool CMPEngine::SerialIncreasesPerDrive() { return recipe::Number("Options", "AutoIncreseSerialNum") != 0; }

bool CMPEngine::StoreSlotSerialNumber(const std::string& serial) {
  return g_SlotSerialNumbers.Set(m_Slot.slotNo, serial);
}

bool CMPEngine::GenerateSerialNumber(bool peekOnly) {
  // The rule file as Start finds it (SerialNumberFilePath: the tool settings when
  // UseLocalSN is not 0): the shared one is m_SettingIniPath, GetSataSettingPath()
  // when the engine was made.
  const std::string rule = recipe::tool::Number("UseLocalSN") != 0 ? kToolSettingPath : m_SettingIniPath;
  SerialDrawLock lock(rule, kDrawLockLimit);
  if (!lock.Locked()) return FailLockedDraw(*this, lock.OpenError(), rule);

  std::string base = Rule(rule, "General Info", "SerialNum", "", 21);
  if (base.empty()) {
    base = serial::kDefaultBase;
    if (!WriteRule(rule, "General Info", "SerialNum", base)) return FailUnsavedDraw(*this, "SN rule", rule);
  }
  m_BaseSerialNumber = base;

  if (!SerialIncreasesPerDrive()) {
    KeepSerialNumber(base);
    PutSerialField(*this, m_Drive.serialNumber);
    return true;
  }

  std::string lastSn = Rule(rule, "Global_Setting", "Last SN", "", 21);
  const int useBarCode = plat::GetPrivateProfileInt("Options", "UseBarCode", 0, rule.c_str());
  const std::string mask = Rule(rule, "General Info", "SerialNumMask", serial::kDefaultMask, 255);
  int length = std::atoi(Rule(rule, "General Info", "SerialNumLength", "20", 256).c_str());
  if (length < 0 || length > kMaxSerialLength) {
    WriteReport(FormatText("SerialNumLength %d is outside 0..%d, taken as %d", length, kMaxSerialLength,
                           length < 0 ? 0 : kMaxSerialLength),
                true);
    length = length < 0 ? 0 : kMaxSerialLength;
  }
  const std::string addDate = Rule(rule, "General Info", "SerialNumAddDate", "0", 256);
  const int dateType = std::atoi(Rule(rule, "General Info", "SerialNumDateType", "0", 256).c_str());
  std::string prefix = serial::MaskPrefix(mask, length);
  if (addDate != "0") prefix = serial::ApplyDateCode(prefix, dateType, plat::Clock().UtcTime());

  // Only the runs of modes 1, 10 and 11 store the next number; a draw of any
  // other mode (the QC run's 4) composes the stored next number and leaves it.
  // Every draw but a peek takes no number from a rule that ran past its end: the
  // counter ran back to numbers that went to drives already.
  // A SerialNumEnd raised since lets the draw go on after the last number handed
  // out; the counter still stands at the numbers it ran back to.
  const bool storing = (m_Slot.runMode == 1 || m_Slot.runMode == 10 || m_Slot.runMode == 11) && !peekOnly;
  const std::string usedUpMark = Rule(rule, "Global_Setting", serial::kUsedUpKey, "", 21);
  bool resumed = false;
  if (!peekOnly && useBarCode == 0 && serial::RuleUsedUp(lastSn, usedUpMark)) {
    const std::string end = Rule(rule, "General Info", "SerialNumEnd", serial::kDefaultEnd, 255);
    const std::string lastOut = Rule(rule, "Global_Setting", serial::kUsedUpLastKey, "", 255);
    const std::string resume = serial::ResumeAfterRaisedEnd(lastOut, prefix, length, end);
    if (resume.empty()) {
      SetError("M_S34",
               lastOut.empty()
                   ? FormatText("Serial number rule used up: its counter ran past its end back to %s, to numbers "
                                "handed out already; set a new start number",
                                usedUpMark.c_str())
                   : FormatText("Serial number rule used up: every number up to %s was handed out and SerialNumEnd "
                                "%s leaves none after it; raise SerialNumEnd or set a new start number",
                                lastOut.c_str(), end.c_str()));
      WriteReport(m_Result.message, true);
      ForgetSerialNumber();
      return false;
    }
    lastSn = resume;
    resumed = true;
  }

  if (useBarCode != 0) {
    // As the drive will carry and report it; one the drive or its records cannot
    // hold (a file changed since Start looked at it) goes to no drive.
    const std::string key = FormatText("Port_No%d", m_Slot.slotNo);
    const std::string scanned = serial::BarCodeSerial(Rule(rule, "General Info", key, "", 260));
    const std::string bad = serial::BarCodeSerialBadCharacter(scanned);
    if (!bad.empty() || scanned.size() > serial::kFieldLength) {
      SetError("S_x21", bad.empty() ? FormatText("Serial Number %s of %s is longer than %zu characters",
                                                 scanned.c_str(), key.c_str(), serial::kFieldLength)
                                    : FormatText("Serial Number of %s holds %s, which no serial number record can "
                                                 "carry",
                                                 key.c_str(), bad.c_str()));
      WriteReport(m_Result.message, true);
      ForgetSerialNumber();
      return false;
    }
    KeepSerialNumber(scanned);
  } else {
    if (!lastSn.empty() && lastSn != "0") base = lastSn;
    KeepSerialNumber(serial::ComposeSerial(prefix, base, length));
    m_BaseSerialNumber = m_Drive.serialNumber;
    // Start refuses such a rule; a counter changed under a running line still
    // never hands out a number that is none, past its end or recorded already.
    if (storing) {
      const std::string why = serial::DrawRefusal(
          m_Drive.serialNumber, prefix.size(), Rule(rule, "General Info", "SerialNumEnd", serial::kDefaultEnd, 255),
          Rule(m_RecordSnIniPath, "Serial Number", "Last Serial Number", "", 256));
      if (!why.empty()) return FailRefusedDraw(*this, rule, why);
    }
  }
  PutSerialField(*this, m_Drive.serialNumber);

  const bool tempSerial = recipe::station::Number(m_Slot.stationCode, "Check_RDT_Table") == 1 &&
                          recipe::Number("BardCode Setting", "GetSN_From_SelfBNLog") != 0;
  WriteReport(FormatText(tempSerial ? "Temp Serial Number: %s" : "Serial Number write to infoblock: %s",
                         m_Drive.serialNumber.c_str()),
              true);

  if (storing && useBarCode != 1) {
    const std::string end = Rule(rule, "General Info", "SerialNumEnd", serial::kDefaultEnd, 255);
    const std::string next = serial::NextSerial(m_Drive.serialNumber, prefix.size(), end);
    // The end value went out: the number stored after it is marked (with the
    // counter, in the same replace of the rule file), and no later draw hands it
    // out again.
    const bool usedUp = prefix.size() < m_Drive.serialNumber.size() &&
                        serial::CounterAtEnd(m_Drive.serialNumber.substr(prefix.size()), end);
    if (!SaveRuleCounter(rule, next, usedUp ? m_Drive.serialNumber : std::string(), resumed))
      return FailUnsavedDraw(*this, "SN rule", rule);
    if (!WriteRule(m_TotalLogPath, "Serial Number", "Last Serial Number", next))
      return FailUnsavedDraw(*this, "total log", m_TotalLogPath);
    if (!WriteRule(m_RecordSnIniPath, "Serial Number", "Last Serial Number", next))
      return FailUnsavedDraw(*this, "serial record", m_RecordSnIniPath);
  }
  return true;
}

bool CMPEngine::GenerateSerialNumberLocked() {
  std::unique_ptr<SerialDrawLock> lock;
  uint32_t openError = 0;
  for (int i = 0; i < kLockedTries; ++i) {
    lock = std::make_unique<SerialDrawLock>(m_SettingIniPath, std::chrono::milliseconds(0));
    if (lock->Locked()) break;
    openError = lock->OpenError();
    lock.reset();
    if (openError != 0) break;  // a lock file that cannot be made is not waited for
    if (!Pause(kLockedRetryMs)) break;
  }
  if (!lock) return FailLockedDraw(*this, openError, m_SettingIniPath);

  const std::string base = TrimText(recipe::Text("General Info", "SerialNum", 21));
  const std::string last = Rule(m_RecordSnIniPath, "Serial Number", "Last Serial Number", "", 21);
  std::string counter;
  if (last.empty() || last == "0") {
    counter = base.size() >= 8 ? base.substr(base.size() - 8) : std::string(8 - base.size(), '0') + base;
    if (counter.find_first_not_of("0123456789") != std::string::npos) counter = "00000001";
  } else {
    counter = last.size() >= 8 ? last.substr(last.size() - 8) : std::string(8 - last.size(), '0') + last;
  }

  unsigned pcNumber = 0;
  const std::string pcText = Rule(m_SettingIniPath, "Global_Setting", "PC_Number", "", 3);
  if (pcText.empty()) {
    std::random_device seed;
    pcNumber = std::uniform_int_distribution<unsigned>(0, 255)(seed);
    if (!WriteRule(m_SettingIniPath, "Global_Setting", "PC_Number", FormatText("%02x", pcNumber)))
      return FailUnsavedDraw(*this, "SN rule", m_SettingIniPath);
  } else {
    pcNumber = static_cast<unsigned>(std::strtoul(pcText.c_str(), nullptr, 16)) & 0xFF;
  }

  std::string mac = TrimText(plat::GetProfileString("PC Info", "MAC_Address", "", kPcMacFile, 20));
  std::string macPart = mac.empty() ? std::string(4, ' ') : (mac.size() > 8 ? mac.substr(8, 4) : std::string());
  macPart.resize(4, ' ');

  const plat::CalendarTime t = plat::LocalTime();
  KeepSerialNumber(macPart + "07" + FormatText("%d%X%02X%02X", t.year % 10, t.month & 0xF, t.day, pcNumber) + counter);

  // The record file holds this scheme's counter: it is saved first.
  const std::string next = m_Drive.serialNumber.substr(0, 12) + serial::NextEightDigitCounter(counter);
  if (!WriteRule(m_RecordSnIniPath, "Serial Number", "Last Serial Number", next))
    return FailUnsavedDraw(*this, "serial record", m_RecordSnIniPath);
  if (!WriteRule(m_TotalLogPath, "Serial Number", "Last Serial Number", next))
    return FailUnsavedDraw(*this, "total log", m_TotalLogPath);
  return true;
}
