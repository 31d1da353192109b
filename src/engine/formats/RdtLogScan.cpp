/*
 * Turns the raw logs of an RDT run into text rows, counts and flags for a report. Each scanner
 * walks its log in fixed-size records from the start, leaves a partial record at the tail unread,
 * and notes in its result whether it met the end marker. The temperature scan also finds the
 * offset of the info block, which RdtInfoLines can then format. The special test log is walked
 * again for each of its four lists, while the bad block log is read once by a loop that can pass
 * from records to an ECC table. No state is kept between calls.
 */
#include "engine/formats/RdtLogScan.h"

#include <algorithm>
#include <cstring>

#include "device/ByteOrder.h"
#include "device/layouts/RdtInfoLayout.h"
#include "device/layouts/RdtLogLayout.h"
#include "engine/FormatText.h"

namespace rdtscan {
namespace {

using byteorder::GetLe16;
using byteorder::GetLe32;

// Indexed by the stored temperature code: 0 is "<-35", 4 is "0" and 16 is ">110".
const char* const kTemperatureTexts[] = {"<-35", "-30", "-20", "-10", "0",  "10",  "20",  "30",  "40",
                                         "50",   "60",  "70",  "80",  "90", "100", "110", ">110"};

bool Matches(const uint8_t* at, const uint8_t* pattern, size_t n) { return std::memcmp(at, pattern, n) == 0; }

// A record every byte of which is `value`: what a blank read leaves.
bool AllBytes(const uint8_t* at, size_t n, uint8_t value) {
  return std::all_of(at, at + n, [value](uint8_t b) { return b == value; });
}

// Also serves BadBlockTypeText for types 1-6, so a changed wording there shows up in both logs.
const char* SpecialTypeText(uint8_t type) {
  switch (type) {
    case 0: return "PASS";
    case 1: return "Factory bad block";
    case 2: return "Erase fail";
    case 3: return "Program fail";
    case 4: return "Read uncorrectable fail";
    case 5: return "Read correctable bit over threshold";
    case 6: return "Read data compare fail";
    case 7: return "Read data is 0xFF";
    case 8: return "Hang fail";
    case 9: return "Emergency save";
    case 10: return "Retry level statics";
    case 11: return "ECC- bit statics";
    case 15: return "Loop mask for the loop that no errors happen";
    case 255: return "end of log";
    default: return "un_known";
  }
}

const char* StageText(uint8_t stage) {
  switch (stage) {
    case 0: return "Pre read";
    case 1: return "Erase";
    case 2: return "Program";
    case 3: return "Post Read";
    default: return "";
  }
}

}  // namespace

std::string TemperatureText(uint8_t code, std::string& last) {
  // A code of 17 or more has no text and repeats the last valid one. The caller keeps last across
  // records; until a valid code arrives it is whatever the caller started with, an empty text in
  // the scans here.
  if (code < std::size(kTemperatureTexts)) last = kTemperatureTexts[code];
  return last;
}

std::string HoursMinutesSeconds(uint32_t seconds) {
  // The parts are not zero padded: 3725 seconds reads 1:2:5.
  return FormatText("%u:%u:%u", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

// Sensor records only store their text; a row-end record then writes one row from the stored
// texts. These are not cleared afterwards, so a sensor that sends nothing before the next row end
// repeats its earlier value. All sensors share one last text, so an unknown code takes the latest
// valid text of whichever sensor sent it.
TemperatureLog ScanTemperatureLog(std::span<const uint8_t> log, bool threeSensors) {
  namespace t = rdtlog::temp;
  TemperatureLog out;
  std::string sensor[t::kSensors];
  std::string last;
  for (size_t off = 0; off + t::kRecord <= log.size(); off += t::kRecord) {
    const uint8_t* r = log.data() + off;
    if (Matches(r, rdtlog::kEndAA55, sizeof rdtlog::kEndAA55)) {
      out.ended = true;
      break;
    }
    out.anyRecord = true;
    // One byte carries both values: 0x21 is kind 1 in the low half and step 2 in the high half.
    const int kind = r[t::kStepKind] & 0x0F;
    const int step = r[t::kStepKind] >> 4;
    if (kind >= 1 && kind <= t::kSensors) {
      sensor[kind - 1] = TemperatureText(r[t::kCode], last);
    } else if (kind == t::kRowEnd) {
      const uint32_t ms = GetLe32(r + t::kTimeMs);
      out.rows.push_back(threeSensors ? FormatText("%d,%d,%s,%s,%s,%d", r[t::kCycle], step, sensor[0].c_str(),
                                                   sensor[1].c_str(), sensor[2].c_str(), static_cast<int>(ms))
                                      : FormatText("%d,%d,%s,%s,%s,%s,%s,%s,%d", r[t::kCycle], step, sensor[0].c_str(),
                                                   sensor[1].c_str(), sensor[2].c_str(), sensor[3].c_str(),
                                                   sensor[4].c_str(), sensor[5].c_str(), static_cast<int>(ms)));
      out.longestMs = std::max(out.longestMs, ms);
    }
  }
  // A separate walk from the start, because the info block may lie behind the end marker where the
  // first loop stopped. It moves by the temperature record size but demands room for a whole info
  // block, so RdtInfoLines can read all of it at infoAt.
  for (size_t off = 0; off + rdtinfo::kSize <= log.size(); off += t::kRecord) {
    if (std::memcmp(log.data() + off, "QXRT", 4) == 0) {
      out.infoAt = off;
      break;
    }
  }
  return out;
}

// The caller must supply a whole info block at r; nothing is checked here.
std::vector<std::string> RdtInfoLines(const uint8_t* r) {
  namespace i = rdtinfo;
  const uint32_t total = GetLe32(r + i::kTotalSeconds);
  // With the halved flag set, both loop numbers are doubled for display: 3 done of 5 set prints as
  // 6/10.
  const bool halved = (r[i::kTestFlags] & i::kTestLoopsHalved) != 0;
  const int done = r[i::kLoopsDone] * (halved ? 2 : 1);
  const int set = r[i::kLoopsSet] * (halved ? 2 : 1);
  // The "=" takes the place of the byte at kFwVersion, and the three bytes behind it follow.
  std::string version = "=";
  version.append(reinterpret_cast<const char*>(r + i::kFwVersion + 1), 3);
  version = version.c_str();  // stops at a NUL, as text does
  return {
      FormatText("RDT total time= %s", (HoursMinutesSeconds(total) + " (h/m/s)").c_str()),
      FormatText("RDT Info_TLC/SLC ECC = %d/%d", r[i::kTlcEcc], r[i::kSlcEcc]),
      FormatText("RDT Info_RDT Loop = %d/%d", done, set),
      FormatText("Two Pass Program Type = %d", (r[i::kFlags] & i::kFlagTwoPassProgram) ? 1 : 0),
      FormatText("RDT_MaxTemperature = %d", r[i::kMaxTemperature]),
      FormatText("RDT_MinTemperature = %d", r[i::kMinTemperature]),
      FormatText("RDT_Temperature    = %d", r[i::kTemperature]),
      FormatText("RDT_TotalTime      = %u:%02u:%02u", total / 3600, total % 3600 / 60, total % 60),
      FormatText("RDT_FWVersion    %s", version.c_str()),
  };
}

DramLog ScanDramLog(std::span<const uint8_t> log) {
  namespace s = rdtlog::sdr;
  DramLog out;
  std::string last;
  for (size_t off = 0; off + s::kRecord <= log.size(); off += s::kRecord) {
    const uint8_t* r = log.data() + off;
    // The log can end in two ways: by the marker pattern or by the end value in the result byte.
    // Both are tested before the record is counted or listed.
    if (Matches(r, rdtlog::kEndCC33, sizeof rdtlog::kEndCC33) || r[s::kResult] == s::kEndByte) {
      out.ended = true;
      break;
    }
    // An all-zero record does not stop the scan. Its result byte 0 also reads as a pass and gives
    // a row, so blankRecord is what tells a caller that blank data was met.
    if (!out.blankRecord && AllBytes(r, s::kRecord, 0x00)) out.blankRecord = off / s::kRecord;
    out.anyRecord = true;
    const uint8_t result = r[s::kResult];
    if (result != 0) out.allPassed = false;
    const uint32_t ms = GetLe32(r + s::kTimeMs);
    out.timeMs += ms;
    const char* text = result == 0 ? "SDR Test PASS" : result == 1 ? "SDR Test Failed" : "SDR Test UnKnown results";
    out.rows.push_back(FormatText("%d,%d,%s,%s,%d", r[s::kCycle], r[s::kStep] >> 4,
                                  TemperatureText(r[s::kTempCode], last).c_str(), text, static_cast<int>(ms)));
  }
  return out;
}

int MaxErrorBits(uint32_t cycle) {
  static const int kLimits[] = {22, 25, 27, 28, 29, 31, 32, 34, 35, 36};
  // This test also keeps the index inside the ten limits: cycle 250 uses entry 2, a limit of 27,
  // while 1000 and above have no limit and give -1.
  if (cycle >= 1000) return -1;
  return kLimits[cycle / 100];
}

const char* SpecialPassTitle(int pass) {
  static const char* const kTitles[] = {"TLC Special Test Log(STL):", "SLC Special Test Log(STL):",
                                        "TLC Baking Test Log(BTL):", "SLC Baking Test Log(BTL):"};
  // pass indexes the array directly and must be 0-3, the same numbering as the passes of
  // ScanSpecialLog.
  return kTitles[pass];
}

const char* SpecialPassColumns(int pass) {
  // The columns must keep the order of the row formats in ScanSpecialLog: eleven for passes 0 and
  // 1, eight for the baking passes 2 and 3, which have no cycle, page or program time.
  return pass < 2 ? "Cycle,CE_No,Channel_No,Plane_No,Block_No,Page_No,Max_tProgram(ms),Raw_bit_Error,Retry_Count,"
                    "Temp.,Failed_Type"
                  : "CE_No,Channel_No,Plane_No,Block_No,Raw_bit_Error,Retry_Count,Temp.,Failed_Type";
}

SpecialLog ScanSpecialLog(std::span<const uint8_t> log) {
  namespace s = rdtlog::special;
  SpecialLog out;
  // This first walk only looks for the end marker and blank records, so neither is noted again by
  // the four passes below.
  for (size_t off = 0; off + s::kRecord <= log.size(); off += s::kRecord) {
    const uint8_t* r = log.data() + off;
    if (Matches(r, s::kEnd, sizeof s::kEnd)) {
      out.ended = true;
      break;
    }
    if (!out.blankRecord && (AllBytes(r, s::kRecord, 0x00) || AllBytes(r, s::kRecord, 0xFF)))
      out.blankRecord = off / s::kRecord;
  }
  // One walk per output list, numbered as in SpecialPassTitle. Each stops at the end marker, so
  // data behind it is never listed.
  for (int pass = 0; pass < 4; ++pass) {
    for (size_t off = 0; off + s::kRecord <= log.size(); off += s::kRecord) {
      const uint8_t* r = log.data() + off;
      if (Matches(r, s::kEnd, sizeof s::kEnd)) break;
      const uint8_t type = r[s::kType];
      const uint8_t kind = r[s::kKind];
      const int ce = r[s::kCe], channel = r[s::kChannel];
      // The chip enable and channel index the counters below, so records outside kCes or kChannels
      // are dropped here, before any use. Type 12 records are neither listed nor counted.
      if (type == 12 || ce >= kCes || channel >= kChannels) continue;
      const bool match = (pass == 0 && kind == s::kKindTlcStl) || (pass == 1 && kind == s::kKindSlcStl) ||
                         (pass == 2 && kind == s::kKindBaking && r[s::kBakingPhase] == 0) ||
                         (pass == 3 && kind == s::kKindBaking && r[s::kBakingPhase] == 1);
      if (!match) continue;
      const bool statistics = type == 10 || type == 11;
      // The statistics types 10 and 11 use four bytes for the block value, where other types use
      // two; their page is printed as 0.
      const uint32_t block = statistics ? GetLe32(r + s::kBlock) : GetLe16(r + s::kBlock);
      const uint32_t page = statistics ? 0 : GetLe16(r + s::kPage);
      const uint16_t raw = GetLe16(r + s::kRawBits);
      const std::string rawText = raw == 0xFFFF ? std::string("Invalid") : FormatText("%d", raw);
      // The byte is signed: 0xF6 prints as -10.
      const int temperature = static_cast<int8_t>(r[s::kTemperature]);
      const uint32_t cycle = GetLe16(r + s::kCycle);
      if (pass < 2) {
        // The cycle of an SLC record is stored in thousands, so 3 prints as 3000. The program time
        // goes from microseconds to milliseconds: 2500 prints as 2.500.
        out.lines[pass].push_back(FormatText("%u,%d,%d,%d,%u,%u,%.3f,%s,%d,%d,%s", pass == 1 ? cycle * 1000 : cycle, ce,
                                             channel, r[s::kPlane], block, page, GetLe32(r + s::kProgramUs) / 1000.0,
                                             rawText.c_str(), r[s::kRetry], temperature, SpecialTypeText(type)));
      } else {
        out.lines[pass].push_back(FormatText("%d,%d,%d,%u,%s,%d,%d,%s", ce, channel, r[s::kPlane], block,
                                             rawText.c_str(), r[s::kRetry], temperature, SpecialTypeText(type)));
      }
      // Erase, program and uncorrectable read failures are counted per chip enable and channel.
      // Type 5, correctable bits over the threshold, sets a flag instead.
      const bool counted = type == 2 || type == 3 || type == 4;
      if (pass < 2) {
        if (counted) ++out.stl[ce][channel];
        if (type == 5) out.overEccStl = true;
      } else {
        if (counted) ++out.btl[ce][channel];
        if (type == 5) out.overEccBtl = true;
      }
      if (pass == 0) {
        // Only TLC records of pass 0 are held against the cycle's limit, and the limit itself
        // still passes: at cycle 250, 27 bits add nothing and 28 add an entry. The list stops
        // growing at kMaxCriteriaEntries, while rows and counts go on.
        const int limit = MaxErrorBits(cycle);
        const uint32_t bits = raw & 0xFF;
        if (limit >= 0 && bits > static_cast<uint32_t>(limit) && out.criteria.size() < kMaxCriteriaEntries) {
          out.criteria.push_back({cycle, static_cast<uint32_t>(ce), static_cast<uint32_t>(channel), 0, r[s::kPlane],
                                  GetLe16(r + s::kBlock), bits});
        }
      }
    }
  }
  return out;
}

// Types 7 and 8 have their own wording in this log, so they must not be passed on to
// SpecialTypeText. Other unknown types show their value in hex: 0x2A gives "2a:un_known".
std::string BadBlockTypeText(uint8_t type) {
  switch (type) {
    case 7: return "Read data compare fail(data all 0xff)";
    case 8: return "Trigger command time out";
    case 255: return "end of log";
    default:
      // Types 1-6 read as in the special test log.
      if (type >= 1 && type <= 6) return SpecialTypeText(type);
      return FormatText("%02x:un_known", type);
  }
}

// Works in two modes. While the test is in progress it gathers just the running loop and the loop
// marks; otherwise it counts and lists each record and, behind the end marker, looks for the ECC
// table. off moves by whole records except for the one jump to that table.
BadBlockLog ScanBadBlockLog(std::span<const uint8_t> log, uint32_t pageBytes, int planes, bool inProgress,
                            int engineTotalLoop) {
  namespace b = rdtlog::badblock;
  BadBlockLog out;
  // At least 1, so the modulo by planeCount below cannot divide by zero, and at most kPlanes, so
  // its result stays a valid index.
  const int planeCount = std::clamp(planes, 1, kPlanes);
  bool eccTable = false;
  bool endOfLog = false;
  size_t off = 0;
  while (off + b::kRecord <= log.size()) {
    const uint8_t* r = log.data() + off;
    if (eccTable) {
      // Once the table has begun, each record-sized piece is split into entries until the table's
      // own end pattern, which finishes the whole scan. Without that pattern the loop ends where
      // the log has no full piece left.
      for (uint32_t e = 0; e < b::kRecord; e += b::kEccEntry) {
        const uint8_t* entry = r + e;
        if (Matches(entry, b::kEccTableEnd, sizeof b::kEccTableEnd)) return out;
        out.eccLines.push_back(FormatText("%d,0x%x,%d", entry[0], GetLe16(entry + 2), entry[1]));
      }
      off += b::kRecord;
      continue;
    }
    // A record that begins with four blanks is filler: it is passed over without being counted or
    // listed.
    if (r[0] == 0x20 && r[1] == 0x20 && r[2] == 0x20 && r[3] == 0x20) {
      off += b::kRecord;
      continue;
    }
    if (Matches(r, rdtlog::kEndAA55, sizeof rdtlog::kEndAA55)) {
      out.ended = true;
      // A page size of 0 has to leave here, as the rounding below divides by it.
      if (inProgress || pageBytes == 0) return out;
      // The ECC-bit table: at the first page boundary not below the marker's end.
      const size_t boundary = (off + b::kRecord - 1 + pageBytes - 1) / pageBytes * pageBytes;
      // The marker's last byte is rounded up to a page start: with 4096-byte pages, a marker
      // ending at byte 4111 puts the table at 8192. The size test comes first so that the
      // comparison stays inside the log.
      if (boundary + sizeof b::kEccTableMagic > log.size() ||
          !Matches(log.data() + boundary, b::kEccTableMagic, sizeof b::kEccTableMagic)) {
        return out;  // no table: nothing behind the marker is a record
      }
      eccTable = true;
      // Entries start directly behind the magic, so from here off need not be a multiple of the
      // record size.
      off = boundary + sizeof b::kEccTableMagic;
      continue;
    }
    const uint8_t type = r[b::kType];
    const int ce = r[b::kCe], channel = r[b::kChannel];
    if (inProgress) {
      // Overwritten by each record, so the last one read gives the current loop.
      out.runLoop = r[b::kRunLoop];
      if (type == b::kTypeLoopMark && r[b::kTotalLoop] == engineTotalLoop)
        out.loopMarks.push_back(
            FormatText("%s,%d,%d,%d,%d", "Loop Mark", ce, channel, r[b::kTotalLoop], r[b::kRunLoop]));
      off += b::kRecord;
      continue;
    }
    const int plane = r[b::kPlane];
    const bool slc = r[b::kSlc] != 0;
    const uint16_t block = GetLe16(r + b::kBlock);
    // Guards the counter indexes only. A record with a larger chip enable or channel is not
    // counted but still gets its line below.
    if (ce < kCes && channel < kChannels) {
      out.counts.seen[ce][channel] = true;
      out.totalLoop = r[b::kTotalLoop];
      if (plane < kPlanes) {
        if (type == b::kTypeFactory) ++out.counts.factory[ce][channel][plane];
        if (type >= 2 && type <= 8) {
          // SLC records stay out of later, but the erase, program and read counts below take them
          // in. Types 4-8 all count as read.
          if (!slc) ++out.counts.later[ce][channel][plane];
          if (type == 2) ++out.counts.erase[ce][channel][plane];
          else if (type == 3) ++out.counts.program[ce][channel][plane];
          else ++out.counts.read[ce][channel][plane];
        }
      }
      // The plane comes from the block number here, not from the record's plane byte: block 7 with
      // four planes counts for plane 3. This applies to every type, and block 0xFFFF is left out.
      if (slc && block != 0xFFFF) ++out.counts.slcLater[ce][channel][block % planeCount];
    }
    // After an end-of-log record no more lines are added and the run loop stays fixed, but the
    // counting above goes on for the records that follow.
    if (!endOfLog) {
      out.runLoop = r[b::kRunLoop];
      const std::string text = BadBlockTypeText(type);
      const int totalLoop = r[b::kTotalLoop], runLoop = r[b::kRunLoop], runCycle = r[b::kRunCycle];
      // Three bytes, lowest first: 0x10, 0x02, 0x00 give 528.
      const uint32_t stamp = r[b::kTimeStamp] | (r[b::kTimeStamp + 1] << 8) | (r[b::kTimeStamp + 2] << 16);
      if (type == b::kTypeLoopMark) {
        out.lines.push_back(FormatText("%s,%d,%d,%s,%s,%d,%d,%s,%s,%s,%s", "Loop Mark", ce, channel, "NA", "NA",
                                       totalLoop, runLoop, "NA", "NA", "NA", "NA"));
      } else if (type == b::kTypeFactory) {
        // The three NA fill the step, stage and over-bits columns, so the time stamp stays the
        // thirteenth column, as in the failure rows below.
        out.lines.push_back(FormatText("%s,%d,%d,%d,0x%x,%d,%d,%d,%d,%s,%s,%s,%d", text.c_str(), ce, channel, plane,
                                       block, GetLe16(r + b::kPage), totalLoop, runLoop, runCycle, "NA", "NA", "NA",
                                       static_cast<int>(stamp)));
      } else {
        out.lines.push_back(FormatText("%s%s,%d,%d,%d,0x%x,%d,%d,%d,%d,%d,%s,%s,%d", text.c_str(),
                                       slc ? "(SLC Mode)" : "", ce, channel, plane, block, GetLe16(r + b::kPage),
                                       totalLoop, runLoop, runCycle, r[b::kStepStage] >> 4,
                                       StageText(r[b::kStepStage] & 0x0F),
                                       FormatText("%d", GetLe16(r + b::kOverBits)).c_str(), static_cast<int>(stamp)));
      }
    }
    // Set after the listing, so the end-of-log record still gets its own line.
    if (type == b::kTypeEnd) endOfLog = true;
    off += b::kRecord;
  }
  return out;
}

}  // namespace rdtscan
