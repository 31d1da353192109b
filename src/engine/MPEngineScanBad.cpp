// The bad-block scan: counts the bad blocks of the drive's table per CE slot, die
// and plane, reports them, checks them against the per-plane limit and the later
// limit per CE, fills the block info record, lists the blocks when asked, and in its
// early-bad form cross-checks the table with the burn-in record, adopts the burn-in
// CE map and chooses the capacity the drive is sold at.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "device/ByteOrder.h"
#include "device/DriveCommand.h"
#include "device/FlashMap.h"
#include "device/StationHelpers.h"
#include "device/layouts/IdentifyLayout.h"
#include "device/layouts/RdtInfoLayout.h"
#include "device/layouts/SmartLayout.h"
#include "engine/EngineFacts.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/ProgressTarget.h"
#include "engine/RecipeKeys.h"
#include "engine/formats/BlockInfoRecord.h"
#include "engine/formats/InfoBlockRules.h"
#include "engine/rules/ScanBadRules.h"

namespace {

using scanbad::kDies;
using scanbad::kLaterSubTypes;
using scanbad::kPlanes;
using scanbad::kSlots;

constexpr const char* kTooMuch = "Flash Bad Block Too Much, Ref. CENo-CHNo to replace corresponding Flash.";
// Goes with F_J27 when a CE of the later-bad form passes its per-CE limit. ScanBadBlock appends
// the fail list and a closing bracket to it when that list is not empty.
constexpr const char* kTooMuchLater = "Flash Bad Block Too Much(Later), Ref. CENo-CHNo to replace corresponding Flash.";
constexpr const char* kMapMismatch = "Bad blocks map is not match!!!";
constexpr const char* kReadBbtFailed = "Issue Read BBT Command Failed !!!";
// CrossCheckTable compares the table with the burn-in record at this station without asking the
// recipe. At station 4 it does so when the recipe's CheckBBT is 1.
constexpr int kMpStation = 3;
constexpr int kReMpStation = 4;

// Labels of the later cause sub-types in the block lists.
struct SubTypeLabel {
  // Printed in front of " Bad Block_", while the suffix follows the closing bracket of the hex
  // number with no blank between them.
  const char* kind;
  const char* suffix;
};
// Indexed by the sub-type number that is also passed to ListBadBlocks and
// CountBadBlocksPerCEDiePlane, so the rows must stay in that order or blocks are printed under
// another cause.
constexpr SubTypeLabel kSubTypeLabels[kLaterSubTypes] = {
    {"Later", "Raid Read Bad"}, {"Later", "Erase Bad-Run"},     {"Later", "Program Bad-Run"},
    {"Later", "Read Bad-Run"},  {"Later", "Raid Read Bad-Run"}, {"Early", "RDT_Bad"},
    {"Early", "Erase Bad-RDT"}, {"Early", "Program Bad-RDT"},   {"Early", "Read Bad-RDT"},
    {"Early", "Erase-OLB"},     {"Early", "Program-OLB"},       {"Early", "Read-OLB"},
    {"Early", "Raid-OLB"},
};

// A text setting of [Options] read into a buffer of `size` and trimmed; empty = missing.
std::string OptionText(const char* key, uint32_t size) { return TrimText(ParamString("Options", key, "", size)); }

// Reads the leading decimal digits and ignores what follows; a text that starts with no number
// gives 0.
int Number(const std::string& text) { return static_cast<int>(std::strtol(text.c_str(), nullptr, 10)); }

// Counters of one scan: early [slot][die][plane] and later [sub-type][slot][die][plane].
struct Counters {
  CMPEngine::BadBlockCounters early = {};
  // Without listing just sub-type 0 is counted and the other rows stay zero. Row 0 is what the
  // later-bad lines, limits and totals use.
  CMPEngine::BadBlockCounters later[kLaterSubTypes] = {};
};

// Working state of one scan.
struct Scan {
  bool earlyForm = true;
  // Read by the later-bad form: 0 counts early and later blocks, 2 later only, 3 early only. Any
  // other value counts neither and writes no die lines.
  int countMode = 0;
  bool listing = false;
  int autoEnable = 0;
  int dynamicCeEnable = 0;
  uint32_t blocksPerCe = 0;
  int dies = 0;         // dies per CE
  int planes = 0;       // planes per die
  // The smaller of the drive's dies and the counters' size. Loops over the counters must stop
  // here, while the limit is still worked out from the full number of dies.
  int countedDies = 0;  // dies the counters hold
  // Bad blocks a plane of one die may have. It starts from a percentage, and a recipe number, the
  // Later Bad Result page or ChooseCapacity may replace it afterwards.
  uint32_t planeLimit = 0;
  // Later blocks allowed per CE; 0 switches this check off.
  int laterLimit = 0;
  int slotCount = 0;
  uint8_t overSpec[kSlots] = {};
  bool anyOver = false;
  // Tells a per-CE later failure from a per-plane one, because the two end with different error
  // codes.
  bool overLater = false;
  // The verdict ScanBadBlock acts on at its end. Marked slots alone do not fail the scan, since
  // ChooseCapacity may still find a size that accepts them.
  bool failing = false;
  std::string failList;
  uint8_t header[64] = {};
  uint8_t rdt[64] = {};
  bool rdtRead = false;
  // Kept on the heap because the counter arrays are multiplied by slots, dies, planes and
  // sub-types; make_unique also starts them at zero.
  std::unique_ptr<Counters> counters = std::make_unique<Counters>();
  // progress
  CProgressTarget* progress = nullptr;
  int progressShare = 0;
  uint32_t progressStep = 1;
  uint64_t progressDone = 0;
};

// Position of the progress: the step after each die, while it stays within the share.
void AdvanceProgress(Scan& sc) {
  // The comparison below is strict, so the last step is dropped when it would reach the share
  // exactly. With 4 CEs of 2 dies and a share of 48 the step is 6, and the bar moves 42; with a
  // share of 50 the step is again 6, and it moves 48.
  sc.progressDone += sc.progressStep;
  if (sc.progress && sc.progressDone < static_cast<uint64_t>(std::max(sc.progressShare, 0))) {
    sc.progress->SetPos(sc.progress->GetPos() + static_cast<int>(sc.progressStep));
  }
}

// Sets the slot's mark and the overall flag together. ScanBadBlock looks at the flag before it
// walks the marks, so a mark set without it could go unreported.
void MarkOverSpec(Scan& sc, int slot) {
  sc.overSpec[slot] = scanbad::kOverSpec;
  sc.anyOver = true;
}

// Entries of one die's list: (blocks per CE / dies) x 2 bytes up to the next 512.
size_t DieListEntries(const Scan& sc) {
  // For 2000 blocks per CE and 2 dies this is 1000 x 2 = 2000 bytes, rounded up to 2048, which
  // gives 1024 entries. The number of dies is a divisor here; ScanBadBlock has refused zero
  // before.
  const uint64_t bytes = (static_cast<uint64_t>(sc.blocksPerCe / static_cast<uint32_t>(sc.dies)) * 2 + 511) / 512 * 512;
  // Small dies still get 256 entries, one full 512-byte step, and large ones are cut at the
  // engine's list size.
  return static_cast<size_t>(std::clamp<uint64_t>(bytes / 2, 256, CMPEngine::kBbtListEntries));
}

// The base is the whole CE even when the count is of one die: 10 bad blocks in a die of a
// 2000-block CE print as 0.5. ScanBadBlock has already refused a CE of zero blocks.
double PercentOfCe(const Scan& sc, uint32_t n) { return static_cast<double>(n) / sc.blocksPerCe * 100; }

void FillRecordTag(BlockInfoRecord* record, const char* tag, uint32_t limit) {
  if (!record) return;
  // Copies the four characters without a terminating zero, so a tag must be at least four
  // characters long and the field must not be read as a C string.
  std::memcpy(record->tag, tag, 4);
  record->limitPerPlane = limit;
}

// Early-bad listing of one die: its early blocks without a cause.
void ListEarlyDie(CMPEngine& e, Scan& sc, int slot, int die, uint32_t earlyTotal) {
  std::span<uint16_t> list(e.m_BbtList.data(), e.m_BbtList.size());
  e.ListBadBlocks(list, slot, die, sc.header, 1, 0);
  e.WriteReport(
      FormatText("               All Early Bad Block Count= %u (%f%s)", earlyTotal, PercentOfCe(sc, earlyTotal), "%"),
      true);
  // The count comes from the counters and can exceed the list, so both bound the loop.
  for (size_t i = 0; i < earlyTotal && i < list.size(); ++i) {
    // 0xFFFF is the value the list was filled with and marks an entry without a block.
    if (list[i] == 0xFFFF) continue;
    e.WriteReport(FormatText("               Early  Bad Block_%u (0x%04x)", list[i], list[i]), true);
  }
}

// Later-bad listing of one die, from the lists gathered before its lines.
void ListLaterDie(CMPEngine& e, Scan& sc, int slot, int ce, int die, uint32_t earlyTotal, uint32_t laterTotal) {
  // Eight CEs make a channel: CE 7 is on channel 0, CE 9 on channel 1.
  const int channel = ce / 8;
  const int P = sc.planes;
  const size_t entries = e.m_BbtList.size();
  e.WriteReport(FormatText("     CENo_%d/Die_%d-> All Bad Block Count= %u (%f%s)", ce, die, earlyTotal + laterTotal,
                           PercentOfCe(sc, earlyTotal + laterTotal), "%"),
                true);
  // Mode 2 gathers no early list for the die, so there is nothing to print from it.
  if (sc.countMode != 2) {
    for (size_t i = 0; i < earlyTotal && i < entries; ++i) {
      const uint16_t b = e.m_BbtList[i];
      if (b == 0xFFFF) continue;
      if (P == 1) {
        e.WriteReport(
            FormatText("     Channel:%d,CE:%d,Die:%d,Plane:0;    Early Bad Block_%u (0x%04x)", channel, ce, die, b, b),
            true);
      } else {
        // Planes interleave by block number, so the remainder names the plane: with two planes,
        // block 5 is on plane 1.
        e.WriteReport(FormatText("     Channel:%d,CE:%d,Die:%d,Plane:%d;    Early Bad Block_%u (0x%04x)", channel, ce,
                                 die, b % P, b, b),
                      true);
      }
    }
  }
  for (int r = 0; r < kLaterSubTypes; ++r) {
    uint32_t n = 0;
    for (int p = 0; p < kPlanes; ++p) n += static_cast<uint32_t>(sc.counters->later[r][slot][die][p]);
    // The later lists lie end to end in one buffer, sub-type r starting at r x entries. The size
    // of the early list serves as that stride, so ScanLaterBad must size both lists from the same
    // entry count.
    const uint16_t* slice = e.m_BbtLaterList.data() + static_cast<size_t>(r) * entries;
    for (size_t i = 0; i < n && i < entries; ++i) {
      const uint16_t b = slice[i];
      if (b == 0xFFFF) continue;
      const int plane = b % P;
      // These two combinations get five blanks instead of four before the label. Only the spacing
      // of the report line depends on it.
      const bool wide = (r == 3 && P == 2 && plane == 1) || (r == 8 && P == 4 && plane == 1);
      const std::string gap = wide ? "     " : "    ";
      std::string head = P == 1 ? FormatText("     Channel:%d,CE:%d,Die:%d,Plane:0;", channel, ce, die)
                                : FormatText("     Channel:%d,CE:%d,Die:%d,Plane:%d;", channel, ce, die, plane);
      e.WriteReport(
          head + gap + kSubTypeLabels[r].kind + FormatText(" Bad Block_%u (0x%04x)", b, b) + kSubTypeLabels[r].suffix,
          true);
    }
  }
}

uint32_t Sum(const scanbad::PlaneCounts& c) {
  uint32_t n = 0;
  for (int p = 0; p < kPlanes; ++p) n += static_cast<uint32_t>(c[p]);
  return n;
}

// Reads the burn-in record, adopts its CE map when it says so, reads the table and
// cross-checks the two at the stations that ask for it.
bool CrossCheckTable(CMPEngine& e, Scan& sc, bool fromLaterBadPage) {
  // Both values start equal, so a pair that was not filled in would compare as a match. That is
  // why the check below also asks whether both reads succeeded.
  uint16_t stored = 0xFFFF;
  uint16_t computed = 0xFFFF;
  sc.rdtRead = e.ReadRDTInfo(sc.rdt, &stored);
  // The burn-in's CE map is adopted before the table is read and before the caller counts the
  // slots, so both steps run with the new map in place.
  if (sc.rdtRead && (byteorder::GetLe16(sc.rdt + rdtinfo::kFlags) & rdtinfo::kFlagDynamicCe) != 0) {
    EngineFacts::Drive(e).ceMap = byteorder::GetLe16(sc.rdt + rdtinfo::kCeMap);
    e.SetDynamicCEMap(0, true);
  }
  const bool bbtRead = e.ReadBBT(sc.header, &computed);

  bool check = false;
  // A run from the Later Bad Result page skips the cross-check whatever the station is; stations
  // other than 3 and 4 skip it too.
  if (!fromLaterBadPage && e.Slot().stationCode == kReMpStation) {
    check = recipe::station::Number(kReMpStation, "CheckBBT") == 1;
  } else if (!fromLaterBadPage && e.Slot().stationCode == kMpStation) {
    check = true;
  }
  if (check) {
    const bool built = sc.rdtRead && (byteorder::GetLe32(sc.rdt + rdtinfo::kStatus) & rdtinfo::kStatusBuildBbt) != 0;
    // Where the check is wanted, a failed read of either side, a record without its table-built
    // flag and differing values all end in the same mismatch message. The separate read error
    // below is for runs without the check.
    if (!bbtRead || !sc.rdtRead || !built || computed != stored) {
      e.FreeBBTBuffer();
      return e.FailStep("F_T34", kMapMismatch, true);
    }
  }
  if (!bbtRead) {
    e.FreeBBTBuffer();
    return e.FailStep("F_T34", kReadBbtFailed, true);
  }
  return true;
}

// The CE slots the scan visits with their physical CEs, in slot order.
template <typename F>
void ForEachVisitedSlot(const CMPEngine& e, const Scan& sc, F f) {
  // A slot whose physical CE comes back negative is left out. The callback gets both numbers
  // because the counters are indexed by slot while the report lines name the CE.
  for (int s = 0; s < sc.slotCount && s < kSlots; ++s) {
    const int ce =
        scanbad::PhysicalCeOfSlot(s, e.Drive().systemInfo.dynamicCe, e.Drive().systemInfo.ceBitmap, e.Drive().ceMap);
    if (ce >= 0) f(s, ce);
  }
}

int SlotCount(const CMPEngine& e) {
  // With a dynamic CE map the used slots need not be the first ones, so the full range is offered
  // and ForEachVisitedSlot drops those without a CE.
  return e.Drive().systemInfo.dynamicCe ? kSlots : std::min(e.Drive().ceCount, kSlots);
}

// Counts the early blocks once, then reports and judges them die by die. It returns true even when
// slots are over the limit, because the verdict belongs to ScanBadBlock; false means the table
// could not be read or did not match.
bool ScanEarlyBad(CMPEngine& e, Scan& sc, bool fromLaterBadPage, BlockInfoRecord* record) {
  e.WriteReport(FormatText("FlashNumber=%d, MaxBad_perPlane/Die=%u", e.Drive().ceCount, sc.planeLimit), true);
  e.WriteReport(FormatText("Get CE Map=%x", e.Drive().ceMap), true);
  if (!CrossCheckTable(e, sc, fromLaterBadPage)) return false;
  sc.slotCount = SlotCount(e);  // the burn-in's CE map may have changed the count

  Counters& c = *sc.counters;
  // These counts outlive the table: ChooseCapacity judges them again under other limits after the
  // table has been freed.
  e.CountBadBlocksPerCEDiePlane(c.early, sc.slotCount, sc.header, 1, 0);
  if (sc.listing) e.m_BbtList.assign(DieListEntries(sc), 0xFFFF);
  FillRecordTag(record, "SCA1", sc.planeLimit);
  ForEachVisitedSlot(e, sc, [&](int s, int ce) {
    uint32_t ceEarly = 0;
    for (int d = 0; d < sc.countedDies; ++d) {
      const scanbad::PlaneCounts& early = c.early[s][d];
      e.WriteReport(scanbad::EarlyDieLine(ce, d, sc.planes, early), true);
      // Marks the slot and carries on, so the report still covers the remaining dies and CEs.
      if (scanbad::AnyPlaneAbove(sc.planes, early, sc.planeLimit)) MarkOverSpec(sc, s);
      // The record has its own dimensions, so slots and dies beyond them are reported but not
      // stored.
      if (record && s < blockinfo::kCes && d < blockinfo::kSubUnits) {
        for (int p = 0; p < kPlanes; ++p) record->early[s][d][p] = static_cast<uint32_t>(early[p]);
      }
      AdvanceProgress(sc);
      const uint32_t dieEarly = Sum(early);
      if (sc.listing) ListEarlyDie(e, sc, s, d, dieEarly);
      ceEarly += dieEarly;
    }
    // One entry per visited CE, for example ",12/NA"; the second half is the later count, which
    // this form does not take.
    e.m_BadCountSummary += FormatText(",%u/NA", ceEarly);
  });
  return true;
}

// The device information block of the Later Bad Result page.
bool ReportDeviceInformation(CMPEngine& e) {
  uint8_t id[512] = {};
  // This failure ends the scan, as the caller returns false on it. A failed information block or
  // SMART read below just leaves a line in the report.
  if (!e.m_Command->Identify(id)) {
    e.SetError("I_x06", "Issue Identify Command Fail.");
    return false;
  }
  const std::string version = identify::Chars(id, identify::kFwRevision);
  e.WriteReport("Identify_FW Version = " + version, true);

  uint8_t info[512] = {};
  if (e.ReadWriteInfoBlock(info, false)) {
    e.WriteReport(FormatText("Info Block_Max Bad Percent = %d%%", info[infoblock::kMaxBadPercent]), true);
  } else {
    e.WriteReport("Read InfoBlock failed!!", true);
  }

  uint8_t page[smart::kPageBytes] = {};
  uint8_t entries[smart::kPageBytes] = {};
  if (!e.ReadSmartData(page) || !e.ReadSmartEntry(entries)) {
    e.WriteReport("Get SMART ID fail!!", true);
    return true;
  }
  for (int i = 0; i < smart::kEntryCount; ++i) {
    const uint8_t* entry = entries + smart::kEntryBytes * i;
    if (entry[smart::kEntryId] == 0) continue;
    const uint16_t kind = byteorder::GetLe16(entry + smart::kEntryKind);
    if (kind != 0x305 && kind != 0x306) continue;
    // The entry page and the data page are parallel: entry i describes attribute i, so one index
    // serves both.
    const uint32_t raw = byteorder::GetLe32(page + smart::kAttributes + smart::kAttributeBytes * i + smart::kAttrRaw);
    // The raw value is scaled to the whole drive, by CEs for 0x305 and by planes for 0x306. With 4
    // CEs of 2 dies and 2 planes, a raw 10 prints as 40 or as 160.
    const uint32_t factor = kind == 0x305
                                ? static_cast<uint32_t>(e.Drive().ceCount)
                                : static_cast<uint32_t>(e.Drive().ceCount * e.Drive().systemInfo.diesPerFlash *
                                                        e.Drive().systemInfo.planesPerDie);
    e.WriteReport(FormatText("%s = %u", "SMART_Spare Block", raw * factor), true);
    // The first matching entry is the one reported, even if the other kind follows.
    break;
  }
  return true;
}

// The burn-in summary from the burn-in record.
void ReportBurnInSummary(CMPEngine& e, const uint8_t* r) {
  namespace i = rdtinfo;
  const uint8_t flags = r[i::kTestFlags];
  // When the halved flag is set the stored loop numbers are doubled for the report: 5 of 10 prints
  // as 10/20.
  const int doubled = (flags & i::kTestLoopsHalved) ? 2 : 1;
  e.WriteReport(FormatText("RDT Info_RDT Loop = %d/%d", r[i::kLoopsDone] * doubled, r[i::kLoopsSet] * doubled), true);
  e.WriteReport(FormatText("RDT Info_TLC/SLC ECC = %d/%d", r[i::kTlcEcc], r[i::kSlcEcc]), true);
  e.WriteReport(FormatText("RDT Info_CE Map = %04X", byteorder::GetLe16(r + i::kCeMap)), true);
  // The erase, program and read bits switch a test off while the read-retry bit switches it on.
  // The last argument says which sense the bit has, so a set erase bit prints "Disable" and a set
  // retry bit "Enable".
  auto mode = [&](const char* name, uint8_t bit, bool setMeansEnable) {
    const bool set = (flags & bit) != 0;
    e.WriteReport(FormatText("RDT Info_%s = %s", name, (set == setMeansEnable) ? "Enable" : "Disable"), true);
  };
  mode("Erase Mode", i::kTestEraseOff, false);
  mode("Program Mode", i::kTestProgramOff, false);
  mode("Read Mode", i::kTestReadOff, false);
  mode("Read Retry", i::kTestReadRetry, true);
  e.WriteReport(FormatText("RDT_MaxTemperature = %d", r[i::kMaxTemperature]), true);
  e.WriteReport(FormatText("RDT_MinTemperature = %d", r[i::kMinTemperature]), true);
  e.WriteReport(FormatText("RDT_Temperature    = %d", r[i::kTemperature]), true);
  const uint32_t secs = byteorder::GetLe32(r + i::kTotalSeconds);
  // 3725 seconds gives 1 hour, then 125 / 60 = 2 minutes and 5 seconds left, printed as 1:02:05.
  const uint32_t h = secs / 3600;
  const uint32_t m = (secs - h * 3600) / 60;
  e.WriteReport(FormatText("RDT_TotalTime      = %u:%02u:%02u", h, m, secs - h * 3600 - m * 60), true);
  std::string version(reinterpret_cast<const char*>(r + i::kFwVersion), i::kFwVersionLength);
  // The equals sign of the report line takes the place of the field's first byte. Zero bytes
  // become blanks next, since the string holds the full field length and would otherwise carry
  // them into the report.
  version[0] = '=';
  for (char& ch : version)
    if (ch == '\0') ch = ' ';
  e.WriteReport("RDT_FWVersion    " + version, true);
}

// The page's limit of the Later Bad Result run, applied once at the first die.
void ApplyLaterBadResultLimit(CMPEngine& e, Scan& sc) {
  std::string text = e.m_LaterBadPageLimit.value_or("");
  // An empty text or "0" leaves the limit worked out earlier. "30" is taken as 30 blocks per
  // plane, whereas "3%" goes through PlaneLimit with the drive's geometry.
  if (!text.empty() && text != "0") {
    e.WriteReport("Later Bad Result Bad Block limit = " + text, true);
    if (text.find('%') == std::string::npos) {
      sc.planeLimit = static_cast<uint32_t>(Number(text));
    } else {
      text.erase(std::remove(text.begin(), text.end(), '%'), text.end());
      sc.planeLimit = scanbad::PlaneLimit(sc.blocksPerCe, static_cast<uint32_t>(Number(text)),
                                          static_cast<uint32_t>(sc.dies), static_cast<uint32_t>(sc.planes));
    }
    e.WriteReport(FormatText("Later Bad Result max bad pre plane = %u", sc.planeLimit), true);
  }
}

// Lines and check of one die in the later-bad form; returns the die's later total.
void ReportLaterDie(CMPEngine& e, Scan& sc, int s, int ce, int d) {
  const Counters& c = *sc.counters;
  const scanbad::PlaneCounts& early = c.early[s][d];
  const scanbad::PlaneCounts& later = c.later[0][s][d];
  const int P = sc.planes;
  switch (sc.countMode) {
    case 0: {
      e.WriteReport(scanbad::ChannelDieLine(ce, d, ce / 8, "EarlyBad", P, early), true);
      e.WriteReport(scanbad::ChannelDieLine(ce, d, ce / 8, "LaterBad", P, later), true);
      if (sc.listing) {
        // Sub-types 1 to 3 hold counts only when listing is on, hence the condition around these
        // lines.
        for (const std::string& line : scanbad::CauseLines(P, c.later[1][s][d], c.later[2][s][d], c.later[3][s][d]))
          e.WriteReport(line, true);
      }
      scanbad::PlaneCounts both = {};
      // In this mode early and later blocks share one limit: with a limit of 10, 6 early and 5
      // later blocks on a plane make 11 and mark the slot, though neither count does so alone.
      for (int p = 0; p < kPlanes; ++p) both[p] = early[p] + later[p];
      if (scanbad::AnyPlaneAbove(P, both, sc.planeLimit)) MarkOverSpec(sc, s);
      break;
    }
    // No plane limit is applied in this mode; the later limit per CE in ScanLaterBad is what can
    // mark the slot.
    case 2: e.WriteReport(scanbad::LaterOnlyDieLine(ce, d, P, later), true); break;
    case 3:
      e.WriteReport(P == 1 ? FormatText("     CENo_%d/Die_%d-> Early Bad Count= %d", ce, d, early[0])
                           : scanbad::EarlyDieLine(ce, d, P, early),
                    true);
      if (scanbad::AnyPlaneAbove(P, early, sc.planeLimit)) MarkOverSpec(sc, s);
      break;
    default: break;
  }
}

// Reads the table, writes drive totals and the burn-in summary, then handles the dies in slot
// order. As in the early form, slots over a limit are marked and the function still returns true;
// false is kept for failed reads.
bool ScanLaterBad(CMPEngine& e, Scan& sc, bool fromLaterBadPage, bool showDeviceInfo, BlockInfoRecord* record) {
  e.WriteReport(FormatText("FlashNumber=%d, MaxBad_perPlane/Die=%u, Max.Later Bad=%d/CE", e.Drive().ceCount,
                           sc.planeLimit, sc.laterLimit),
                true);
  if (fromLaterBadPage && showDeviceInfo && !ReportDeviceInformation(e)) return false;
  // A burn-in record that cannot be read does not stop this form; its summary is left out of the
  // report.
  sc.rdtRead = e.ReadRDTInfo(sc.rdt, nullptr);
  if (!e.ReadBBT(sc.header, nullptr)) {
    e.FreeBBTBuffer();
    return e.FailStep("F_T34", kReadBbtFailed, true);
  }
  sc.slotCount = SlotCount(e);

  uint32_t totals[4] = {};
  e.CountBadBlockTotals(totals, sc.slotCount, sc.header);
  e.WriteReport(FormatText("OB + OLB     Count = %u", totals[0]), true);
  e.WriteReport(FormatText("RDT      Bad Count = %u", totals[1]), true);
  e.WriteReport(FormatText("Later    Bad Count = %u", totals[2]), true);
  e.WriteReport(FormatText("All Good Blk Count = %u", totals[3]), true);
  if (sc.rdtRead) ReportBurnInSummary(e, sc.rdt);

  Counters& c = *sc.counters;
  const bool countLater = sc.countMode == 0 || sc.countMode == 2;
  const bool countEarly = sc.countMode == 0 || sc.countMode == 3;
  if (countLater) {
    // The sub-types beyond 0 feed the cause lines and block lists, so they are counted only when
    // those are printed.
    for (int r = 0; r < (sc.listing ? kLaterSubTypes : 1); ++r)
      e.CountBadBlocksPerCEDiePlane(c.later[r], sc.slotCount, sc.header, 2, static_cast<uint8_t>(r));
  }
  if (countEarly) e.CountBadBlocksPerCEDiePlane(c.early, sc.slotCount, sc.header, 1, 0);

  const size_t entries = DieListEntries(sc);
  if (sc.listing) {
    e.m_BbtList.assign(entries, 0xFFFF);
    // One slice of the same length per sub-type. ListLaterDie finds a slice by this layout.
    e.m_BbtLaterList.assign(entries * kLaterSubTypes, 0xFFFF);
  }
  FillRecordTag(record, "SCA2", sc.planeLimit);
  bool firstDie = true;
  ForEachVisitedSlot(e, sc, [&](int s, int ce) {
    uint32_t ceEarly = 0, ceLater = 0;
    for (int d = 0; d < sc.countedDies; ++d) {
      // Both buffers are reused from die to die, so a die's lists are gathered here and printed by
      // ListLaterDie before the next die overwrites them.
      if (sc.listing) {
        if (countLater) {
          for (int r = 0; r < kLaterSubTypes; ++r) {
            e.ListBadBlocks(std::span<uint16_t>(e.m_BbtLaterList.data() + static_cast<size_t>(r) * entries, entries), s,
                            d, sc.header, 2, static_cast<uint8_t>(r));
          }
        }
        if (countEarly) e.ListBadBlocks(std::span<uint16_t>(e.m_BbtList), s, d, sc.header, 1, 0);
      }
      // The page's limit has to be in place before ReportLaterDie judges the first die, otherwise
      // that die would be measured against the recipe's limit.
      if (firstDie && e.m_LaterBadPageLimit) ApplyLaterBadResultLimit(e, sc);
      firstDie = false;
      ReportLaterDie(e, sc, s, ce, d);
      if (record && s < blockinfo::kCes && d < blockinfo::kSubUnits) {
        for (int p = 0; p < kPlanes; ++p) record->later[s][d][p].laterBad = static_cast<uint32_t>(c.later[0][s][d][p]);
      }
      AdvanceProgress(sc);
      const uint32_t dieEarly = Sum(c.early[s][d]);
      const uint32_t dieLater = Sum(c.later[0][s][d]);
      if (sc.listing) ListLaterDie(e, sc, s, ce, d, dieEarly, dieLater);
      ceEarly += dieEarly;
      ceLater += dieLater;
    }
    // The limit itself is still accepted: with a limit of 1, a CE with one later block passes and
    // one with two is marked.
    if (countLater && sc.laterLimit != 0 && ceLater > static_cast<uint32_t>(sc.laterLimit)) {
      MarkOverSpec(sc, s);
      sc.overLater = true;
    }
    e.m_BadCountSummary += FormatText(",%u/%u", ceEarly, ceLater);
    e.m_EarlyBadTotal += ceEarly;
    e.m_LaterBadTotal += ceLater;
  });
  // Written again because the tag was filled in before the page's limit could replace the plane
  // limit.
  if (record) record->limitPerPlane = sc.planeLimit;
  return true;
}

void AddSlotToFailList(Scan& sc, int slot) {
  scanbad::AddToFailList(sc.failList, GetFlashIndexOfCe(slot, false), GetFlashIndexOfCe(slot, true));
}

// The automatic capacity choice of the early-bad form: clears or sets failing.
void ChooseCapacity(CMPEngine& e, Scan& sc, BlockInfoRecord* record) {
  if (sc.autoEnable != 0) e.WriteReport("Enable auto capacity", true);
  const std::string sizes = TrimText(recipe::Text("Options", "AutoCapacity_SizeArray", 256));
  std::string percentKey = "AutoCapacity_MaxBadPercent";
  if (sc.dynamicCeEnable != 0) {
    // The percentages then come from a key of the current CE count, for example
    // AutoCapacity_MaxBadPercent_4CE.
    percentKey = FormatText("AutoCapacity_MaxBadPercent_%dCE", e.Drive().ceCount);
    e.WriteReport("Select " + percentKey, true);
  }
  const scanbad::CapacityPairs pairs = scanbad::PairCapacities(sizes, OptionText(percentKey.c_str(), 256));
  const std::string targetText = TrimText(recipe::Text("Options", "SetSSDSize", 20));
  // The text "0" asks SelectCapacity for the target. An empty text reads as 0 without asking it,
  // and a target of 0 fails below.
  const int64_t target = targetText == "0" ? e.SelectCapacity() : std::strtoll(targetText.c_str(), nullptr, 10);
  // ScanBadBlock also comes here with the automatic choice off, when slots are over the limit; the
  // failure then stands.
  if (target == 0 || sc.autoEnable != 1 || pairs.Count() == 0) {
    sc.failing = true;
    return;
  }
  const Counters& c = *sc.counters;
  for (size_t i = scanbad::StartIndex(pairs, target); i < pairs.Count(); ++i) {
    const uint32_t size = pairs.sizes[i];
    const uint8_t percent = pairs.percents[i];
    sc.planeLimit =
        scanbad::PlaneLimit(sc.blocksPerCe, percent, static_cast<uint32_t>(sc.dies), static_cast<uint32_t>(sc.planes));
    e.WriteReport(
        FormatText("Auto capacity size = %u, Max Bad Percent = %d, Max Bad = %u", size, percent, sc.planeLimit), true);
    // The marks of the first pass or of the previous size belong to another limit and must not
    // count against this one.
    std::fill(std::begin(sc.overSpec), std::end(sc.overSpec), scanbad::kNotOver);
    sc.anyOver = false;
    e.WriteReport(FormatText("Get CE Map=%x", e.Drive().ceMap), true);
    ForEachVisitedSlot(e, sc, [&](int s, int) {
      // Returning leaves only the callback, not the walk, so this test makes the remaining slots
      // pass by once one has refused the size.
      if (sc.anyOver) return;
      for (int d = 0; d < sc.countedDies; ++d) {
        if (scanbad::AllPlanesBelow(sc.planes, c.early[s][d], sc.planeLimit)) continue;
        MarkOverSpec(sc, s);
        // Keeps the list to one slot, so that slots refused under earlier sizes do not pile up in
        // the message.
        sc.failList.clear();
        AddSlotToFailList(sc, s);
        return;
      }
    });
    if (!sc.anyOver) {
      // Undoes the failure that a previously tried size may have set.
      sc.failing = false;
      e.m_SelectedCapacity = static_cast<int>(size);
      e.WriteReport(
          FormatText("Select capacity size = %u, Max Bad Percent = %d, Max Bad = %u", size, percent, sc.planeLimit),
          true);
      if (record) record->limitPerPlane = sc.planeLimit;
      return;
    }
    sc.failing = true;
  }
}

}  // namespace

// Settles the limits first, lets ScanEarlyBad or ScanLaterBad count and mark, then turns the marks
// into a verdict. The plane limit passes through several sources in order, and the later ones win:
// recipe percentage, percentage by capacity, the per-plane number of the recipe, and in the later
// form the page's limit.
bool CMPEngine::ScanBadBlock(bool earlyScan, int countMode, CProgressTarget* progress, int progressShare,
                             bool fromLaterBadPage, BlockInfoRecord* blockRecord, bool showDeviceInfo) {
  Scan sc;
  sc.earlyForm = earlyScan;
  sc.countMode = countMode;
  sc.progress = progress;
  sc.progressShare = progressShare;
  // Having a page limit, even an empty text, makes this a Later Bad Result run, which turns off
  // the automatic capacity and the default later limit per CE.
  const bool laterBadRun = m_LaterBadPageLimit.has_value();
  sc.autoEnable = laterBadRun ? 0 : recipe::Number("Options", "AutoCapacity_Enable");
  sc.dynamicCeEnable = recipe::Number("Options", "AutoCapacity_DynamicCE_En");
  sc.listing = fromLaterBadPage || recipe::tool::Number("Show_ScanBadBlkAddr") != 0;
  std::fill(std::begin(sc.overSpec), std::end(sc.overSpec), scanbad::kNotOver);

  // Whatever path this step leaves by, the table it read is not kept.
  struct FreeTable {
    CMPEngine& e;
    // FreeBBTBuffer is also called on the way, after counting and on some failures, so it has to
    // tolerate being called again here.
    ~FreeTable() { e.FreeBBTBuffer(); }
  } freeTable{*this};

  WriteReport("Start Scan Bad Block Progress ...", true);

  sc.blocksPerCe = m_Drive.systemInfo.blocksPerCe;
  sc.dies = m_Drive.systemInfo.diesPerFlash;
  sc.planes = m_Drive.systemInfo.planesPerDie;
  // Blocks, dies and the CE count are used as divisors further down, so an unusable geometry has
  // to stop the scan here, before the first limit is computed.
  if (sc.blocksPerCe == 0 || sc.dies <= 0 || !scanbad::PlaneCountHandled(sc.planes) || m_Drive.ceCount <= 0) {
    return FailStep("I_J08",
                    FormatText("Flash geometry unusable for the bad block scan: CE count %d, blocks per CE %u, "
                               "dies per CE %d, planes per die %d",
                               m_Drive.ceCount, sc.blocksPerCe, sc.dies, sc.planes),
                    true);
  }
  sc.countedDies = std::min(sc.dies, kDies);
  // At least 1, so a share smaller than the number of dies still moves the bar; AdvanceProgress
  // then stops it at the share.
  sc.progressStep = std::max<uint32_t>(
      1u, static_cast<uint32_t>(std::max(progressShare, 0)) / static_cast<uint32_t>(m_Drive.ceCount * sc.dies));
  m_StartClock = NowMs();

  if (recipe::Number("Device Info", "Industrial Specification") == 1) {
    WriteReport(FormatText("Set Industrial Specification, ScanBad Spec. 2 Percent. (%u)", sc.blocksPerCe / 50), true);
  }
  const std::string earlySpec = TrimText(recipe::Text("Options", "EarlyBad_Spec", 10));
  if (!earlySpec.empty()) WriteReport(FormatText("Set EarlyBad_Spec= %d per CE", Number(earlySpec)), true);

  // One later block per CE is allowed until the counter reaches 2; from then on the check is off.
  // A LaterBad_Spec in the recipe is read last and overrides both this and the page run's 0.
  sc.laterLimit = m_LaterSpecCounter >= 2 ? 0 : 1;
  if (laterBadRun) sc.laterLimit = 0;
  if (!earlyScan) {
    const std::string laterSpec = TrimText(recipe::Text("Options", "LaterBad_Spec", 10));
    if (!laterSpec.empty()) {
      sc.laterLimit = Number(laterSpec);
      WriteReport(FormatText("Set LaterBad_Spec= %d per CE", sc.laterLimit), true);
    }
  }
  m_EarlyBadTotal = 0;
  m_LaterBadTotal = 0;

  int percent = recipe::Number("Options", "Scan_MaxBadPercent");
  // A recipe percentage of 0 means not set: the percentage for the selected capacity is used
  // instead, and if that is 0 too, the limit is computed from 0.
  if (percent == 0) {
    const int size = SelectCapacity();
    const int p = GetAutoCapacityMaxBadPercent(size);
    if (p != 0) {
      percent = p;
      WriteReport(FormatText("Get %dCE %d GB, Max Bad block number Percent= %d ", m_Drive.ceCount, size, p), true);
    }
  }
  WriteReport(FormatText("Die Per Flash= %d;", sc.dies), true);
  WriteReport(FormatText("Plane Number = %d;", sc.planes), true);
  WriteReport(FormatText(earlyScan ? "Max Block Per CE= %u;" : "Max Block Per CE= %u; ", sc.blocksPerCe), true);
  WriteReport(FormatText("Get Max Bad block number Percent= %d ", percent), true);
  sc.planeLimit = scanbad::PlaneLimit(sc.blocksPerCe, static_cast<uint32_t>(percent), static_cast<uint32_t>(sc.dies),
                                      static_cast<uint32_t>(sc.planes));
  WriteReport(FormatText("Get Max Bad block number per Plane= %u", sc.planeLimit), true);

  const std::string overrideText = TrimText(earlyScan ? recipe::Text("Options", "MaxBad_Spec_PerPlane", 10)
                                                      : recipe::Text("Options", "max_badblock_perplane", 10));
  if (!overrideText.empty()) {
    // Replaces the percentage limit outright, with a different recipe key for each form. A text
    // without a leading number would set the limit to 0.
    sc.planeLimit = static_cast<uint32_t>(Number(overrideText));
    WriteReport(
        FormatText(earlyScan ? "Set MaxBad Spec. per plane= %u" : "Set Max Bad Block Perplane= %u", sc.planeLimit),
        true);
  }
  m_BadCountSummary.clear();

  const bool counted = earlyScan ? ScanEarlyBad(*this, sc, fromLaterBadPage, blockRecord)
                                 : ScanLaterBad(*this, sc, fromLaterBadPage, showDeviceInfo, blockRecord);
  if (!counted) return false;
  // From here on the verdict needs the counters alone, so the table can go before the capacity
  // choice.
  FreeBBTBuffer();

  // With automatic capacity on, this is entered even when no slot is over, because ChooseCapacity
  // must still pick the size.
  if (sc.anyOver || sc.autoEnable != 0) {
    if (sc.autoEnable == 0) {
      WriteReport("Following Flash Bad Block Over Spec. Replace it:", true);
      int n = 1;
      for (int s = 0; s < kSlots; ++s) {
        if (sc.overSpec[s] != scanbad::kOverSpec) continue;
        WriteReport(FormatText("   %d. CENo= %d", n++, s), true);
        sc.failing = true;
        AddSlotToFailList(sc, s);
      }
    }
    if (earlyScan) {
      ChooseCapacity(*this, sc, blockRecord);
    } else if (sc.overLater) {
      // Checked ahead of the general failure below, so the message names the later limit as the
      // cause.
      return FailStep("F_J27", kTooMuchLater + (sc.failList.empty() ? std::string() : sc.failList + "]"), true);
    }
  }
  if (sc.failing) {
    return FailStep(sc.overLater ? "F_J27" : "F_J10",
                    kTooMuch + (sc.failList.empty() ? std::string() : sc.failList + "]"), true);
  }
  m_ElapsedSec = static_cast<double>(NowMs() - m_StartClock) / 1000.0;
  WriteReport(FormatText("Scan Bad Process OK- Total take %.3f sec.", m_ElapsedSec), false);
  return true;
}
