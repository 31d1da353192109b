// The BBT.txt text file: writing the table in m_BbtBuffer and the two records as
// text, and reading a (possibly hand-edited) file back into a table and records.
//
// The file is written whole to a temporary file that then replaces the old one, so
// a failed save never loses the saved copy. Reading takes lines of any length;
// whatever does not fit the drive's header (a CE slot without a CE, a die outside
// the row, a token that is no block address) is left out and reported.
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "engine/BbtTextFormat.h"
#include "engine/BbtWalk.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"

namespace {

constexpr size_t kTokenSample = 3;   // rejected tokens named in a report line

bool FindFile(CMPEngine& engine, const std::string& fileName, std::string& text) {
  if (!plat::FileExists(fileName)) {
    engine.SetError("A_x08", FormatText("BBT file %s is not found", fileName.c_str()));
    engine.WriteReport(engine.m_ErrorMessage, true);
    return false;
  }
  std::optional<std::string> content = plat::ReadTextFile(fileName);
  if (!content) {
    engine.SetError("A_x08", FormatText("BBT file %s cannot be read", fileName.c_str()));
    engine.WriteReport(engine.m_ErrorMessage, true);
    return false;
  }
  text = std::move(*content);
  return true;
}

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
      inSection = t.rfind(header, 0) == 0;
      continue;
    }
    if (!collecting && !t.empty() && t[0] == '[') {
      inSection = t.rfind(header, 0) == 0;  // another section: this one had no record
      continue;
    }
    if (!collecting && t.find("RAW = ") != std::string::npos) collecting = true;
    if (!collecting) continue;
    collected += t;
    collected += ' ';
    if (t.find(';') != std::string::npos) {
      bbt::ParseRawEntry(collected, record64, rejected);
      return true;
    }
  }
  return false;
}

}  // namespace

std::string CMPEngine::WrapTextLine(const std::string& text, int width, int indent) {
  return bbt::WrapText(text, static_cast<size_t>(std::max(width, 0)), static_cast<size_t>(std::max(indent, 0)));
}

bool CMPEngine::SaveBBTTextFile(const std::string& fileName, int slotCount, const uint8_t* header64,
                                const uint8_t* rdtRecord64) {
  const bbt::DriveGeometry g = BbtGeometry();
  const bbt::BbtLayout layout(header64, g.ceAddressMode);
  // Slots from 32 up have no CE code in the header.
  const int slots = std::clamp(slotCount, 0, bbt::kHeaderSlots);
  std::vector<uint16_t> list(kBbtListEntries);
  std::string out;

  for (const bbt::TextSection& section : bbt::kTextSections) {
    out += section.header;
    out += "\r\n";
    for (int s = 0; s < slots; ++s) {
      if (g.ceMap != 0 && (s >= 16 || ((g.ceMap >> s) & 1) == 0)) continue;
      for (int j = 0; j < g.diesPerFlash; ++j) {
        if (g.dynamicCe && ((g.ceBitmap >> s) & 1) == 0) continue;
        std::vector<uint16_t> addresses;
        if (layout.SlotHasCe(s)) {
          int count = 0;
          ListBadBlocksByMask(list, &count, s, j, header64, section.category, section.cause);
          for (int i = 0; i < count; ++i) {
            if (list[static_cast<size_t>(i)] != 0xFFFF) addresses.push_back(list[static_cast<size_t>(i)]);
          }
        }
        out += bbt::WrapText(bbt::FormatEntry(s, j, addresses), bbt::kEntryWidth, bbt::kEntryIndent);
      }
    }
  }
  out += bbt::kRdtInfoHeader;
  out += "\r\n";
  out += bbt::WrapText(bbt::FormatRawEntry(rdtRecord64), bbt::kRawWidth, bbt::kRawIndent);
  out += bbt::kParameterHeader;
  out += "\r\n";
  out += bbt::WrapText(bbt::FormatRawEntry(header64), bbt::kRawWidth, bbt::kRawIndent);
  out += bbt::kDoneLine;
  out += "\r\n";

  errno = 0;
  if (!plat::WriteFileAtomic(fileName, out)) {
    const int error = errno;
    SetError("A_x08", FormatText("Open save file Failed.%d", error));
    plat::MessageBox(m_ErrorMessage);
    return false;
  }
  return true;
}

bool CMPEngine::LoadBBTTextFile(const std::string& fileName, std::span<uint8_t> table, const uint8_t* header64) {
  std::string text;
  if (!FindFile(*this, fileName, text)) return false;

  int section = -1;
  bool inEntry = false;
  std::string collected;
  bbt::WalkNotes notes;
  for (const std::string& line : bbt::SplitLines(text)) {
    if (!line.empty() && line[0] == '[') {
      section = -1;
      inEntry = false;
    }
    const std::string t = TrimText(line);
    if (section < 0) {
      for (int k = 0; k < bbt::kTextSectionCount; ++k) {
        if (t.rfind(bbt::kTextSections[k].header, 0) == 0) {
          section = k;
          break;
        }
      }
      continue;
    }
    if (t.find("CE_") != std::string::npos) {
      inEntry = true;
      collected.clear();
    }
    if (!inEntry) continue;
    collected += t;
    collected += ' ';
    if (t.find(';') == std::string::npos) continue;
    inEntry = false;
    int slot = 0;
    int die = 0;
    if (!bbt::ParseEntryHead(collected, slot, die)) {
      notes.Add(FormatText("BBT file: entry \"%.40s\" has no CE_/Die_ numbers, skipped", collected.c_str()));
      continue;
    }
    const bbt::TextSection& s = bbt::kTextSections[section];
    MarkBlocksFromTextLine(table, collected, slot, die, header64, s.category, s.cause);
  }
  notes.Flush(*this);
  return true;
}

void CMPEngine::MarkBlocksFromTextLine(std::span<uint8_t> table, const std::string& entry, int ceSlot, int die,
                                       const uint8_t* header64, uint8_t category, uint8_t cause) {
  std::vector<uint16_t> addresses;
  std::vector<std::string> rejected;
  if (!bbt::ParseEntryAddresses(entry, addresses, rejected)) return;
  bbt::WalkNotes notes;
  if (!rejected.empty()) {
    notes.Add(FormatText("BBT file: CE_%02d/Die_%02d: %zu tokens are no block address (%s), skipped", ceSlot, die,
                         rejected.size(), Sample(rejected).c_str()));
  }
  const bbt::BbtLayout layout(header64, BbtGeometry().ceAddressMode);
  if (!layout.SlotHasCe(ceSlot)) {
    if (!addresses.empty()) notes.Add(FormatText("BBT file: CE_%02d has no CE in the BBT parameter, skipped", ceSlot));
    notes.Flush(*this);
    return;
  }
  if (addresses.empty()) {
    notes.Flush(*this);
    return;
  }
  std::vector<uint8_t> wanted(0x10000, 0);   // 1 listed, 2 listed and found
  for (uint16_t a : addresses) wanted[a] = 1;
  const uint8_t bits = static_cast<uint8_t>(category | cause);
  bbt::WalkDie(layout, table.size(), ceSlot, die, notes,
               [&](const bbt::DieTarget& t, uint64_t row, uint32_t p, uint64_t at) {
                 uint16_t a = layout.BlockAddress(t, row, p);
                 if (wanted[a] == 0) return;
                 wanted[a] = 2;
                 table[at] = static_cast<uint8_t>(table[at] | bits);
               });
  const size_t missing = static_cast<size_t>(std::count(wanted.begin(), wanted.end(), uint8_t{1}));
  if (missing != 0) {
    notes.Add(FormatText("BBT file: CE_%02d/Die_%02d: %zu addresses are no block of this CE and die, skipped",
                         ceSlot, die, missing));
  }
  notes.Flush(*this);
}

bool CMPEngine::LoadRDTInfoFromFile(const std::string& fileName, uint8_t* record64) {
  std::string text;
  if (!FindFile(*this, fileName, text)) return false;
  uint8_t record[bbt::kRecordSize];
  size_t rejected = 0;
  if (FindRawRecord(text, bbt::kRdtInfoHeader, record, rejected)) {
    std::copy(record, record + bbt::kRecordSize, record64);
    if (rejected) WriteReport(FormatText("BBT file: %zu RDT Info bytes are not hexadecimal, read as 0", rejected), true);
  }
  return true;
}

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
