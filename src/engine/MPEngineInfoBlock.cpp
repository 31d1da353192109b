// The info block: the 512-byte record the MP flow writes into the drive, built in
// m_InfoBlockBuffer from its template, the recipe (param.ini), the tool settings,
// the burn-in record and what earlier steps left in the engine.
//
// Numbers go into their fields only when they fit: sizes are computed in 64 bits
// and a setting that does not fit its field fails the build with "S_xMD" (naming
// the key) instead of being cut. Texts longer than their field are cut to it and
// the cut is reported.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device/FolderHelpers.h"
#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "device/layouts/RdtInfoLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/formats/BbtRecords.h"
#include "engine/formats/InfoBlockRules.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace {

constexpr uint32_t kRoom = 10;       // setting texts of the feature fields
constexpr uint32_t kLongRoom = 250;  // FixedTemperature, Flash Write Clock, file name
// Characters of the run's TestStation text the firmware-revision rule looks at.
constexpr size_t kStationTextChars = 9;

// The stations that must have a serial number. BuildInfoBlock uses the same test, together with
// the station text, to recognise a burn-in run.
bool BurnInOrMpStation(int station) {
  return station == 1 || station == 3 || station == 4 || station == 5 || station == 8;
}

std::string Option(const char* key, uint32_t room = kRoom) { return TrimText(ParamString("Options", key, "", room)); }

// Ties the range checks to the writes: a setting is checked first and stored only if it fits. A
// failed check returns false, which each step passes on to BuildInfoBlock to end the build.
class Builder {
 public:
  // b_ is the engine's own buffer and not a copy, so each write is visible at once and a failed
  // build leaves the block partly filled.
  Builder(CMPEngine& engine) : e_(engine), b_(engine.m_InfoBlockBuffer) {}

  uint8_t* Block() { return b_; }

  // The value of a decimal setting text that must fit [0, max]; false after the
  // settings failure when it does not.
  bool Fits(const char* section, const char* key, const std::string& text, int base, unsigned long long max,
            unsigned long long& value) {
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE would
    // otherwise reject a good value.
    errno = 0;
    long long v = std::strtoll(begin, &end, base);
    if (end == begin) v = 0;  // no digits read as 0, as the settings reader does
    // With max 255, "300" and "-1" both fail. Text behind the digits is ignored, so "12ab" in base
    // 10 counts as 12.
    if (errno == ERANGE || v < 0 || static_cast<unsigned long long>(v) > max) {
      return Fail("S_xMD", FormatText("[%s] %s = %s does not fit its info block field (0 to %llu) !!!", section, key,
                                      text.c_str(), max));
    }
    value = static_cast<unsigned long long>(v);
    return true;
  }
  // The same range test for a value that is already a number; it stores nothing, so the caller
  // writes the field afterwards.
  bool FitsValue(const char* section, const char* key, long long v, unsigned long long max) {
    if (v < 0 || static_cast<unsigned long long>(v) > max) {
      return Fail("S_xMD",
                  FormatText("[%s] %s = %lld does not fit its info block field (0 to %llu) !!!", section, key, v, max));
    }
    return true;
  }

  // An integer option that goes to a byte when nonzero.
  bool ByteWhenNonzero(const char* key, size_t at) {
    int v = ParamInt("Options", key, 0);
    // A missing key and a 0 both leave the byte as an earlier step set it, so these settings
    // cannot clear a field.
    if (v == 0) return true;
    if (!FitsValue("Options", key, v, 0xFF)) return false;
    b_[at] = static_cast<uint8_t>(v);
    return true;
  }
  // A decimal option that goes to a little-endian u32 when given.
  bool U32WhenGiven(const char* key, size_t at, bool* given = nullptr) {
    std::string text = Option(key);
    // Tells whether the key has a text, not whether the value is nonzero: "0" counts as given.
    // Callers use it to set the flag byte that goes with the value.
    if (given) *given = !text.empty();
    if (text.empty()) return true;
    unsigned long long v = 0;
    if (!Fits("Options", key, text, 10, 0xFFFFFFFFull, v)) return false;
    byteorder::PutLe32(b_ + at, static_cast<uint32_t>(v));
    return true;
  }
  // The base belongs to the key: the DMA modes are read as hexadecimal, PMASetting as decimal.
  // "0407" in base 16 is stored as the bytes 07 04.
  bool U16WhenGiven(const char* key, size_t at, int base, bool* given = nullptr) {
    std::string text = Option(key);
    if (given) *given = !text.empty();
    if (text.empty()) return true;
    unsigned long long v = 0;
    if (!Fits("Options", key, text, base, 0xFFFF, v)) return false;
    byteorder::PutLe16(b_ + at, static_cast<uint16_t>(v));
    return true;
  }

  // Records and reports the failure, then returns false so that callers can write it as their
  // return statement.
  bool Fail(const char* code, const std::string& message) {
    e_.SetError(code, message);
    e_.WriteFailReport();
    return false;
  }

  void PutText(size_t at, size_t size, const std::string& text, const char* what, bool zeroOddPad = false) {
    // A true result means the text was longer than the field; that leads to a report line and not
    // to a failure.
    if (infoblock::PutAtaText(b_ + at, size, text, zeroOddPad)) {
      e_.WriteReport(FormatText("%s %s is longer than %zu characters, the info block takes %s", what, text.c_str(),
                                size, text.substr(0, size).c_str()),
                     true);
    }
  }

 private:
  CMPEngine& e_;
  uint8_t* b_;
};

// 5-8. Model, serial number, form factor, version record and build date.
bool LayIdentity(CMPEngine& e, Builder& builder, uint8_t* b, std::string& ssdSize) {
  // 5-6. Model and serial number.
  builder.PutText(infoblock::kModel, infoblock::kModelLength, TrimText(recipe::Text("General Info", "ModelName", 41)),
                  "Model name");
  // Only the listed stations insist on a serial number; at others an empty one goes into the
  // block.
  if (BurnInOrMpStation(e.Slot().stationCode) && e.Drive().serialNumber.empty()) {
    return builder.Fail("S_x21", "Serial Number is empty !!!");
  }
  builder.PutText(infoblock::kSerial, infoblock::kSerialLength, e.Drive().serialNumber, "Serial Number");

  // 7. Form factor.
  ssdSize = TrimText(recipe::Text("Device Info", "SSD Size", 40));
  // Derived from the SSD size first; the Form Factor setting below replaces it when present.
  b[infoblock::kFormFactor] = infoblock::FormFactorCode(ssdSize);
  if (b[infoblock::kFormFactor] == 9) b[infoblock::kTemperatureMode] = 1;
  const std::string formFactor = TrimText(recipe::Text("Options", "Form Factor", 5));
  if (!formFactor.empty()) {
    unsigned long long v = 0;
    // Read as hexadecimal, so "10" stores 16.
    if (!builder.Fits("Options", "Form Factor", formFactor, 16, 0xFF, v)) return false;
    b[infoblock::kFormFactor] = static_cast<uint8_t>(v);
    // ChangeRdtRecord runs later and may replace this temperature mode with 2.
    if (v == 9) b[infoblock::kTemperatureMode] = 1;
  }

  // 8. Version record and build date.
  b[infoblock::kVersionMark] = 2;
  // Writes straight into the block; the report line below reads the five bytes back from there.
  e.MPVersion(b + infoblock::kMpVersion);
  const uint8_t* v = b + infoblock::kMpVersion;
  e.WriteReport(FormatText("MPver %02X %02X %02X %02X %02X", v[0], v[1], v[2], v[3], v[4]), true);
  const plat::CalendarTime now = plat::LocalTime();
  // The date is stored as plain binary numbers with a two-digit year: 2031 becomes 31.
  b[infoblock::kBuildDate] = static_cast<uint8_t>(now.year % 100);
  b[infoblock::kBuildDate + 1] = static_cast<uint8_t>(now.month);
  b[infoblock::kBuildDate + 2] = static_cast<uint8_t>(now.day);
  return true;
}

// 9. The exported size and the bad-block percentage that goes with it.
bool LayExportedSize(CMPEngine& e, Builder& builder, uint8_t* b, uint64_t& sectors) {
  // 9. Exported size.
  byteorder::PutLe32(b + infoblock::kSectors, 0);
  const std::string percentText = TrimText(recipe::tool::Text("SSDSizePercent", 20));
  // An empty text and "0" both switch the percentage rule off, and then the plain capacity formula
  // or the LBA setting decides.
  const bool percentRule = !percentText.empty() && percentText != "0";
  const float percent = percentRule ? std::strtof(percentText.c_str(), nullptr) : 0.0f;
  auto storeSectors = [&](uint64_t value, double gb) {
    if (value > 0xFFFFFFFFull) {
      return builder.Fail("S_xMD", FormatText("Exported size %.0f GB is %llu sectors, more than the info block "
                                              "holds (4294967295) !!!",
                                              gb, static_cast<unsigned long long>(value)));
    }
    byteorder::PutLe32(b + infoblock::kSectors, static_cast<uint32_t>(value));
    return true;
  };
  if (recipe::Number("Options", "Use Partial Size") == 1) {
    const long long flashMB = std::atoll(TrimText(recipe::Text("Flash Info", "Flh_Capacity")).c_str());
    const int gb = infoblock::NominalCapacityGB(flashMB);
    // Without a nominal size for this flash capacity the partial-size rule stores nothing.
    if (gb > 0) {
      e.WriteReport(FormatText("Use Partial Size, %lld GB -> %.0f GB.", flashMB / 1024, static_cast<double>(gb)), true);
      sectors = infoblock::IdemaSectors(gb);
      if (percentRule) sectors = infoblock::PercentSectors(gb, percent);
      if (!storeSectors(sectors, gb)) return false;
    }
  }
  // Evaluated after the partial size, so a size set here overwrites that result.
  std::string setSize = TrimText(recipe::Text("Options", "SetSSDSize", 20));
  // "0" means the size is to be chosen by SelectCapacity; if that also yields 0, the block below
  // is skipped.
  if (setSize == "0") setSize = FormatText("%d", e.SelectCapacity());
  if (!setSize.empty() && setSize != "0" && std::strtof(setSize.c_str(), nullptr) > 0) {
    double gb = std::strtof(setSize.c_str(), nullptr);
    // A selected capacity wins over the number in the recipe, also for the bad-block percentage
    // below.
    if (e.GetSelectedCapacity() != 0) gb = e.GetSelectedCapacity();
    sectors = infoblock::IdemaSectors(gb);
    const long long lba = std::atoll(TrimText(recipe::Text("Options", "SetSSDSizeLBA", 21)).c_str());
    if (lba != 0) {
      if (!builder.FitsValue("Options", "SetSSDSizeLBA", lba, 0xFFFFFFFFull)) return false;
      sectors = static_cast<uint64_t>(lba);
    }
    // Comes last, so the percentage wins over SetSSDSizeLBA, which in turn wins over the size
    // computed from the gigabytes. Only the final count is checked and stored.
    if (percentRule) sectors = infoblock::PercentSectors(gb, percent);
    if (!storeSectors(sectors, gb)) return false;
    // The capacity is cut to whole gigabytes for this lookup, so 119.5 is looked up as 119.
    int maxBad = e.GetAutoCapacityMaxBadPercent(static_cast<int>(gb));
    const int scanMaxBad = recipe::Number("Options", "Scan_MaxBadPercent");
    // A nonzero recipe setting replaces the looked-up percentage, and the range check below
    // applies to whichever was chosen.
    if (scanMaxBad != 0) maxBad = scanMaxBad;
    if (!builder.FitsValue("Options", "Scan_MaxBadPercent", maxBad, 0xFF)) return false;
    b[infoblock::kMaxBadPercent] = static_cast<uint8_t>(maxBad);
  }
  return true;
}

// 10-12. Custom firmware name, IC version, flash interface and clock.
bool LayFirmwareAndFlash(CMPEngine& e, Builder& builder, uint8_t* b) {
  // 10. Custom firmware name.
  if (recipe::tool::Number("SetCustomFwName") != 0) {
    // With an empty file name passed, a name set in the recipe wins, and otherwise the name is
    // derived from the recipe's MP bin path. If neither gives one, flag and field stay as the
    // template left them.
    const std::string name = e.GetCustomFwName(false, "");
    if (!name.empty()) {
      // This is the character '3', byte value 0x33, and not the number 3.
      b[infoblock::kCustomFwFlag] = '3';
      builder.PutText(infoblock::kCustomFw, infoblock::kCustomFwLength, name, "Custom firmware name");
    }
  }

  // 11-12. IC version, flash interface and clock.
  if (!e.m_bIcQX7310 && !e.m_bIcThirdFlag) e.WriteReport("Error IC Ver", true);
  const int flashInterface = e.GetFlashInterface(false);
  // The section shown in a failure message is the station's folder name.
  if (!builder.FitsValue(GetStationFolderName(e.Slot().stationCode).c_str(), "Flash Interface", flashInterface, 0xFF)) {
    return false;
  }
  b[infoblock::kFlashInterface] = static_cast<uint8_t>(flashInterface);
  e.WriteReport(FormatText("FLH_IF=%d", flashInterface), true);
  const int flashClock = e.GetFlashClock(false);
  b[infoblock::kFlashClock] = static_cast<uint8_t>(flashClock);
  // Interface and clock are judged together: clock 6 with interface 1 fails the build, while clock
  // 5, or clock 6 with interface 2, passes.
  if (flashClock > 5 && flashInterface == 1) {
    return builder.Fail(
        "S_xMC", FormatText("Flash Clock > 100MHz, Must use Toggle2 to run !!!, set FLH_Interface=%d", flashInterface));
  }
  e.WriteReport(FormatText("Flh_Clk=%d", flashClock), true);
  return true;
}

// 13. Feature settings.
bool LayFeatures(Builder& builder, uint8_t* b, int dynamicCeEnable, const std::string& ssdSize) {
  // 13. Feature settings.
  b[infoblock::kCompanyId] = 25;
  const std::string companyId = TrimText(recipe::Text("Smart", "Set_CompanyID", kRoom));
  if (!companyId.empty()) {
    unsigned long long id = 0;
    if (!builder.Fits("Smart", "Set_CompanyID", companyId, 10, 0xFF, id)) return false;
    b[infoblock::kCompanyId] = static_cast<uint8_t>(id);
  }
  // With dynamic CE on, the field is forced to 0 and Flash_CE is not even read.
  if (dynamicCeEnable != 0) {
    b[infoblock::kCeSetting] = 0;
  } else if (!builder.ByteWhenNonzero("Flash_CE", infoblock::kCeSetting)) {
    return false;
  }
  namespace ib = infoblock;
  // The switches from here on act only on the value 1; with anything else the byte keeps what the
  // template put there.
  if (recipe::Number("Options", "DEVSLP_Enable") == 1) b[ib::kDevSleep] = 1;
  if (recipe::Number("Options", "Disable_NCQ") == 1) b[ib::kNcq] = 2;
  // Read after Disable_NCQ, so if both are set the field ends as 1.
  if (recipe::Number("Options", "Enable_NCQ") == 1) b[ib::kNcq] = 1;
  if (recipe::Number("Options", "Disable48BitCommand") == 1) b[ib::kNo48Bit] = 2;
  bool multiDma = false;
  bool ultraDma = false;
  if (!builder.U16WhenGiven("Set_MultiDMAMode", ib::kMultiDmaMode, 16, &multiDma)) return false;
  if (!builder.U16WhenGiven("Set_UltraDMAMode", ib::kUltraDmaMode, 16, &ultraDma)) return false;
  // One flag covers both modes, so when only one is given the other field goes along with its
  // template value.
  if (multiDma || ultraDma) b[ib::kDmaModeSet] = 1;
  if (recipe::Number("Flash Info", "Ultra_MLC") == 1) b[ib::kUltraMlc] = 1;
  if (!builder.U32WhenGiven("PE Cycle", ib::kPeCycle)) return false;
  if (!builder.U32WhenGiven("PE Cycle D1", ib::kPeCycleD1)) return false;
  if (recipe::Number("Other", "SATA_SSC_Enable") == 1) b[ib::kSsc] = 1;
  if (recipe::Number("Options", "HIPM_Support") == 1) b[ib::kHipm] = 1;
  if (recipe::Number("Options", "DIPM_Support") == 1) b[ib::kDipm] = 1;
  if (recipe::Number("Options", "APS_Support") == 1) b[ib::kAps] = 1;
  bool bgClean = false;
  bool bgCopy = false;
  if (!builder.U32WhenGiven("TimeToDoBG_Clean", ib::kBgCleanTime, &bgClean)) return false;
  if (!builder.U32WhenGiven("TimeToDoBG_Copy", ib::kBgCopyTime, &bgCopy)) return false;
  // As with the DMA modes, one flag stands for both times.
  if (bgClean || bgCopy) b[ib::kBgSet] = 1;
  if (recipe::Number("Options", "SwiftFlushEnable") == 1) b[ib::kSwiftFlush] = 1;
  // A default by form factor, which an explicit PMASetting below replaces. That setting is
  // decimal, so 42035 is needed to get this same 0xA433.
  if (ib::BeginsWithNoCase(ssdSize, "2.5")) byteorder::PutLe16(b + ib::kPma, 0xA433);
  if (ib::BeginsWithNoCase(ssdSize, "M.2")) byteorder::PutLe16(b + ib::kPma, 0xA413);
  if (!builder.U16WhenGiven("PMASetting", ib::kPma, 10)) return false;
  if (recipe::Number("Options", "NOPWICEnable") == 1) b[ib::kNopwic] = 1;
  // Sets one bit and leaves the others of this byte alone, unlike the switches that store a whole
  // value.
  if (recipe::Number("Device Info", "Industrial Specification") == 1) b[ib::kIndustrial] |= 0x02;
  bool slcPool = false;
  if (!builder.U32WhenGiven("SLCPoolSize", ib::kSlcPoolSize, &slcPool)) return false;
  // Also set for a size of "0", since a given text counts and not its value.
  if (slcPool) b[ib::kSlcPoolSet] = 1;
  return true;
}

// 15. Changes to the burn-in record carried at 401-464.
void ChangeRdtRecord(CMPEngine& e, uint8_t* b, uint8_t* record, int dynamicCeEnable, uint64_t sectors) {
  // 15. Changes to the burn-in record.
  const std::string fixedTemperature = TrimText(recipe::Text("Options", "FixedTemperature", kLongRoom));
  // Hexadecimal: "46" gives 0x46, which is 70. A missing setting gives 0.
  const unsigned long temperature = std::strtoul(fixedTemperature.c_str(), nullptr, 16);
  // The value 1 is a switch and not a temperature: the record gets 0 and the block's temperature
  // mode becomes 2, replacing a 1 from LayIdentity.
  if (temperature == 1) {
    record[rdtinfo::kTemperatureSetting] = 0;
    b[infoblock::kTemperatureMode] = 2;
  } else {
    record[rdtinfo::kTemperatureSetting] = static_cast<uint8_t>(temperature);
  }
  uint16_t flags = byteorder::GetLe16(record + rdtinfo::kFlags);
  // Only the lowest bit of the setting counts, so 2 acts like 0 and 3 like 1.
  flags = static_cast<uint16_t>((flags & ~rdtinfo::kFlagEraseCheck) |
                                (recipe::Number("Options", "MP_EraseCheckStatus") & 1));
  uint32_t status = byteorder::GetLe32(record + rdtinfo::kStatus);
  const long long writeClock = std::atoll(TrimText(recipe::Text("Flash Info", "Flash Write Clock", kLongRoom)).c_str());
  const int clockBits = infoblock::WriteClockBits(writeClock);
  // Bits 0 to 3 take the clock code. A negative code is stored as 0, because its sign bits would
  // otherwise fill the whole word.
  status = (status & ~0x0Fu) | (clockBits < 0 ? 0u : static_cast<uint32_t>(clockBits));
  // Looks at the CE map the record came with, so it has to run before the drive's map is stored
  // below. With the setting off, the flag stays as the record carried it.
  if (dynamicCeEnable != 0) {
    if (byteorder::GetLe16(record + rdtinfo::kCeMap) != 0) flags |= rdtinfo::kFlagDynamicCe;
    else flags &= static_cast<uint16_t>(~rdtinfo::kFlagDynamicCe);
  }
  e.WriteReport(FormatText("Get AutoCap_DynamicCE_En=%d", dynamicCeEnable), true);
  // The board type goes to bits 4 to 7: 3 becomes 0x30, and of a larger number only the low four
  // bits remain.
  status = (status & ~0xF0u) | ((static_cast<uint32_t>(recipe::Number("Device Info", "MP_BoardType")) & 0x0F) << 4);
  // The user type goes to bits 8 to 15, so 5 becomes 0x0500.
  status = (status & ~0xFF00u) | ((static_cast<uint32_t>(recipe::Number("Device Info", "MP_UserType")) & 0xFF) << 8);
  // Bits 21 and 22 are the two SMART settings', whatever the drive's record carried.
  const auto assign = [&status](int bit, bool set) { status = set ? status | (1u << bit) : status & ~(1u << bit); };
  assign(22, recipe::Number("Options", "DisableSmartC4") == 1);
  assign(21, recipe::Number("Options", "DisableSmartC7") == 1);
  // Flags and status were changed in local copies; without these two writes the record would keep
  // its old values.
  byteorder::PutLe16(record + rdtinfo::kFlags, flags);
  byteorder::PutLe32(record + rdtinfo::kStatus, status);
  e.WriteReport(
      FormatText("Run Info CE map=%x, CE map=%x", byteorder::GetLe16(record + rdtinfo::kCeMap), e.Drive().ceMap), true);
  // A map of 0 in the drive data leaves the record's own map in place.
  if (e.Drive().ceMap != 0) {
    byteorder::PutLe16(record + rdtinfo::kCeMap, e.Drive().ceMap);
    e.WriteReport(FormatText("Set CE map=%x", e.Drive().ceMap), true);
  }
  e.WriteReport(FormatText("flash num=%d, ssd size=%llu, m_PhysicalSize=%u", e.Drive().ceCount,
                           static_cast<unsigned long long>(sectors), e.Drive().systemInfo.physicalSizeMB),
                true);
  e.WriteReport(FormatText("Two Pass Program Type = %d", (flags >> 2) & 1), true);
}

// 17-20. Pad and flash settings, timing-window values, byte overrides and a whole
// block from an outside file.
bool LayPadsTimingAndOverrides(CMPEngine& e, Builder& builder, uint8_t* b) {
  // 17. Pad and flash settings.
  if (recipe::Number("Options", "Enable_ODT") == 1) {
    b[infoblock::kPadOdtEnable] = 1;
    b[infoblock::kPadOdt] = 2;
    b[infoblock::kFlashOdt] = 3;
  }
  struct ByteKey {
    const char* key;
    size_t at;
  };
  namespace ib = infoblock;
  // Applied through ByteWhenNonzero, so 0 or a missing key changes nothing. The first two rows
  // replace the interface and clock that LayFirmwareAndFlash stored.
  static const ByteKey kPadKeys[] = {
      {"FlashInterface", ib::kFlashInterface},
      {"FlashClock", ib::kFlashClock},
      {"FlashODT", ib::kFlashOdt},
      {"FlashDrive", ib::kFlashDrive},
      {"PadODTEnable", ib::kPadOdtEnable},
      {"PadODT", ib::kPadOdt},
      {"PadDriveEnable", ib::kPadDriveEnable},
      {"PadDrive-ALE", ib::kPadDrives + 0},
      {"PadDrive-CLE", ib::kPadDrives + 1},
      {"PadDrive-WE", ib::kPadDrives + 2},
      {"PadDrive-RE", ib::kPadDrives + 3},
      {"PadDrive-FRDY", ib::kPadDrives + 4},
      {"PadDrive-WP", ib::kPadDrives + 5},
      {"PadDrive-DQS", ib::kPadDrives + 6},
      {"PadDrive-DATA", ib::kPadDrives + 7},
      {"PadDrive-CE", ib::kPadDrives + 8},
  };
  for (const ByteKey& k : kPadKeys) {
    if (!builder.ByteWhenNonzero(k.key, k.at)) return false;
  }

  // 18. Timing-window values (two channels at most: the block has room for two).
  const int channels = std::min(std::max(e.Drive().systemInfo.channelCount, 0), 2);
  for (int c = 0; c < channels; ++c) {
    byteorder::PutLe16(b + infoblock::kScanValueRe + 2 * c, static_cast<uint16_t>(e.ScanValueRe[c]));
    byteorder::PutLe16(b + infoblock::kScanValueWr + 2 * c, static_cast<uint16_t>(e.ScanValueWr[c]));
  }
  b[infoblock::kReadDuty] = static_cast<uint8_t>(e.m_ReadMaxDuty[0]);
  b[infoblock::kReadDuty2] = static_cast<uint8_t>(e.m_ReadMaxDuty[1]);
  // A value outside a byte, such as a negative one, leaves the template's byte.
  // GetSystemInfoMapping fills both members from single bytes of the drive's answer.
  if (e.m_PadValue0 >= 0 && e.m_PadValue0 < 256) b[infoblock::kPadValue0] = static_cast<uint8_t>(e.m_PadValue0);
  if (e.m_PadValue1 >= 0 && e.m_PadValue1 < 256) b[infoblock::kPadValue1] = static_cast<uint8_t>(e.m_PadValue1);

  // 19. Byte overrides.
  for (int offset = 0; offset < static_cast<int>(infoblock::kSize); ++offset) {
    const std::string key = FormatText("Byte_%d", offset);
    const std::string text = TrimText(ParamString("InfoBlock", key.c_str(), "", 5));
    if (text.empty()) continue;
    unsigned value = 0;
    // At most two characters are converted, so "1F3" stores 0x1F. A text that does not start as a
    // hexadecimal number is reported and skipped without failing the build.
    if (std::sscanf(text.c_str(), "%02x", &value) != 1) {
      e.WriteReport(FormatText("InfoBlock %s = %s is not hexadecimal, byte kept", key.c_str(), text.c_str()), true);
      continue;
    }
    b[offset] = static_cast<uint8_t>(value);
  }

  // 20. A whole block from an outside file.
  const std::string outside = TrimText(recipe::Text("InfoBlock", "InfoB_FileName", kLongRoom));
  if (!outside.empty()) {
    const uint64_t size = plat::FileExists(outside) ? plat::FileSize(outside) : 0;
    // Only a file that exists can have the wrong size; a missing one goes on to the read below and
    // fails there with S_xMA.
    if (plat::FileExists(outside) && size != infoblock::kSize) {
      return builder.Fail("S_xMB",
                          FormatText("InfoBlock File Size != 512 (%llu) !!!", static_cast<unsigned long long>(size)));
    }
    std::optional<std::vector<uint8_t>> content = plat::ReadWholeFile(outside, infoblock::kSize);
    if (!content || content->size() != infoblock::kSize) {
      return builder.Fail("S_xMA",
                          FormatText("Load Outside InfoBlock File: %s failed!!!", plat::ShownPath(outside).c_str()));
    }
    // Replaces the whole block, so nothing laid before survives, not even the serial number or the
    // byte overrides.
    std::memcpy(b, content->data(), infoblock::kSize);
    e.WriteReport(FormatText("Modify InfoBlock: from OutSide File %s", outside.c_str()), true);
  }
  return true;
}

}  // namespace

// The order of the steps is their precedence: template, derived fields, pad settings, byte
// overrides and last the outside file. Moving a step changes which setting wins. On false the
// buffer holds a partly built block that must not be used.
bool CMPEngine::BuildInfoBlock(bool generateSerial, bool keepDriveIdentity, const uint8_t* rdtRecord,
                               bool useRdtRecord) {
  Builder builder(*this);
  uint8_t* b = builder.Block();

  // 1. The burn-in record.
  const int dynamicCeEnable = recipe::Number("Options", "AutoCapacity_DynamicCE_En");
  // Stays all zeros when no record is wanted or its magic is missing; ChangeRdtRecord then fills
  // in the settings on top of the zeros.
  uint8_t record[bbt::kRecordSize] = {};
  if (useRdtRecord && rdtRecord) {
    if (bbt::HasRdtMagic(rdtRecord)) {
      std::memcpy(record, rdtRecord, bbt::kRecordSize);
      WriteReport("InfoBlock Get Temperature log 64 bytes", true);
    } else {
      WriteReport("InfoBlock Reset Temperature log 64 bytes", true);
    }
  }

  // 2-3. Template, maker and working number.
  infoblock::FillTemplate(b);
  // Copies the six letters without the terminating zero, so the byte behind them stays the
  // template's.
  std::memcpy(b + infoblock::kMaker, "Vortel", 6);
  // The blanks pad a short working number; a longer one is cut by the minimum below.
  std::memset(b + infoblock::kWorkingNo, ' ', infoblock::kWorkingNoLength);
  std::string workingNo = g_strWorkingNo.Get();
  // The number held in the global wins; the recipe is only asked when that is empty.
  if (workingNo.empty()) workingNo = recipe::Text("General Info", "WorkingNo", 255);
  std::memcpy(b + infoblock::kWorkingNo, workingNo.data(), std::min(workingNo.size(), infoblock::kWorkingNoLength));

  // 4. Serial mode.
  if (generateSerial && m_Slot.stationCode != 6) {
    if (!GenerateSerialNumber(false)) {
      WriteFailReport();
      return false;
    }
    return true;
  }

  std::string ssdSize;
  // Also returns the SSD size text, which LayFeatures needs for its PMA default.
  if (!LayIdentity(*this, builder, b, ssdSize)) return false;

  uint64_t sectors = 0;
  if (!LayExportedSize(*this, builder, b, sectors)) return false;

  if (!LayFirmwareAndFlash(*this, builder, b)) return false;

  if (!LayFeatures(builder, b, dynamicCeEnable, ssdSize)) return false;

  // 14. The drive's own identity.
  if (keepDriveIdentity)
    std::memcpy(b + infoblock::kDriveIdentity, m_InfoPageBuffer + infoblock::kDriveIdentity,
                infoblock::kDriveIdentityLength);

  // Must run before the copy below, since it changes the local record. It also writes the
  // temperature mode into the block and reports the sector count found by LayExportedSize.
  ChangeRdtRecord(*this, b, record, dynamicCeEnable, sectors);
  std::memcpy(b + infoblock::kRdtRecord, record, rdtinfo::kSize);

  // 16. Firmware revision (not written in burn-in runs).
  const std::string toolStation = TrimText(m_Slot.stationText.substr(0, kStationTextChars));
  // Both conditions are needed: station code 3 with a text beginning "RDT" is a burn-in run, while
  // the same code with another text gets the firmware revision.
  const bool burnInRun = BurnInOrMpStation(m_Slot.stationCode) && (infoblock::BeginsWithNoCase(toolStation, "RDT") ||
                                                                   infoblock::BeginsWithNoCase(toolStation, "ReRDT"));
  if (!burnInRun) {
    // The name is cut to the field length before the call, so an overlong one is shortened without
    // a report line.
    builder.PutText(infoblock::kFwRevision, infoblock::kFwRevisionLength,
                    m_Drive.running.name.substr(0, infoblock::kFwRevisionLength), "Firmware revision", true);
  }

  // Comes after the record and the revision are in place, so that the overrides and the outside
  // file have the last word.
  if (!LayPadsTimingAndOverrides(*this, builder, b)) return false;

  // 21. Optional copy of the block.
  if (recipe::Number("Options", "DownLoadInfo") == 1) {
    MakeDirectoryPath(m_BinInfoFolder);
    const std::string name = FormatText("%s\\ModifyInfoW-%d.bin", m_BinInfoFolder.c_str(), m_Slot.slotNo);
    // The copy is for the engineer; a failed save does not fail the build.
    const std::string code = m_Result.code;
    const std::string message = m_Result.message;
    // A failed save leaves its own message in m_Result. That is reported, and then the earlier
    // code and message are put back, so the copy's trouble is not taken for the result of the
    // build.
    if (!SaveBufferToFile(name, b, static_cast<int>(infoblock::kSize))) {
      WriteReport(m_Result.message, true);
      SetError(code, message);
    }
  }

  WriteReport("Modify InfoBlock OK.", true);
  return true;
}

// Reads the finished block and not the computed count, so byte overrides and an outside file are
// taken into account. It is meaningful only after a successful full build.
uint32_t CMPEngine::BuiltExportedSectors() const { return byteorder::GetLe32(m_InfoBlockBuffer + infoblock::kSectors); }
