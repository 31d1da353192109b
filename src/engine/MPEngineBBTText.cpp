// The BBT.txt text file: writing the table in m_BbtBuffer and the two records as
// text, and reading a (possibly hand-edited) file back into a table and records.
//
// The file is written whole to a temporary file that then replaces the old one, so
// a failed save never loses the saved copy. Reading takes lines of any length;
// whatever does not fit the drive's header (a CE slot without a CE, a die outside
// the row, a token that is no block address) is left out and reported.
#include <algorithm>
#include <cerrno>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "engine/BbtWalk.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/formats/BbtTextFormat.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

namespace {

constexpr size_t kTokenSample = 3;  // rejected tokens named in a report line

// Both failures set code A_x08 and write their own report, so callers just return false. The text
// argument is assigned only after a successful read and keeps its old content otherwise.
bool FindFile(CMPEngine& engine, const std::string& fileName, std::string& text) {
  if (!plat::FileExists(fileName)) {
    engine.SetError("A_x08", FormatText("BBT file %s is not found", plat::ShownPath(fileName).c_str()));
    engine.WriteReport(engine.Result().message, true);
    return false;
  }
  std::optional<std::string> content = plat::ReadTextFile(fileName);
  if (!content) {
    engine.SetError("A_x08", FormatText("BBT file %s cannot be read", plat::ShownPath(fileName).c_str()));
    engine.WriteReport(engine.Result().message, true);
    return false;
  }
  text = std::move(*content);
  return true;
}

// Gives at most kTokenSample tokens, quoted and separated by commas; five rejected tokens show the
// first three, and an empty list gives an empty string. The caller prints the full count beside
// it.
std::string Sample(const std::vector<std::string>& tokens) {
  std::string out;
  for (size_t i = 0; i < tokens.size() && i < kTokenSample; ++i) {
    if (i) out += ", ";
    out += "\"" + tokens[i] + "\"";
  }
  return out;
}

// The RAW bytes of the section `header`; false when the file has no such entry.
bool FindRawRecord(const std::string& text, const char* header, uint8_t* record64, size_t& rejected) {
  bool inSection = false;
  bool collecting = false;
  std::string collected;
  for (const std::string& line : bbt::SplitLines(text)) {
    const std::string t = TrimText(line);
    if (!inSection) {
      // A prefix match, so text after the header on the same line does not hide the section.
      inSection = t.rfind(header, 0) == 0;
      continue;
    }
    // A bracket ends the section only while no record is being collected. The same line may itself
    // open the wanted section again, so it is tested at once and not just skipped.
    if (!collecting && !t.empty() && t[0] == '[') {
      inSection = t.rfind(header, 0) == 0;  // another section: this one had no record
      continue;
    }
    if (!collecting && t.find("RAW = ") != std::string::npos) collecting = true;
    if (!collecting) continue;
    // Wrapped lines are joined with a space, which keeps the last token of one line apart from the
    // first of the next.
    collected += t;
    collected += ' ';
    // The semicolon closes the record, possibly on the very line that holds "RAW = ". If the text
    // ends before one is found, nothing is parsed and the function returns false with record64 and
    // rejected untouched.
    if (t.find(';') != std::string::npos) {
      bbt::ParseRawEntry(collected, record64, rejected);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string CMPEngine::WrapTextLine(const std::string& text, int width, int indent) {
  // Negative values become 0 before the cast; a negative int turned into size_t would be a huge
  // width or indent.
  return bbt::WrapText(text, static_cast<size_t>(std::max(width, 0)), static_cast<size_t>(std::max(indent, 0)));
}

// Builds the complete text in memory, one pass over slots and dies per section, then appends the
// RDT record and the header as RAW entries. LoadBBTTextFile, LoadRDTInfoFromFile and
// LoadBBTParameterFromFile look for the same header strings, so a change of format here has to be
// matched there.
bool CMPEngine::SaveBBTTextFile(const std::string& fileName, int slotCount, const uint8_t* header64,
                                const uint8_t* rdtRecord64) {
  const bbt::DriveGeometry g = BbtGeometry();
  const bbt::BbtLayout layout(header64, g.ceAddressMode);
  // Slots from 32 up have no CE code in the header.
  const int slots = std::clamp(slotCount, 0, bbt::kHeaderSlots);
  std::string out;
  bbt::WalkNotes notes;

  // The block addresses of one die of the table whose marks a section takes, as
  // ListBadBlocksByMask lists them: at most kBbtListEntries.
  struct DieList {
    std::vector<uint16_t> addresses;
    bool full = false;
  };
  for (const bbt::TextSection& section : bbt::kTextSections) {
    out += section.header;
    out += "\r\n";
    // A new memo for each section, because the collected list depends on the category and cause of
    // that section; addresses gathered for one section must not be given out for the next.
    bbt::DieWalkMemo<DieList> memo(layout, m_BbtBuffer.size());
    for (int s = 0; s < slots; ++s) {
      // A map of 0 puts no limit on the slots. Otherwise only slots 0 to 15 with their bit set get
      // entries: a map of 0x5 leaves slots 0 and 2.
      if (g.ceMap != 0 && (s >= 16 || ((g.ceMap >> s) & 1) == 0)) continue;
      for (int j = 0; j < g.diesPerFlash; ++j) {
        if (g.dynamicCe && ((g.ceBitmap >> s) & 1) == 0) continue;
        std::vector<uint16_t> addresses;
        const DieList* die = nullptr;
        // A slot without a CE is not walked but still gets its entry, with an empty list. The
        // reader accepts such an empty entry without a note.
        if (layout.SlotHasCe(s)) {
          die = memo.Get(s, j, notes, [&](DieList& r, const bbt::DieTarget& t, uint64_t row, uint32_t p, uint64_t at) {
            const uint8_t mark = m_BbtBuffer[at];
            // A mark needs a bit of the category and, where the section names a cause, also a bit
            // of that cause. With category 0x10 and cause 0x03, mark 0x12 is taken and 0x10 is
            // not; with cause 0 both are.
            if ((mark & section.category) == 0 || (section.cause != 0 && (mark & section.cause) == 0)) return;
            // The flag is raised only when one more matching block turns up, so a die with exactly
            // kBbtListEntries matches is not reported as full.
            if (r.addresses.size() >= kBbtListEntries) {
              r.full = true;
              return;
            }
            r.addresses.push_back(layout.BlockAddress(t, row, p));
          });
        }
        if (die) {
          // Address 0xFFFF is not written to the file.
          for (uint16_t a : die->addresses)
            if (a != 0xFFFF) addresses.push_back(a);
          if (die->full) {
            notes.Add(FormatText("BBT list of CE slot %d die %d is full at %zu blocks; further blocks left out", s, j,
                                 kBbtListEntries));
          }
        }
        out += bbt::WrapText(bbt::FormatEntry(s, j, addresses), bbt::kEntryWidth, bbt::kEntryIndent);
      }
    }
  }
  notes.Flush(*this);
  out += bbt::kRdtInfoHeader;
  out += "\r\n";
  out += bbt::WrapText(bbt::FormatRawEntry(rdtRecord64), bbt::kRawWidth, bbt::kRawIndent);
  out += bbt::kParameterHeader;
  out += "\r\n";
  out += bbt::WrapText(bbt::FormatRawEntry(header64), bbt::kRawWidth, bbt::kRawIndent);
  out += bbt::kDoneLine;
  out += "\r\n";

  // Cleared first so that the number in the message cannot be left over from an earlier call.
  errno = 0;
  if (!plat::WriteFileAtomic(fileName, out)) {
    // Copied at once, before the formatting and reporting calls can change errno.
    const int error = errno;
    SetError("A_x08", FormatText("Open save file Failed.%d", error));
    plat::MessageBox(m_Result.message);
    return false;
  }
  return true;
}

// Lines go through a small state machine: section is the index in kTextSections or -1 outside a
// known one, and inEntry tells that an entry waits for its semicolon. The return value is false
// only when the file cannot be found or read; a file with no usable entry leaves the table
// unchanged and returns true.
bool CMPEngine::LoadBBTTextFile(const std::string& fileName, std::span<uint8_t> table, const uint8_t* header64) {
  std::string text;
  if (!FindFile(*this, fileName, text)) return false;

  // The entries are gathered first and the table is walked once per die of it and
  // section afterwards, so a file of many entries costs one walk of each die.
  std::vector<BbtTextEntry> entries;
  int section = -1;
  bool inEntry = false;
  std::string collected;
  bbt::WalkNotes notes;
  // Called wherever an entry can be cut short: at a new section, at the next CE_ and at the end of
  // the file. Without an open entry it does nothing.
  auto dropUnclosed = [&]() {
    if (inEntry) notes.Add(FormatText("BBT file: entry \"%.40s\" is not closed with ';', dropped", collected.c_str()));
    inEntry = false;
  };
  for (const std::string& line : bbt::SplitLines(text)) {
    const std::string t = TrimText(line);
    if (!t.empty() && t[0] == '[') {
      dropUnclosed();
      // Back to no section before the header is looked up, so entries under an unknown bracketed
      // line are not added to the section before it.
      section = -1;
    }
    if (section < 0) {
      for (int k = 0; k < bbt::kTextSectionCount; ++k) {
        if (t.rfind(bbt::kTextSections[k].header, 0) == 0) {
          section = k;
          break;
        }
      }
      continue;
    }
    // CE_ starts an entry anywhere in the line. One still open at that point has lost its
    // semicolon and is dropped, so its addresses do not run into the new one.
    if (t.find("CE_") != std::string::npos) {
      dropUnclosed();
      inEntry = true;
      collected.clear();
    }
    // Text between entries, and the rest of one that was dropped, is ignored until the next CE_.
    if (!inEntry) continue;
    collected += t;
    collected += ' ';
    // An entry may span many lines; it is parsed only once the line with the semicolon has been
    // added.
    if (t.find(';') == std::string::npos) continue;
    inEntry = false;
    int slot = 0;
    int die = 0;
    if (!bbt::ParseEntryHead(collected, slot, die)) {
      notes.Add(FormatText("BBT file: entry \"%.40s\" has no CE_/Die_ numbers, skipped", collected.c_str()));
      continue;
    }
    const bbt::TextSection& s = bbt::kTextSections[section];
    entries.push_back({collected, slot, die, s.category, s.cause});
  }
  // The file may end inside an entry.
  dropUnclosed();
  MarkBlocksFromTextEntries(table, entries, header64, notes);
  notes.Flush(*this);
  return true;
}

// The one-entry form of MarkBlocksFromTextEntries, with its own notes. For many entries the list
// form is cheaper, since this one walks the die again on each call.
void CMPEngine::MarkBlocksFromTextLine(std::span<uint8_t> table, const std::string& entry, int ceSlot, int die,
                                       const uint8_t* header64, uint8_t category, uint8_t cause) {
  bbt::WalkNotes notes;
  MarkBlocksFromTextEntries(table, {{entry, ceSlot, die, category, cause}}, header64, notes);
  notes.Flush(*this);
}

// Works in three passes: parse the entries and group their addresses by die and mark bits, walk
// each group once and set the bits, then count for each entry the addresses the walk did not meet.
// Marks are only added; bits already in the table stay.
void CMPEngine::MarkBlocksFromTextEntries(std::span<uint8_t> table, const std::vector<BbtTextEntry>& entries,
                                          const uint8_t* header64, bbt::WalkNotes& notes) {
  const bbt::BbtLayout layout(header64, BbtGeometry().ceAddressMode);
  // One die of the table and the bits to set: the addresses its entries list (sorted,
  // once each), and which of them the walk met.
  struct DieMarks {
    bbt::DieTarget target;
    uint8_t bits = 0;
    std::vector<uint16_t> wanted;
    std::vector<bool> found;
    // Index of an address in `wanted`, or wanted.size().
    size_t Find(uint16_t a) const {
      // Needs wanted to be sorted. With wanted {5, 9, 12}, address 9 gives 1, while 10 lands on
      // 12, differs and gives 3, the size, which means not found.
      auto it = std::lower_bound(wanted.begin(), wanted.end(), a);
      return (it != wanted.end() && *it == a) ? static_cast<size_t>(it - wanted.begin()) : wanted.size();
    }
  };
  // The bits are part of the key, so entries of one die from different sections stay apart and
  // each set only their own marks. The container must keep its elements in place: Listed holds
  // pointers to the values while more are inserted, which std::map allows and a vector would not.
  std::map<std::tuple<uint32_t, uint32_t, uint8_t>, DieMarks> dies;
  struct Listed {
    const BbtTextEntry* entry;
    std::vector<uint16_t> addresses;
    DieMarks* die;
  };
  std::vector<Listed> listed;
  for (const BbtTextEntry& e : entries) {
    std::vector<uint16_t> addresses;
    std::vector<std::string> rejected;
    if (!bbt::ParseEntryAddresses(e.text, addresses, rejected)) continue;
    if (!rejected.empty()) {
      // Bad tokens do not spoil the entry; its remaining addresses are still used.
      notes.Add(FormatText("BBT file: CE_%02d/Die_%02d: %zu tokens are no block address (%s), skipped", e.slot, e.die,
                           rejected.size(), Sample(rejected).c_str()));
    }
    if (!layout.SlotHasCe(e.slot)) {
      // Noted only if the entry lists addresses, because SaveBBTTextFile itself writes empty
      // entries for slots without a CE.
      if (!addresses.empty())
        notes.Add(FormatText("BBT file: CE_%02d has no CE in the BBT parameter, skipped", e.slot));
      continue;
    }
    if (addresses.empty()) continue;
    bbt::DieTarget t;
    std::string why;
    if (!layout.Resolve(e.slot, e.die, t, why)) {
      notes.Add(why);
      continue;
    }
    const uint8_t bits = static_cast<uint8_t>(e.category | e.cause);
    DieMarks& marks = dies[{t.die, t.unit, bits}];
    marks.target = t;
    marks.bits = bits;
    std::sort(addresses.begin(), addresses.end());
    // An address repeated within one entry is kept once, so it also counts once if it turns out to
    // be missing.
    addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
    // Copied before the vector is moved into listed below. Both are needed: wanted drives the
    // walk, and the list of the entry serves the report.
    marks.wanted.insert(marks.wanted.end(), addresses.begin(), addresses.end());
    listed.push_back({&e, std::move(addresses), &marks});
  }
  for (auto& entry : dies) {
    DieMarks& marks = entry.second;
    std::sort(marks.wanted.begin(), marks.wanted.end());
    // Several entries can feed one group, so the merged list is sorted and cleared of duplicates
    // again. The found flags are sized after that, as they share their index with wanted.
    marks.wanted.erase(std::unique(marks.wanted.begin(), marks.wanted.end()), marks.wanted.end());
    marks.found.assign(marks.wanted.size(), false);
    bbt::WalkTarget(layout, table.size(), marks.target, notes,
                    [&](const bbt::DieTarget& t, uint64_t row, uint32_t p, uint64_t at) {
                      const size_t i = marks.Find(layout.BlockAddress(t, row, p));
                      if (i == marks.wanted.size()) return;
                      marks.found[i] = true;
                      // An OR, so marks from other sections and those present before the load
                      // survive.
                      table[at] = static_cast<uint8_t>(table[at] | marks.bits);
                    });
  }
  for (const Listed& l : listed) {
    size_t missing = 0;
    for (uint16_t a : l.addresses) {
      // The inner Find always hits, because every listed address was merged into wanted. With
      // wanted {5, 9, 12} and only 9 unmet, an entry listing 9 and 12 reports 1 missing address.
      if (!l.die->found[l.die->Find(a)]) ++missing;
    }
    if (missing != 0) {
      notes.Add(FormatText("BBT file: CE_%02d/Die_%02d: %zu addresses are no block of this CE and die, skipped",
                           l.entry->slot, l.entry->die, missing));
    }
  }
}

// Returns false only if the file cannot be found or read. Without a complete RAW entry in the
// section the result is still true and record64 keeps its content, so a caller should fill in its
// default first.
bool CMPEngine::LoadRDTInfoFromFile(const std::string& fileName, uint8_t* record64) {
  std::string text;
  if (!FindFile(*this, fileName, text)) return false;
  uint8_t record[bbt::kRecordSize];
  size_t rejected = 0;
  if (FindRawRecord(text, bbt::kRdtInfoHeader, record, rejected)) {
    std::copy(record, record + bbt::kRecordSize, record64);
    if (rejected)
      WriteReport(FormatText("BBT file: %zu RDT Info bytes are not hexadecimal, read as 0", rejected), true);
  }
  return true;
}

// Same contract as LoadRDTInfoFromFile, for the parameter section: header64 is replaced only when
// a closed RAW entry was found, and true does not prove that one was.
bool CMPEngine::LoadBBTParameterFromFile(const std::string& fileName, uint8_t* header64) {
  std::string text;
  if (!FindFile(*this, fileName, text)) return false;
  uint8_t record[bbt::kRecordSize];
  size_t rejected = 0;
  if (FindRawRecord(text, bbt::kParameterHeader, record, rejected)) {
    std::copy(record, record + bbt::kRecordSize, header64);
    if (rejected) {
      WriteReport(FormatText("BBT file: %zu BBT Parameter bytes are not hexadecimal, read as 0", rejected), true);
    }
  }
  return true;
}
