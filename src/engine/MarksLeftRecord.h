// The line's record of the marks a failed station could not take back: a drive
// that stopped answering after its station failed keeps the station's mark (the
// stage marks of its info block, burn-in firmware in its flash), and the stations
// after it would take the mark for a pass. The failing station writes what stayed
// under the drive's serial number; a later station that stands on that mark
// refuses the drive, and a station that makes the mark anew drops it with its pass.
//
// The record lies beside the line's serial-number settings ("SATA_Setting.ini" at
// the root of the tool folder's drive), which every PC of the line shares:
// "SATA_MarksLeft.ini", section [Marks Left], one key a drive:
//   <serial>=<stage marks, 2 hex digits>,<burn-in firmware 0/1>,<station>,<code>,<time>
// Writes go through the settings functions (serialised between threads and
// processes, the file replaced atomically).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace marksleft {

struct Left {
  uint8_t stageMarks = 0;       // info block byte 511 bits that stayed
  bool burnInFirmware = false;  // burn-in firmware stayed in flash
  std::string station;          // the station that failed ("MP", "RDT", ...)
  std::string code;             // its failure's code
  bool Any() const { return stageMarks != 0 || burnInFirmware; }
};

// "<folder of sataSettingPath>\SATA_MarksLeft.ini".
std::string RecordPath(const std::string& sataSettingPath);

// Adds what stayed to the drive's entry (marks already listed stay listed).
// False when the file cannot be written.
bool Add(const std::string& file, const std::string& serial, const Left& left, const std::string& time);

// The drive's entry; none for an empty serial or an entry that lists nothing.
std::optional<Left> Find(const std::string& file, const std::string& serial);

// Takes the marks a passing station made anew off the drive's entry; the entry
// goes when nothing is left in it. False when the file cannot be written.
bool Drop(const std::string& file, const std::string& serial, uint8_t stageMarks, bool burnInFirmware);

// "MP-OK mark + QC mark + burn-in firmware" (what is listed; no comma, so a
// results line can carry it).
std::string Describe(uint8_t stageMarks, bool burnInFirmware);

}  // namespace marksleft
