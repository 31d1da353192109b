/*
 * Turns the raw bytes of a block-info file into the texts of one bad-block view. ReadBlockInfoView
 * loads the bytes and BuildBlockInfoView steps through them record by record. A record whose tag
 * fits the wanted kind goes to ShowScan or ShowRdt, which fill the CE rows and collect the CEs
 * over the limit. ChooseBlockInfoView works apart from that path and maps a button caption to a
 * kind.
 */
#include "ui/mainpage/BlockInfoView.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <span>

#include "engine/formats/BlockInfoRecord.h"
#include "platform/Files.h"

namespace mainpage {

namespace {

constexpr int kShownCes = 16;
constexpr int kDies = 4;
constexpr int kPlanes = 4;

bool TagMatches(const BlockInfoRecord& r, BlockInfoViewKind kind) {
  switch (kind) {
    case BlockInfoViewKind::Scan1: return std::memcmp(r.tag, "SCA1", 4) == 0;
    case BlockInfoViewKind::Scan2: return std::memcmp(r.tag, "SCA2", 4) == 0;
    // Three characters are compared here against four for the scans, so the fourth tag byte may
    // hold anything.
    case BlockInfoViewKind::Rdt: return std::memcmp(r.tag, "RDT", 3) == 0;
  }
  return false;
}

uint64_t First(const BlockInfoRecord& r, int ce, int die, int plane) { return r.early[ce][die][plane]; }
uint64_t Second(const BlockInfoRecord& r, int ce, int die, int plane) { return r.later[ce][die][plane].laterBad; }

std::string Pair(uint64_t a, uint64_t b) { return std::to_string(a) + " / " + std::to_string(b); }

// The two counts of a plane are added and must exceed the limit: with a limit of 40, 30 + 10
// passes and 30 + 11 is over. One such plane is enough for the die.
bool OverLimit(const BlockInfoRecord& r, int ce, int die) {
  for (int p = 0; p < kPlanes; ++p)
    if (First(r, ce, die, p) + Second(r, ce, die, p) > r.limitPerPlane) return true;
  return false;
}

void ShowScan(const BlockInfoRecord& r, BlockInfoViewTexts& v) {
  for (int c = 0; c < kShownCes; ++c) {
    uint64_t first[kPlanes] = {}, second[kPlanes] = {};
    bool over = false;
    for (int d = 0; d < kDies; ++d) {
      for (int p = 0; p < kPlanes; ++p) {
        first[p] += First(r, c, d, p);
        second[p] += Second(r, c, d, p);
      }
      over = over || OverLimit(r, c, d);
    }
    uint64_t all = 0;
    for (int p = 0; p < kPlanes; ++p) {
      all += first[p] + second[p];
      v.rows[c][1 + p] = Pair(first[p], second[p]);
    }
    // Texts are assigned, not summed, so of several matching records the last one in the file sets
    // the rows.
    v.rows[c][0] = std::to_string(all);
    if (over) v.overLimit += "CE_" + std::to_string(c) + ", ";
  }
}

void ShowRdt(const BlockInfoRecord& r, BlockInfoViewTexts& v) {
  for (int c = 0; c < kShownCes; ++c) {
    // One die per CE is shown: die 0 for CE 0-7, die 1 for CE 8-15.
    const int d = c / 8;
    uint64_t all = 0;
    for (int p = 0; p < kPlanes; ++p) {
      all += First(r, c, d, p) + Second(r, c, d, p);
      v.rows[c][1 + p] = Pair(First(r, c, d, p), Second(r, c, d, p));
    }
    v.rows[c][0] = std::to_string(all);
  }
  // Both dies of every CE take part in the check, shown or not.
  for (int d = 0; d < 2; ++d)
    for (int c = 0; c < kShownCes; ++c)
      if (OverLimit(r, c, d)) v.overLimit += "CE_" + std::to_string(c) + ", ";
}

}  // namespace

BlockInfoViewChoice ChooseBlockInfoView(std::string_view caption) {
  // strcasecmp needs a terminating zero, which a string_view does not promise, hence the copy.
  const std::string c(caption);
  if (::strcasecmp(c.c_str(), "RDT") == 0) return {BlockInfoViewKind::Rdt, "RDT", "Scan 1"};
  if (::strcasecmp(c.c_str(), "Scan 1") == 0) return {BlockInfoViewKind::Scan1, "Scan 1 (Early Bad)", "Scan 2"};
  // Any caption not matched above lands here, not just "Scan 2".
  return {BlockInfoViewKind::Scan2, "Scan 2 (All Bad)", "RDT"};
}

BlockInfoViewTexts BuildBlockInfoView(std::string_view bytes, BlockInfoViewKind kind) {
  BlockInfoViewTexts v;
  for (auto& row : v.rows) row.fill("0");
  const size_t size = blockinfo::kRecordSize;
  // An incomplete record at the end fails this test and is left out: two and a half records give
  // two.
  for (size_t off = 0; off + size <= bytes.size(); off += size) {
    std::span<const uint8_t, blockinfo::kRecordSize> raw(reinterpret_cast<const uint8_t*>(bytes.data() + off), size);
    const BlockInfoRecord r = BlockInfoRecord::FromBytes(raw);
    if (!TagMatches(r, kind)) continue;
    if (kind == BlockInfoViewKind::Rdt) ShowRdt(r, v);
    else ShowScan(r, v);
  }
  if (!v.overLimit.empty()) v.overLimit += " bad block too much!!";
  return v;
}

BlockInfoViewTexts ReadBlockInfoView(const std::string& hostPath, BlockInfoViewKind kind) {
  const auto bytes = plat::ReadTextFile(hostPath);
  return BuildBlockInfoView(bytes ? std::string_view(*bytes) : std::string_view(), kind);
}

}  // namespace mainpage
