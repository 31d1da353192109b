#include "sim/LineState.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "platform/Files.h"
#include "sim/BurnInLogs.h"
#include "sim/DownloadMicrocode.h"
#include "sim/FirmwareImageBuilder.h"
#include "sim/LineStateFields.h"
#include "sim/SimDrive.h"
#include "sim/SimLine.h"

namespace sim {
namespace {

using linestate::BlobTable;
using linestate::Field;
using linestate::FieldWriter;
using linestate::ValueReader;
using linestate::ValueWriter;

// Field tags. Line fields 0x00xx, slot fields 0x01xx, drive fields 0x02xx.
// A tag keeps its meaning for good; a new kind of state takes a new tag.
enum Tag : uint16_t {
  kScenarioName = 0x0001,  // text
  kSlotCount = 0x0002,     // u32
  kTransport = 0x0003,     // u8: 0 tester boards, 1 bridges
  kBlob = 0x0004,          // bytes; the n-th blob field is blob n
  kSlot = 0x0010,          // group of slot fields

  kSlotNumber = 0x0101,    // u32
  kSlotKind = 0x0102,      // u8: 0 board, 1 bridge
  kDrivePresent = 0x0103,  // u8: a drive sits in the socket
  kFlashShape = 0x0104,    // compound, see ShapeOf
  kDrive = 0x0110,         // group of drive fields

  kFirmwareValid = 0x0201,    // u8
  kFirmwareKind = 0x0202,     // u8: CodeState of the flash firmware
  kProductionName = 0x0203,   // text
  kBurnInName = 0x0204,       // text
  kSerial = 0x0205,           // text
  kModel = 0x0206,            // text
  kBurnInMarks = 0x0207,      // u8: IDENTIFY byte 282
  kSecurityWord = 0x0208,     // u16: IDENTIFY word 128
  kDevSlpEnabled = 0x0209,    // u8
  kIspCodeErased = 0x020A,    // u8
  kMaxAddress = 0x020B,       // u64: SET MAX ADDRESS (0: none)
  kInfoPage = 0x0210,         // u8 page, u32 blob
  kInfoCode = 0x0211,         // u32 blob
  kInfoCodeWrites = 0x0212,   // u32
  kFusesBlown = 0x0220,       // u8: bit 0 UART, 1 JTAG, 2 AES
  kFuseCutFailures = 0x0221,  // u32: cut commands still to fail
  kFuseCuts = 0x0222,         // u32: fuses blown by the cut command
  kBbtBuilt = 0x0230,         // u8
  kBbtTableSectors = 0x0231,  // u32
  kBbtHeader = 0x0232,        // u32 blob
  kBbtArea = 0x0233,          // u32 blob
  kBbtRecordSector = 0x0234,  // u32
  kBbtMark = 0x0235,          // u64 (ce << 32 | block), u8 bits
  kBbtRdtCeMap = 0x0236,      // u16
  kBbtRdtDynamicCe = 0x0237,  // u8
  kUserRun = 0x0240,          // u64 first sector, u64 end, u64 phase, u32 blob
  kRdtParameters = 0x0250,    // u32 blob
  kFlashBlock = 0x0251,       // u32 block index, u32 blob
  kFlashHead = 0x0252,        // u32 blob
  kMicrocode = 0x0253,        // u32 blob: DOWNLOAD MICROCODE assembled, taken at the next start
  kMicrocodeBlock = 0x0254,   // u32: a microcode block received
  kErases = 0x0260,           // u32 each: what the drive counted
  kPreformats = 0x0261,
  kSmartResets = 0x0262,
  kFlashPrograms = 0x0263,
  kMicrocodeUpdates = 0x0264,
  kSecurityErases = 0x0265,
  kPasswordsSet = 0x0266,
  kBurnInTemperature = 0x0270,  // u32 blob
  kBurnInInfoAt = 0x0271,       // u64: offset of the info record (all ones: none)
  kBurnInShared = 0x0272,       // u8
  kBurnInBadBlock = 0x0273,     // u32 blob
  kBurnInDram = 0x0274,         // u32 blob
  kBurnInSpecial = 0x0275,      // u32 blob
  kBurnInRunFlags = 0x0280,     // u8: bit 0 planned, 1 finished, 2 interrupted
  kStarts = 0x0281,             // u32: starts with power since the line was first built
};

const char* CellName(CellType cell) {
  switch (cell) {
    case CellType::Slc: return "slc";
    case CellType::Mlc: return "mlc";
    case CellType::Tlc: return "tlc";
  }
  return "?";
}

// What a saved drive must share with the scenario's drive of its slot: the flash
// every record was laid for.
std::vector<uint8_t> ShapeOf(const FlashGeometry& g) {
  return ValueWriter()
      .U8(static_cast<uint8_t>(g.PresentCount()))
      .U8(g.channels)
      .U8(g.diesPerCe)
      .U8(g.planesPerDie)
      .U32(g.blocksPerDie)
      .U32(g.pagesPerBlock)
      .U32(g.pageKB)
      .U8(static_cast<uint8_t>(g.cell))
      .U64(g.PresentBitmap())
      .U64(g.UserSectors())
      .Bytes();
}

std::string DescribeShape(const std::vector<uint8_t>& shape) {
  Field f{0, shape.data(), static_cast<uint32_t>(shape.size())};
  ValueReader r(f);
  uint8_t ces = 0, channels = 0, dies = 0, planes = 0, cell = 0;
  uint32_t blocks = 0, pages = 0, pageKB = 0;
  uint64_t bitmap = 0, sectors = 0;
  if (!r.U8(ces) || !r.U8(channels) || !r.U8(dies) || !r.U8(planes) || !r.U32(blocks) || !r.U32(pages) ||
      !r.U32(pageKB) || !r.U8(cell) || !r.U64(bitmap) || !r.U64(sectors) || !r.AtEnd())
    return "(unreadable)";
  char text[256];
  std::snprintf(text, sizeof text,
                "%u CEs (map 0x%llX), %u channels, %u dies, %u planes, %u blocks per die, %u pages of %u KB, "
                "%s, %llu user sectors",
                ces, static_cast<unsigned long long>(bitmap), channels, dies, planes, blocks, pages, pageKB,
                cell <= 2 ? CellName(static_cast<CellType>(cell)) : "?", static_cast<unsigned long long>(sectors));
  return text;
}

void PutBlob(FieldWriter& w, uint16_t tag, BlobTable& blobs, const std::vector<uint8_t>& bytes) {
  w.U32(tag, blobs.Add(bytes));
}

FieldWriter SaveDrive(const DriveState& d, BlobTable& blobs) {
  FieldWriter w;
  w.U8(kFirmwareValid, d.flashFirmwareValid ? 1 : 0);
  w.U8(kFirmwareKind, static_cast<uint8_t>(d.flashFirmwareKind));
  w.Text(kProductionName, d.productionName);
  w.Text(kBurnInName, d.burnInName);
  w.Text(kSerial, d.serial);
  w.Text(kModel, d.model);
  w.U8(kBurnInMarks, d.burnInMarks);
  w.U16(kSecurityWord, d.securityWord);
  w.U8(kDevSlpEnabled, d.devslpEnabled ? 1 : 0);
  w.U8(kIspCodeErased, d.ispCodeErased ? 1 : 0);
  w.U64(kMaxAddress, d.features.maxAddress);
  for (const auto& [page, bytes] : d.infoPages) {
    w.Raw(kInfoPage, ValueWriter().U8(page).U32(blobs.Add(bytes)).Bytes());
  }
  PutBlob(w, kInfoCode, blobs, d.infoCode);
  w.U32(kInfoCodeWrites, static_cast<uint32_t>(d.infoCodeWrites));

  const EFuseBank& e = d.efuse;
  w.U8(kFusesBlown,
       static_cast<uint8_t>((e.uartDisabled ? 1 : 0) | (e.jtagDisabled ? 2 : 0) | (e.aesDisabled ? 4 : 0)));
  w.U32(kFuseCutFailures, static_cast<uint32_t>(std::max(e.cutFailures, 0)));
  w.U32(kFuseCuts, static_cast<uint32_t>(std::max(e.cutsAccepted, 0)));

  const BbtRegion& b = d.bbt;
  w.U8(kBbtBuilt, b.built ? 1 : 0);
  w.U32(kBbtTableSectors, b.tableSectors);
  PutBlob(w, kBbtHeader, blobs, b.header);
  PutBlob(w, kBbtArea, blobs, b.area);
  w.U32(kBbtRecordSector, b.recordSector);
  for (const auto& [key, bits] : b.marks) w.Raw(kBbtMark, ValueWriter().U64(key).U8(bits).Bytes());
  w.U16(kBbtRdtCeMap, b.rdtCeMap);
  w.U8(kBbtRdtDynamicCe, b.rdtDynamicCe ? 1 : 0);

  for (const PatternStore::StoredRun& run : d.userData.StoredRuns()) {
    w.Raw(kUserRun, ValueWriter().U64(run.start).U64(run.end).U64(run.phase).U32(blobs.Add(*run.pattern)).Bytes());
  }

  const DriveFeatures& f = d.features;
  PutBlob(w, kRdtParameters, blobs, f.rdtParameters);
  for (const auto& [index, bytes] : f.flashImage) {
    w.Raw(kFlashBlock, ValueWriter().U32(index).U32(blobs.Add(bytes.Bytes())).Bytes());
  }
  PutBlob(w, kFlashHead, blobs, f.flashHead);
  PutBlob(w, kMicrocode, blobs, f.microcode);
  for (uint32_t block : f.microcodeReceived) w.U32(kMicrocodeBlock, block);
  w.U32(kErases, static_cast<uint32_t>(f.erases));
  w.U32(kPreformats, static_cast<uint32_t>(f.preformats));
  w.U32(kSmartResets, static_cast<uint32_t>(f.smartResets));
  w.U32(kFlashPrograms, static_cast<uint32_t>(f.flashPrograms));
  w.U32(kMicrocodeUpdates, static_cast<uint32_t>(f.microcodeUpdates));
  w.U32(kSecurityErases, static_cast<uint32_t>(f.securityErases));
  w.U32(kPasswordsSet, static_cast<uint32_t>(f.passwordsSet));

  const BurnInLogs& logs = d.burnIn;
  PutBlob(w, kBurnInTemperature, blobs, logs.temperature);
  w.U64(kBurnInInfoAt, logs.infoAt < 0 ? ~0ull : static_cast<uint64_t>(logs.infoAt));
  w.U8(kBurnInShared, logs.recordShared ? 1 : 0);
  PutBlob(w, kBurnInBadBlock, blobs, logs.badBlock);
  PutBlob(w, kBurnInDram, blobs, logs.dram);
  PutBlob(w, kBurnInSpecial, blobs, logs.special);
  const BurnInRun& run = d.burnInRun;
  w.U8(kBurnInRunFlags,
       static_cast<uint8_t>((run.planned ? 1 : 0) | (run.finished ? 2 : 0) | (run.interrupted || run.running ? 4 : 0)));
  // The line goes on from station to station: a drive that started once comes
  // back from every later start in its after-reset state (restart_status).
  w.U32(kStarts, d.starts);
  return w;
}

// Reads one drive group onto `d`; false with a message naming the field.
class DriveReader {
 public:
  // `shared`: the firmware blocks made from the file's blobs so far, by blob.
  DriveReader(DriveState& d, const std::vector<Field>& blobs, std::map<uint32_t, SharedBytes>& shared)
      : d_(d), blobs_(blobs), shared_(shared) {}

  bool Read(const std::vector<Field>& fields, std::string& error) {
    d_.infoPages.clear();
    d_.bbt.marks.clear();
    d_.userData.Clear();
    d_.features.flashImage.clear();
    d_.features.microcodeReceived.clear();
    for (const Field& f : fields) {
      if (!ReadOne(f)) {
        char text[96];
        std::snprintf(text, sizeof text, "drive field 0x%04X is %s", f.tag,
                      known_ ? "not of its form" : "not known to this program");
        error = text;
        return false;
      }
    }
    return true;
  }

 private:
  bool Flag(const Field& f, bool& target) {
    uint8_t v = 0;
    if (!f.U8(v) || v > 1) return false;
    target = v != 0;
    return true;
  }
  bool Count(const Field& f, int& target) {
    uint32_t v = 0;
    if (!f.U32(v) || v > 0x7FFFFFFFu) return false;
    target = static_cast<int>(v);
    return true;
  }
  bool Blob(uint32_t number, std::vector<uint8_t>& target) {
    if (number >= blobs_.size()) return false;
    target.assign(blobs_[number].data, blobs_[number].data + blobs_[number].size);
    return true;
  }
  // Every reference to one blob gets the same buffer (drives restored from one
  // line share the firmware blocks they were given alike).
  bool Blob(uint32_t number, SharedBytes& target) {
    if (number >= blobs_.size()) return false;
    auto [it, made] = shared_.try_emplace(number);
    if (made) it->second.assign(blobs_[number].data, blobs_[number].data + blobs_[number].size);
    target = it->second;
    return true;
  }
  bool BlobField(const Field& f, std::vector<uint8_t>& target) {
    uint32_t number = 0;
    return f.U32(number) && Blob(number, target);
  }

  bool ReadOne(const Field& f) {
    known_ = true;
    DriveFeatures& x = d_.features;
    switch (f.tag) {
      case kFirmwareValid: return Flag(f, d_.flashFirmwareValid);
      case kFirmwareKind: {
        uint8_t v = 0;
        if (!f.U8(v) || v > static_cast<uint8_t>(CodeState::BurnIn)) return false;
        d_.flashFirmwareKind = static_cast<CodeState>(v);
        return true;
      }
      case kProductionName: d_.productionName = f.Text(); return true;
      case kBurnInName: d_.burnInName = f.Text(); return true;
      case kSerial: d_.serial = f.Text(); return true;
      case kModel: d_.model = f.Text(); return true;
      case kBurnInMarks: return f.U8(d_.burnInMarks);
      case kSecurityWord: return f.U16(d_.securityWord);
      case kDevSlpEnabled: return Flag(f, d_.devslpEnabled);
      case kIspCodeErased: return Flag(f, d_.ispCodeErased);
      case kMaxAddress: return f.U64(x.maxAddress);
      case kInfoPage: {
        ValueReader r(f);
        uint8_t page = 0;
        uint32_t blob = 0;
        return r.U8(page) && r.U32(blob) && r.AtEnd() && Blob(blob, d_.infoPages[page]);
      }
      case kInfoCode: return BlobField(f, d_.infoCode);
      case kInfoCodeWrites: return Count(f, d_.infoCodeWrites);
      case kFusesBlown: {
        uint8_t v = 0;
        if (!f.U8(v) || v > 7) return false;
        d_.efuse.uartDisabled = (v & 1) != 0;
        d_.efuse.jtagDisabled = (v & 2) != 0;
        d_.efuse.aesDisabled = (v & 4) != 0;
        return true;
      }
      case kFuseCutFailures: return Count(f, d_.efuse.cutFailures);
      case kFuseCuts: return Count(f, d_.efuse.cutsAccepted);
      case kBbtBuilt: return Flag(f, d_.bbt.built);
      case kBbtTableSectors: return f.U32(d_.bbt.tableSectors);
      case kBbtHeader: return BlobField(f, d_.bbt.header);
      case kBbtArea: return BlobField(f, d_.bbt.area);
      case kBbtRecordSector: return f.U32(d_.bbt.recordSector);
      case kBbtMark: {
        ValueReader r(f);
        uint64_t key = 0;
        uint8_t bits = 0;
        if (!r.U64(key) || !r.U8(bits) || !r.AtEnd()) return false;
        d_.bbt.marks[key] = bits;
        return true;
      }
      case kBbtRdtCeMap: return f.U16(d_.bbt.rdtCeMap);
      case kBbtRdtDynamicCe: return Flag(f, d_.bbt.rdtDynamicCe);
      case kUserRun: {
        ValueReader r(f);
        uint64_t start = 0, end = 0, phase = 0;
        uint32_t blob = 0;
        return r.U64(start) && r.U64(end) && r.U64(phase) && r.U32(blob) && r.AtEnd() && blob < blobs_.size() &&
               d_.userData.RestoreRun(start, end, phase, blobs_[blob].Bytes());
      }
      case kRdtParameters: return BlobField(f, x.rdtParameters);
      case kFlashBlock: {
        ValueReader r(f);
        uint32_t index = 0, blob = 0;
        return r.U32(index) && r.U32(blob) && r.AtEnd() && Blob(blob, x.flashImage[index]);
      }
      case kFlashHead: return BlobField(f, x.flashHead);
      case kMicrocode: return BlobField(f, x.microcode);
      case kMicrocodeBlock: {
        uint32_t block = 0;
        if (!f.U32(block)) return false;
        x.microcodeReceived.insert(block);
        return true;
      }
      case kErases: return Count(f, x.erases);
      case kPreformats: return Count(f, x.preformats);
      case kSmartResets: return Count(f, x.smartResets);
      case kFlashPrograms: return Count(f, x.flashPrograms);
      case kMicrocodeUpdates: return Count(f, x.microcodeUpdates);
      case kSecurityErases: return Count(f, x.securityErases);
      case kPasswordsSet: return Count(f, x.passwordsSet);
      case kBurnInTemperature: return BlobField(f, d_.burnIn.temperature);
      case kBurnInInfoAt: {
        uint64_t v = 0;
        if (!f.U64(v)) return false;
        if (v == ~0ull) {
          d_.burnIn.infoAt = -1;
          return true;
        }
        if (v > 0x7FFFFFFFull) return false;
        d_.burnIn.infoAt = static_cast<long>(v);
        return true;
      }
      case kBurnInShared: return Flag(f, d_.burnIn.recordShared);
      case kBurnInBadBlock: return BlobField(f, d_.burnIn.badBlock);
      case kBurnInDram: return BlobField(f, d_.burnIn.dram);
      case kBurnInSpecial: return BlobField(f, d_.burnIn.special);
      case kBurnInRunFlags: {
        uint8_t v = 0;
        if (!f.U8(v) || v > 7) return false;
        BurnInRun& run = d_.burnInRun;
        run.planned = (v & 1) != 0;
        run.finished = (v & 2) != 0;
        run.interrupted = (v & 4) != 0;
        run.running = false;
        return true;
      }
      case kStarts: return f.U32(d_.starts);
      default: known_ = false; return false;
    }
  }

  DriveState& d_;
  const std::vector<Field>& blobs_;
  std::map<uint32_t, SharedBytes>& shared_;
  bool known_ = true;
};

// What a saved line may restore. A drive's blocks are copied at every field that
// names them, so a small file naming one large block many times could make the
// reader allocate without end; the reader counts what each drive's fields name
// before it copies anything and refuses a file past these bounds. The bounds come
// from the line the file is loaded onto (its scenario's drives), so that every
// line the program saves fits them with room, the largest flash a scenario may
// describe on 48 slots among them:
//
//  - the table region (BbtRegion.h): a header sector, one mark byte a block for
//    each CE the table covers (the present CEs, or up to 16 of a burn-in's
//    dynamic CE map), at most 0xFFFF sectors as its 16-bit length in the header
//    says, rounded up to whole pages, and the record sector; a flash of 64 CEs,
//    8 dies and 2^20 blocks a die stays at 32 MiB;
//  - the firmware on the flash (its head and 64 KiB blocks) and a microcode image
//    not yet taken: each at most the program's image buffer (2 MiB, the most it
//    loads and sends) or the firmware the scenario put on the flash, if larger;
//  - the burn-in logs: at most those of the drive's own burn-in plan run to its
//    end (a run cut short writes a part of them);
//  - everything else the program writes to a drive: info pages (512 bytes each,
//    at most 256), the info code, the 512-byte burn-in parameter block, and the
//    user data's patterns, each one of the program's data buffers (at most 2 MiB;
//    the data-path test's is 1 MiB, the write-read burn-in's 128 KiB).
//    kOtherBytes holds all 256 pages, eight whole data buffers and more.
//
// After the whole line sequence of line-32 (EraseAll to FQC, 32 slots) a drive
// names 324 KiB: its table region 129 KiB, its firmware 145 KiB, its burn-in logs
// 48 KiB, info pages and parameter block 1.5 KiB; the file is 4.3 MiB. Its bound
// is 21 MiB a drive and 940 MiB for the file.
//
// The file itself is at most what its drives may name, plus the fields' heads and
// the fields without blocks: a mark (15 bytes) for at most every table byte, a
// received microcode block (10 bytes) a 512-byte block, a user data run (34
// bytes) a 512-byte sector of its pattern; kFieldsBytes a drive covers the rest.
constexpr uint64_t kProgramImageBytes = 2u << 20;
constexpr uint64_t kOtherBytes = 16u << 20;
constexpr uint64_t kFieldsBytes = 1u << 20;

uint64_t TableRegionBound(const FlashGeometry& g) {
  const uint64_t page = std::max<uint32_t>(g.pageKB, 2) * uint64_t{1024};
  const uint64_t present = static_cast<uint64_t>(std::max(g.PresentCount(), 0));
  const uint64_t marks =
      uint64_t{g.BlocksPerCe()} * present * std::max<uint64_t>(present, 16) * std::max<uint32_t>(g.planesPerDie, 1);
  const uint64_t sectors = std::min<uint64_t>((marks + page - 1) / page * page / kBbtSector, 0xFFFF);
  return (sectors + page / kBbtSector + 2) * kBbtSector;
}

uint64_t FirmwareBytes(const DriveFeatures& f) {
  uint64_t bytes = f.flashHead.size();
  for (const auto& [index, block] : f.flashImage) bytes += block.size();
  return bytes;
}

uint64_t LogBytes(const BurnInLogs& logs) {
  return logs.temperature.size() + logs.badBlock.size() + logs.dram.size() + logs.special.size();
}

// The most the fields of one drive may name, for a drive built as `built` (the
// scenario's drive of the slot).
uint64_t DriveBound(const DriveState& built) {
  const uint64_t firmware = std::max(kProgramImageBytes + kFwCodeHeadSize, FirmwareBytes(built.features));
  const uint64_t logs = std::max(LogBytes(BuildBurnInLogs(built.burnInRun.plan, built)), LogBytes(built.burnIn));
  return TableRegionBound(built.geometry) + firmware + kProgramImageBytes + logs + kOtherBytes;
}

uint64_t FileBound(const DriveState& built) {
  return DriveBound(built) + 15 * TableRegionBound(built.geometry) + kFieldsBytes;
}

// The largest saved file of `line`.
uint64_t LineFileBound(SimLine& line) {
  uint64_t bound = kLineStateHeaderBytes + kFieldsBytes;
  for (int n = 1; n <= line.SlotCount(); ++n) {
    SimSlot& slot = line.Slot(n);
    std::lock_guard<std::mutex> lock(slot.Mutex());
    bound += FileBound(slot.Drive().State());
  }
  return bound;
}

// The bytes the fields of one drive name, each block counted at every field that
// names it (the reader copies it there). A field not of its form counts nothing:
// the reader refuses it.
uint64_t NamedBytes(const std::vector<Field>& fields, const std::vector<Field>& blobs) {
  uint64_t total = 0;
  for (const Field& f : fields) {
    uint32_t at = 0;  // where the blob's number is in the value
    switch (f.tag) {
      case kInfoCode:
      case kBbtHeader:
      case kBbtArea:
      case kRdtParameters:
      case kFlashHead:
      case kMicrocode:
      case kBurnInTemperature:
      case kBurnInBadBlock:
      case kBurnInDram:
      case kBurnInSpecial: at = 0; break;
      case kInfoPage: at = 1; break;
      case kFlashBlock: at = 4; break;
      case kUserRun: at = 24; break;
      default: continue;
    }
    uint32_t number = 0;
    if (f.size < at + 4 || !Field{0, f.data + at, 4}.U32(number) || number >= blobs.size()) continue;
    total += blobs[number].size;
  }
  return total;
}

struct SlotFields {
  uint32_t number = 0;
  uint8_t kind = 0;
  bool present = true;
  std::vector<uint8_t> shape;
  std::vector<Field> drive;
};

// What the reader keeps besides the file while it reads it: an entry for every
// field it splits (the line's fields, each slot's, each slot's drive's), each
// slot's fields and the flash shape it copies. Counted by walking the bytes as
// the split will, keeping nothing; the walk stops where a field runs past its end
// (the split refuses that).
uint64_t IndexBytes(const uint8_t* data, size_t size, int depth) {
  uint64_t bytes = 0;
  for (size_t at = 0; size - at >= 6;) {
    const uint16_t tag = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
    const uint64_t length = uint64_t{data[at + 2]} | uint64_t{data[at + 3]} << 8 | uint64_t{data[at + 4]} << 16 |
                            uint64_t{data[at + 5]} << 24;
    if (length > size - at - 6) break;
    const uint8_t* value = data + at + 6;
    bytes += sizeof(Field);
    if (depth == 0 && tag == kSlot) bytes += sizeof(SlotFields) + IndexBytes(value, length, 1);
    if (depth == 1 && tag == kFlashShape) bytes += length;
    if (depth == 1 && tag == kDrive) bytes += IndexBytes(value, length, 2);
    at += 6 + static_cast<size_t>(length);
  }
  return bytes;
}

// A saved line's own fields take less room than its bytes (its blocks, which
// make most of it, are read in place): the reader keeps at most the file's size
// beside it, and kFieldsBytes more for a line of few bytes.

std::string Mib(uint64_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1u << 20));
  return text;
}

const char* TransportName(bool u2a) { return u2a ? "u2a" : "tester"; }

std::string LineText(const std::string& name, uint32_t slots, bool u2a) {
  return "\"" + name + "\" (" + std::to_string(slots) + " slots, " + TransportName(u2a) + " mode)";
}

// A drive as it comes to the next station: powered as the scenario builds it, on
// the firmware its flash holds (a microcode image downloaded before takes effect
// first), with nothing of its last session.
void ArriveAtStation(DriveState& d) {
  ApplyPendingMicrocode(d);
  d.code = d.flashFirmwareValid ? d.flashFirmwareKind : CodeState::BootCode;
  d.pramLoaded = false;
  d.flashProgrammedInSession = false;
  d.unlocked = false;
}

}  // namespace

std::vector<uint8_t> SaveLineState(SimLine& line) {
  BlobTable blobs;
  std::vector<FieldWriter> slots;
  for (int n = 1; n <= line.SlotCount(); ++n) {
    SimSlot& slot = line.Slot(n);
    std::lock_guard<std::mutex> lock(slot.Mutex());
    slot.Drive().CatchUp();
    // A burn-in still running leaves the station as a power-off leaves it: the
    // drive is saved with what its run has reached now (the line goes on as it is).
    std::optional<DriveState> stopped;
    if (slot.Drive().State().burnInRun.running) {
      stopped.emplace(slot.Drive().State());
      const uint32_t at = slot.Drive().BurnInPlanTimeNow();
      stopped->burnInRun.running = false;
      stopped->burnInRun.interrupted = true;
      LayInterruptedBurnIn(*stopped, at);
    }
    const DriveState& d = stopped ? *stopped : slot.Drive().State();
    FieldWriter w;
    w.U32(kSlotNumber, static_cast<uint32_t>(n));
    w.U8(kSlotKind, slot.Kind() == SlotKind::Bridge ? 1 : 0);
    w.U8(kDrivePresent, d.present ? 1 : 0);
    w.Raw(kFlashShape, ShapeOf(d.geometry));
    w.Group(kDrive, SaveDrive(d, blobs));
    slots.push_back(std::move(w));
  }
  FieldWriter payload;
  payload.Text(kScenarioName, line.Spec().name);
  payload.U32(kSlotCount, static_cast<uint32_t>(line.SlotCount()));
  payload.U8(kTransport, line.U2AMode() ? 1 : 0);
  for (const auto& blob : blobs.Blobs()) payload.Raw(kBlob, blob);
  for (const FieldWriter& slot : slots) payload.Group(kSlot, slot);

  const std::vector<uint8_t>& body = payload.Bytes();
  std::vector<uint8_t> file(kLineStateMagic, kLineStateMagic + sizeof kLineStateMagic);
  const std::vector<uint8_t> head = ValueWriter()
                                        .U32(kLineStateVersion)
                                        .U32(static_cast<uint32_t>(body.size()))
                                        .U32(ImageCrc32(body.data(), body.size()))
                                        .Bytes();
  file.insert(file.end(), head.begin(), head.end());
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

namespace {

bool Restore(SimLine& line, const uint8_t* file, size_t fileSize, std::string& error) {
  if (fileSize < kLineStateHeaderBytes || std::memcmp(file, kLineStateMagic, sizeof kLineStateMagic) != 0) {
    error = "it is not a saved simulated line";
    return false;
  }
  Field head{0, file + 8, 12};
  ValueReader hr(head);
  uint32_t version = 0, length = 0, crc = 0;
  hr.U32(version);
  hr.U32(length);
  hr.U32(crc);
  if (version != kLineStateVersion) {
    error = "it was saved in version " + std::to_string(version) + " of the form; this program reads version " +
            std::to_string(kLineStateVersion);
    return false;
  }
  const uint64_t largest = LineFileBound(line);
  if (fileSize > largest) {
    error = "it is larger (" + Mib(fileSize) + ") than a saved line of this line can be (" + Mib(largest) + ")";
    return false;
  }
  const uint8_t* body = file + kLineStateHeaderBytes;
  if (length != fileSize - kLineStateHeaderBytes || ImageCrc32(body, length) != crc) {
    error = "it is damaged (its length or check value does not match its contents)";
    return false;
  }
  // A file of many small fields would make the reader keep far more than the file
  // (an entry for each): refused before anything is kept.
  const uint64_t index = IndexBytes(body, length, 0);
  if (index > fileSize + kFieldsBytes) {
    error = "its fields would take " + Mib(index) + " to read, more than its own size (" + Mib(fileSize) +
            "); a saved line is mostly blocks";
    return false;
  }

  std::vector<Field> fields;
  if (!linestate::SplitFields(body, length, fields, error)) {
    error = "it is damaged: " + error;
    return false;
  }
  std::string name;
  uint32_t slotCount = 0;
  uint8_t transport = 0xFF;
  std::vector<Field> blobs;  // read in place: a block is copied only where a drive names it
  std::vector<SlotFields> slots;
  for (const Field& f : fields) {
    bool ok = true;
    switch (f.tag) {
      case kScenarioName: name = f.Text(); break;
      case kSlotCount: ok = f.U32(slotCount); break;
      case kTransport: ok = f.U8(transport) && transport <= 1; break;
      case kBlob: blobs.push_back(f); break;
      case kSlot: {
        std::vector<Field> inner;
        if (!linestate::SplitFields(f.data, f.size, inner, error)) {
          error = "it is damaged: " + error;
          return false;
        }
        SlotFields slot;
        for (const Field& s : inner) {
          switch (s.tag) {
            case kSlotNumber: ok = ok && s.U32(slot.number); break;
            case kSlotKind: ok = ok && s.U8(slot.kind) && slot.kind <= 1; break;
            case kDrivePresent: {
              uint8_t v = 0;
              ok = ok && s.U8(v) && v <= 1;
              slot.present = v != 0;
              break;
            }
            case kFlashShape: slot.shape = s.Bytes(); break;
            case kDrive: ok = ok && linestate::SplitFields(s.data, s.size, slot.drive, error); break;
            default: ok = false;
          }
        }
        slots.push_back(std::move(slot));
        break;
      }
      default: ok = false;
    }
    if (!ok) {
      char text[96];
      std::snprintf(text, sizeof text, "line field 0x%04X (or a slot field in it) is not one this program reads",
                    f.tag);
      error = text;
      return false;
    }
  }

  const bool u2a = line.U2AMode();
  if (name != line.Spec().name || slotCount != static_cast<uint32_t>(line.SlotCount()) || transport != (u2a ? 1 : 0)) {
    error = "it holds the line " + LineText(name, slotCount, transport == 1) + ", not " +
            LineText(line.Spec().name, static_cast<uint32_t>(line.SlotCount()), u2a);
    return false;
  }
  if (slots.size() != slotCount) {
    error = "it holds " + std::to_string(slots.size()) + " slots where it says " + std::to_string(slotCount);
    return false;
  }

  // Every drive read onto a copy first; the line changes only when all fit.
  std::vector<DriveState> restored;
  std::map<uint32_t, SharedBytes> sharedBlocks;
  for (size_t i = 0; i < slots.size(); ++i) {
    const SlotFields& saved = slots[i];
    const int n = static_cast<int>(i) + 1;
    SimSlot& slot = line.Slot(n);
    const std::string where = "slot " + std::to_string(n);
    if (saved.number != static_cast<uint32_t>(n)) {
      error = where + " is saved as slot " + std::to_string(saved.number);
      return false;
    }
    if (saved.kind != (slot.Kind() == SlotKind::Bridge ? 1 : 0)) {
      error = where + " held a " + (saved.kind == 1 ? "bridge" : "tester board") + "; the line has a " +
              (slot.Kind() == SlotKind::Bridge ? "bridge" : "tester board") + " there";
      return false;
    }
    DriveState d;
    {
      std::lock_guard<std::mutex> lock(slot.Mutex());
      d = slot.Drive().State();
    }
    // A socket the saved line keeps empty takes the drive the scenario now puts
    // there, as the scenario builds it (the saved fields are still checked); a
    // drive the scenario takes out leaves.
    const bool scenarioHasDrive = d.present;
    std::optional<DriveState> built;
    if (!saved.present) built = d;
    const std::vector<uint8_t> shape = ShapeOf(d.geometry);
    if (saved.present && saved.shape != shape) {
      error = where + ": the saved drive's flash (" + DescribeShape(saved.shape) + ") is not the scenario's (" +
              DescribeShape(shape) + ")";
      return false;
    }
    const uint64_t named = NamedBytes(saved.drive, blobs);
    const uint64_t bound = DriveBound(d);
    if (named > bound) {
      error = where + ": its drive names " + Mib(named) + " of saved blocks, more than a drive of this line holds (" +
              Mib(bound) + ")";
      return false;
    }
    DriveReader reader(d, blobs, sharedBlocks);
    if (!reader.Read(saved.drive, error)) {
      error = where + ": " + error;
      return false;
    }
    if (built) {
      restored.push_back(std::move(*built));
      continue;
    }
    d.present = scenarioHasDrive;
    ArriveAtStation(d);
    restored.push_back(std::move(d));
  }
  for (size_t i = 0; i < restored.size(); ++i) {
    SimSlot& slot = line.Slot(static_cast<int>(i) + 1);
    std::lock_guard<std::mutex> lock(slot.Mutex());
    slot.Drive().State() = std::move(restored[i]);
    if (slot.Kind() == SlotKind::Bridge && BurnInWaitsForPower(slot.Drive().State())) slot.Drive().BeginStart();
  }
  return true;
}

}  // namespace

bool RestoreLineState(SimLine& line, const std::vector<uint8_t>& bytes, std::string& error) {
  return Restore(line, bytes.data(), bytes.size(), error);
}

bool SaveLineStateFile(SimLine& line, const std::string& path, std::string& error) {
  const std::vector<uint8_t> bytes = SaveLineState(line);
  if (!plat::WriteFileAtomic(path, bytes.data(), bytes.size())) {
    error = "the simulated line could not be saved to " + path + ": " + plat::WriteErrorText(plat::LastWriteError());
    return false;
  }
  return true;
}

bool LoadLineStateFile(SimLine& line, const std::string& path, bool& loaded, std::string& error) {
  loaded = false;
  // A link, FIFO, folder or device node where the saved line belongs is no missing
  // line: the run would go on with new drives and its save would be refused.
  if (const std::string refusal = plat::FolderFileRefusal(path); !refusal.empty()) {
    error = "the saved simulated line: " + refusal;
    return false;
  }
  if (!plat::FileExists(path)) return true;
  const uint64_t size = plat::FileSize(path);
  const uint64_t largest = LineFileBound(line);
  if (size > largest) {
    error = "the saved simulated line " + path + " does not fit: it is larger (" + Mib(size) +
            ") than a saved line of this line can be (" + Mib(largest) + ")";
    return false;
  }
  // Read once, into a buffer of its size (no second copy).
  const std::optional<std::string> bytes = plat::ReadTextFile(path, static_cast<size_t>(largest));
  if (!bytes) {
    error = "the saved simulated line " + path + " cannot be read";
    return false;
  }
  std::string why;
  if (!Restore(line, reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), why)) {
    error = "the saved simulated line " + path + " does not fit: " + why;
    return false;
  }
  loaded = true;
  return true;
}

}  // namespace sim
