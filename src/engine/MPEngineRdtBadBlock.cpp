// Burn-in readout, bad blocks: the limit values from param.ini and the geometry,
// the bad-block log with its ECC-bit table as report lines and CSV files, the
// per-CE counts into the block summary, and the per-plane judgement.
#include <strings.h>
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

#include <optional>
#include <string>
#include <utility>

#include "device/layouts/RdtLogLayout.h"
#include "engine/EngineFacts.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/RdtReadout.h"
#include "engine/RecipeKeys.h"
#include "engine/formats/BlockInfoRecord.h"
#include "engine/formats/RdtLogScan.h"
#include "engine/rules/FailFlashList.h"
#include "platform/Paths.h"

namespace {

// The rows below this heading are the scan's ready-made lines, and BadBlockPhase spells the same
// columns again for the report. A changed column has to be changed in the scan and in both
// headings.
constexpr const char* kBadBlockColumns =
    "Fail Type,CE,Channel,Plane,Physical block address,page number,Total Loop,Run Loop,Run Cycle,Step number,"
    "Stage number,Over threshold correctable bit,Time Stamp";
constexpr const char* kEccColumns = "CE,Physical block address,Max Error bit per block";

// Bit 0 is the lowest: a byte of 0x90 asked for bit 4 gives 0x90 >> 4 = 9, and 9 & 1 = 1, so true.
bool Bit(const uint8_t* si, int offset, int bit) { return ((si[offset] >> bit) & 1) != 0; }

// The per-plane figure of the firmware from the flash-type bits.
int FirmwarePlaneFigure(const uint8_t* si, int dieSizeGB, int dies) {
  // The order of the tests matters, since the first match returns; no match gives 0. With bit 0 of
  // byte 233, bit 4 of byte 229 and bit 7 of byte 232 set, a 16 GB die and 2 dies yield 240 * 2 =
  // 480, whatever byte 228 says.
  if (Bit(si, 233, 0)) {
    if (Bit(si, 229, 4)) {
      if (dieSizeGB == 8 && Bit(si, 228, 1)) return 130 * dies;
      if (dieSizeGB == 16) return Bit(si, 232, 7) ? 240 * dies : (Bit(si, 228, 1) ? 176 * dies : 0);
      return Bit(si, 228, 1) ? 176 * dies : 0;
    }
    if (Bit(si, 229, 5) && dieSizeGB == 16 && Bit(si, 228, 1)) return 154 * dies;
    return 0;
  }
  if (Bit(si, 225, 7) && dieSizeGB == 32 && Bit(si, 232, 7)) return 148 * dies;
  return 0;
}

}  // namespace

// Works out the limits from recipe and geometry. BadBlockPhase reads blocksPerCe and both limits,
// so this must have run before it.
void RdtReadout::SpecValues() {
  const SystemInfoValues& s = e.Drive().systemInfo;
  blocksPerCe = s.blocksPerCe;
  // Raising dies and planes to at least 1 keeps the divisions below valid when the geometry holds
  // 0.
  const int dies = std::max(s.diesPerFlash, 1);
  const int planes = std::max(s.planesPerDie, 1);
  // Later settings replace earlier ones, so the industrial value wins over partial size. For 4096
  // blocks the three results are 163, 292 and 81. The figure goes into the report line below and
  // not into the limits.
  int perPlaneDefault = static_cast<int>(blocksPerCe / 25);
  if (recipe::Number("Options", "Use Partial Size") == 1) perPlaneDefault = static_cast<int>(blocksPerCe / 14);
  if (recipe::Number("Device Info", "Industrial Specification") == 1)
    perPlaneDefault = static_cast<int>(blocksPerCe / 50);
  if (recipe::Number("Options", "skip_BadSpec_byFW") == 0) {
    // The range check keeps the shift within an int; an exponent outside it counts as size 0.
    // Exponent 5 with 2 dies gives 32 / 2 = 16 GB.
    const int dieSizeGB = (s.capacityExponent >= 0 && s.capacityExponent < 31 ? (1 << s.capacityExponent) : 0) / dies;
    Report(FormatText("Die Size = %d GB", dieSizeGB));
    const int firmware = FirmwarePlaneFigure(sysinfo, dieSizeGB, dies);
    Report(FormatText("(FW)Max_badblock_perplane = %d (Setting)Max_badblock_perplane = %d", firmware, perPlaneDefault));
  }

  const std::string early = TrimText(recipe::Text("Options", "EarlyBad_Spec", 20));
  earlyBadLimit = early.empty() ? 0 : std::atoi(early.c_str());
  const std::string percentText = TrimText(recipe::Text("Options", "EarlyBad_Spec_Percent", 5));
  if (!percentText.empty()) {
    static const struct {
      const char* text;
      size_t length;
      double factor;
    } kPercents[] = {{"2%", 2, 0.02}, {"2.5%", 4, 0.025}, {"3%", 2, 0.03}, {"3.5%", 4, 0.035}, {"4%", 2, 0.04}};
    for (const auto& p : kPercents) {
      // Only the entry's own length is compared, and "2.5%" still passes over "2%" because the
      // second character differs. A match replaces the absolute count: 4096 blocks at 2.5% give
      // 102. An unlisted text leaves EarlyBad_Spec in force.
      if (strncasecmp(percentText.c_str(), p.text, p.length) == 0) {
        earlyBadLimit = static_cast<int>(blocksPerCe * p.factor);
        break;
      }
    }
  }
  totalLaterSpec = recipe::Number("Options", "Total_LaterBad_Spec");

  int percent = recipe::Number("Options", "Scan_MaxBadPercent");
  if (percent == 0) {
    const int capacity = e.SelectCapacity();
    percent = e.GetAutoCapacityMaxBadPercent(capacity);
    if (percent != 0) Report(FormatText("Get XCE %d GB, Max Bad block number Percent= %d ", capacity, percent));
  }
  Report(FormatText("Die Per Flash= %d;", s.diesPerFlash));
  Report(FormatText("Plane Number = %d;", s.planesPerDie));
  Report(FormatText("Max Block Per CE= %d; ", static_cast<int>(blocksPerCe)));
  Report(FormatText("Get Max Bad block number Percent= %d ", percent));
  // The 64-bit product cannot overflow, and a negative percent counts as 0. With 4096 blocks, 5
  // percent, 2 dies and 2 planes, allowed is 204 and the plane limit 204 / 2 / 2 = 51.
  const uint64_t allowed = uint64_t{blocksPerCe} * static_cast<uint64_t>(std::max(percent, 0)) / 100;
  limitPerPlane = static_cast<int>(allowed / dies / planes);
  Report(FormatText("Get Max Bad block number per Plane= %d", limitPerPlane));
  limitPerCe = static_cast<int>(allowed);
  Report(FormatText("Max All Bad Block = %d, EarlyBad_Spec = %d", limitPerCe, earlyBadLimit));
  // The early-bad count can raise the CE limit but not lower it; the plane limit keeps its
  // percent-based value.
  if (limitPerCe < earlyBadLimit) {
    limitPerCe = earlyBadLimit;
    Report(FormatText("Max All Bad Block = EarlyBad_Spec = %d", limitPerCe));
  }
  if (summary != nullptr) {
    std::memcpy(summary->tag, "RDT", 3);
    summary->limitPerPlane = static_cast<uint32_t>(limitPerPlane);
    summary->limitPerCe = static_cast<uint32_t>(limitPerCe);
  }
}

// Reads the log, writes it out, then judges its counts. A verdict recorded through FailVerdict
// still ends in true, so callers cannot take true as a pass.
bool RdtReadout::BadBlockPhase() {
  std::vector<uint8_t> log;
  if (!ReadLog(1, badBlockSectors, log, "Issue Get_RDT_BadBlock_Log command Failed !!")) return false;
  RdtCsvFile badCsv, eccCsv;
  if (saveCsv) {
    const std::string badPath = CsvPath("BadBlock");
    if (!badCsv.Open(CsvFolder("BadBlock"), badPath, e))
      return Fail("A_T08", FormatText("Open BadBlock Save File: %s Failed!!!", plat::ShownPath(badPath).c_str()));
    const std::string eccPath = CsvPath("ECCBit");
    if (!eccCsv.Open(CsvFolder("ECCBit"), eccPath, e)) {
      // The first file is already open at this point and has to be closed before leaving.
      badCsv.Close();
      return Fail("A_T08", FormatText("Open ECCBit Save File: %s Failed!!!", plat::ShownPath(eccPath).c_str()));
    }
    badCsv.Line(CsvHeader());
    badCsv.Line(kBadBlockColumns);
    eccCsv.Line(CsvHeader());
    eccCsv.Line(kEccColumns);
  }
  const SystemInfoValues& s = e.Drive().systemInfo;
  const int planes = std::clamp(s.planesPerDie, 1, rdtscan::kPlanes);
  const rdtscan::BadBlockLog scan =
      rdtscan::ScanBadBlockLog(log, s.sectorsPerPage * rdtlog::kSectorBytes, planes, inProgress, e.m_RdtTotalLoop);
  // A burn-in still running yields its loop marks and no judgement.
  if (inProgress) {
    Report("Loop Mark,CE,Channel,Total_loop,Loop");
    for (const std::string& line : scan.loopMarks) Report(line);
    if (scan.runLoop >= 0) e.m_RdtRunLoop = scan.runLoop;
    badCsv.Close();
    eccCsv.Close();
    return Fail("M_T24", "RDT Testing not completed !!!");
  }
  Report("Bad Block Log:");
  Report(
      "Fail Type,CE,Channel,plane,Physical block address,page number,Total Loop,Run Loop,Run Cycle,Step number,"
      "Stage number,Over threshold correctable bit,Time Stamp");
  for (const std::string& line : scan.lines) {
    // Line and Close are also called when saveCsv is off and nothing was opened, so RdtCsvFile has
    // to accept both in that state.
    badCsv.Line(line);
    Report(line);
  }
  for (const std::string& line : scan.eccLines) eccCsv.Line(line);
  badCsv.Close();
  eccCsv.Close();
  // No end mark: the log was read back blank or cut short, its counts are no one's.
  if (!scan.ended) {
    FailVerdict("S_T13", "[end]Bad Block Log has no end mark!!!");
    return true;
  }
  // A negative loop number means the scan supplied none, and the engine keeps its earlier value.
  if (scan.totalLoop >= 0) e.m_RdtTotalLoop = scan.totalLoop;
  if (scan.runLoop >= 0) e.m_RdtRunLoop = scan.runLoop;
  // The size is taken from the destination, so both arrays must keep the same dimensions and
  // element type.
  std::memcpy(e.m_RdtSlcLaterBad, scan.counts.slcLater, sizeof e.m_RdtSlcLaterBad);

  // The per-CE judgement.
  EngineFacts::Result(e).message = FormatText("[All Bad Spec] %d", limitPerCe);
  Report(e.Result().message);
  EngineFacts::Result(e).message = FormatText("[Plane Bad Spec] %d", limitPerPlane);
  Report(e.Result().message);
  const uint64_t ceBitmap = s.ceBitmap;
  const int setBits = std::popcount(ceBitmap);
  const rdtscan::BadBlockCounts& c = scan.counts;
  FailFlashList flashes;
  bool failed = false;
  const int shownPlanes = std::clamp(s.planesPerDie, 1, rdtscan::kPlanes);
  for (int ce = 0; ce < rdtscan::kCes; ++ce) {
    int ceNumber = ce;
    // With map 0x0A, dynamicCe judges indexes 1 and 3 under their own numbers; otherwise index 0
    // stands for CE 1 and index 1 for CE 3. If the low 32 bits are empty, the index itself serves
    // as the CE number.
    if (static_cast<uint32_t>(ceBitmap) != 0) {
      if (s.dynamicCe) {
        if (!((ceBitmap >> ce) & 1)) continue;
      } else {
        // The ce-th set bit of the map; indexes past the last set bit are not judged.
        if (ce >= setBits) continue;
        uint64_t rest = ceBitmap;
        // Each pass clears the lowest set bit: for map 0x0A and index 1, 0x0A & 0x09 leaves 0x08,
        // whose trailing zeros give CE 3.
        for (int k = 0; k < ce; ++k) rest &= rest - 1;
        ceNumber = std::countr_zero(rest);
      }
    }
    for (int ch = 0; ch < rdtscan::kChannels; ++ch) {
      uint32_t later = 0, slc = 0, factory = 0;
      for (int p = 0; p < rdtscan::kPlanes; ++p) {
        later += c.later[ce][ch][p];
        slc += c.slcLater[ce][ch][p];
        factory += c.factory[ce][ch][p];
      }
      // The running total is taken before the seen check, so it includes channels that get no
      // report lines.
      totalLaterBad += later;
      const bool seen = c.seen[ce][ch];
      if (seen) {
        std::string lines[3] = {FormatText("[Early Bad]   CE: %d, CH: %d", ceNumber, ch),
                                FormatText("[Later Bad]   CE: %d, CH: %d", ceNumber, ch),
                                FormatText("[A2Later Bad] CE: %d, CH: %d", ceNumber, ch)};
        for (int p = 0; p < shownPlanes; ++p) {
          lines[0] += FormatText(", Plane%d=%u", p, c.factory[ce][ch][p]);
          lines[1] += FormatText(", Plane%d=%u", p, c.later[ce][ch][p]);
          lines[2] += FormatText(", Plane%d=%u", p, c.slcLater[ce][ch][p]);
        }
        for (const std::string& line : lines) {
          EngineFacts::Result(e).message = line;
          Report(line);
        }
      }
      // Entries are filed under the log's index, not the mapped CE number, and are written for
      // unseen channels too. CEs skipped above leave theirs untouched.
      if (summary != nullptr) {
        for (int p = 0; p < rdtscan::kPlanes; ++p) {
          summary->early[ce][ch][p] = c.factory[ce][ch][p];
          BlockInfoRecord::LaterEntry& entry = summary->later[ce][ch][p];
          entry.laterBad = c.later[ce][ch][p] + c.slcLater[ce][ch][p];
          entry.eraseFail = c.erase[ce][ch][p];
          entry.programFail = c.program[ce][ch][p];
          entry.readFail = c.read[ce][ch][p];
        }
      }
      totalLaterBad += slc;
      if (!seen) continue;
      // The exchange empties the engine's field, so the override is read once, at the first seen
      // channel, and before that channel is judged. The new plane limit then holds for the rest of
      // the loop.
      if (std::optional<std::string> limit = std::exchange(e.m_RdtPageLimit, std::nullopt)) {
        const std::string text = TrimText(*limit);
        if (!text.empty() && text != "0") {
          Report(FormatText("RDT Result Bad Block limit = %s", text.c_str()));
          if (text.find('%') == std::string::npos) {
            limitPerPlane = std::atoi(text.c_str());
          } else {
            const int dies = std::max(s.diesPerFlash, 1), planeCount = std::max(s.planesPerDie, 1);
            // "3%" of 4096 blocks is 122; over 2 dies and 2 planes that leaves 30 per plane.
            limitPerPlane =
                static_cast<int>(uint64_t{blocksPerCe} * static_cast<uint64_t>(std::max(std::atoi(text.c_str()), 0)) /
                                 100 / dies / planeCount);
          }
          Report(FormatText("RDT Result max bad per plane = %d", limitPerPlane));
        }
      }
      // A plane limit of 0 switches this check off.
      if (limitPerPlane != 0) {
        for (int p = 0; p < rdtscan::kPlanes; ++p) {
          const uint32_t all = c.factory[ce][ch][p] + c.later[ce][ch][p] + c.slcLater[ce][ch][p];
          // Reaching the limit is still allowed: with 51, a plane of 51 bad blocks passes and one
          // of 52 fails.
          if (all <= static_cast<uint32_t>(limitPerPlane)) continue;
          EngineFacts::Result(e).message =
              FormatText("[Error] CE: %d, CH: %d, P%d, All Bad PrePlane Number(%u) over Spec(%d)", ceNumber, ch, p, all,
                         limitPerPlane);
          Report(e.Result().message);
          failed = true;
          flashes.AddCe(ceNumber);
        }
      }
      Report(FormatText("[total] CE_%d, CH_%d: All Bad= %u, Manufacture Bad= %u, RDT Bad= %u", ceNumber, ch,
                        factory + later + slc, factory, later + slc));
    }
  }
  // With ignoreFlashFailures the [Error] lines stay in the report, but no verdict is set.
  if (failed && !ignoreFlashFailures)
    FailVerdict("F_T31", "[end]RDT Testing failed!!! Replace above abnormal Flash." + flashes.Text());
  return true;
}
