// Reading the burn-in firmware's logs (layouts in device/layouts/RdtLogLayout.h) into the
// lines, counts and times the readout reports and judges. Pure functions over the
// bytes read from the drive; the readout step (MPEngineRdtResult.cpp) reads the
// logs, writes the lines and gives the verdict. Every count or index taken from a
// log is bounded here against the table it goes into.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rdtscan {

inline constexpr int kCes = 32;
inline constexpr int kChannels = 4;
inline constexpr int kPlanes = 4;

// Temperature code texts ("<-35" ... ">110"); codes 17 and up repeat the text
// decoded last (held by the caller in `last`).
std::string TemperatureText(uint8_t code, std::string& last);

// ---- temperature log ----
struct TemperatureLog {
  std::vector<std::string> rows;  // one CSV/report line per closed row
  bool anyRecord = false;         // a record before the end marker
  uint32_t longestMs = 0;         // longest row time: the flash testing time
  std::optional<size_t> infoAt;   // offset of the first "QXRT" at a record start
  bool ended = false;             // the end marker was found
};
// threeSensors: the DRAM-only rows with sensors 1-3.
TemperatureLog ScanTemperatureLog(std::span<const uint8_t> log, bool threeSensors);

// The burn-in info record's report lines, in order.
std::vector<std::string> RdtInfoLines(const uint8_t* record64);
// "%d:%d:%d" of a second count (hours, minutes, seconds).
std::string HoursMinutesSeconds(uint32_t seconds);

// ---- DRAM (SDR) log ----
struct DramLog {
  std::vector<std::string> rows;  // "%d,%d,%s,%s,%d"
  bool anyRecord = false;
  bool allPassed = true;
  uint64_t timeMs = 0;
  bool ended = false;                 // either end form was found
  std::optional<size_t> blankRecord;  // index of the first record of eight 00 bytes
};
DramLog ScanDramLog(std::span<const uint8_t> log);

// ---- special test log (STL / BTL) ----
struct CriteriaEntry {
  uint32_t cycle, ce, channel, die, plane, block, errorBits;
};
inline constexpr size_t kMaxCriteriaEntries = 6400;
// Error bits allowed at a program/erase cycle; -1 for cycles of 1000 and more.
int MaxErrorBits(uint32_t cycle);
struct SpecialLog {
  std::array<std::vector<std::string>, 4> lines;  // per pass: TLC STL, SLC STL, TLC BTL, SLC BTL
  int stl[kCes][kChannels] = {};
  int btl[kCes][kChannels] = {};
  bool overEccStl = false;
  bool overEccBtl = false;
  std::vector<CriteriaEntry> criteria;
  bool ended = false;                 // the end marker was found
  std::optional<size_t> blankRecord;  // index of the first record all 00 or all FF
};
SpecialLog ScanSpecialLog(std::span<const uint8_t> log);
// Title and column lines of pass 0..3.
const char* SpecialPassTitle(int pass);
const char* SpecialPassColumns(int pass);

// ---- bad-block and ECC-bit log ----
struct BadBlockCounts {
  uint32_t factory[kCes][kChannels][kPlanes] = {};
  uint32_t later[kCes][kChannels][kPlanes] = {};  // not SLC
  uint32_t erase[kCes][kChannels][kPlanes] = {};
  uint32_t program[kCes][kChannels][kPlanes] = {};
  uint32_t read[kCes][kChannels][kPlanes] = {};
  uint32_t slcLater[kCes][kChannels][kPlanes] = {};
  bool seen[kCes][kChannels] = {};
};
struct BadBlockLog {
  std::vector<std::string> lines;      // record lines (BadBlock CSV and report)
  std::vector<std::string> eccLines;   // ECC-bit table lines ("%d,0x%x,%d")
  std::vector<std::string> loopMarks;  // in-progress form: the loop-mark report lines
  BadBlockCounts counts;
  int totalLoop = -1;  // byte 3 of the last counted record (-1: none)
  int runLoop = -1;    // byte 8 of the last record before the end of log
  bool ended = false;  // the end marker was found
};
// pageBytes: the flash page (sectors per page x 512) where the ECC-bit table
// starts; planes: the engine's plane count (SLC records fold their block into it);
// inProgress: only the loop marks whose total loop equals engineTotalLoop.
BadBlockLog ScanBadBlockLog(std::span<const uint8_t> log, uint32_t pageBytes, int planes, bool inProgress,
                            int engineTotalLoop);
// Fail-type text of a bad-block record.
std::string BadBlockTypeText(uint8_t type);

}  // namespace rdtscan
