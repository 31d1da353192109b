/*
 * Turns the text lines of a device report into the rows and fields of a ResultView.
 * ReadResultReport looks for a marker line to pick the form; the burn-in parser or ScanReader then
 * goes through the lines in file order, keeping each one raw and matching it by the fixed texts it
 * contains. Order matters in two ways: ResetChannels must create the channel rows before cells are
 * written, since writes to missing rows are ignored, and the scan form's reader relies on state
 * left by earlier lines. The RDT page shares the burn-in parser through a flag that leaves out
 * renaming, loop, ECC and sums.
 */
#include "ui/results/ResultReport.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/Paths.h"

namespace results {

// N separators give N + 1 fields and empty ones are kept, so positions stay fixed: "1,,3" splits
// into "1", "" and "3".
std::vector<std::string> SplitFields(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t from = 0;
  for (;;) {
    const size_t at = s.find(sep, from);
    out.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return out;
    from = at + 1;
  }
}

namespace {

constexpr size_t kLinePiece = 254;

bool Has(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }

// The search resumes where the text was cut, so one pass is enough. `text` must not be empty: an
// empty one would be found at the same place without end.
void Remove(std::string& s, const char* text) {
  const std::string t(text);
  for (size_t at = s.find(t); at != std::string::npos; at = s.find(t, at)) s.erase(at, t.size());
}
void RemoveAll(std::string& s, std::initializer_list<const char*> texts) {
  for (const char* t : texts) Remove(s, t);
}
std::string NoBlanks(std::string s) {
  Remove(s, " ");
  return s;
}
std::string TrimLeft(const std::string& s) {
  const size_t at = s.find_first_not_of(" \t");
  return at == std::string::npos ? "" : s.substr(at);
}
// Text after the first "=", or "" without one.
std::string AfterEquals(const std::string& s) {
  const size_t at = s.find('=');
  return at == std::string::npos ? "" : s.substr(at + 1);
}
// Skips blanks after the "=" and stops at the next one: "Loop = 3 times" gives "3". A line without
// "=" gives "".
std::string FirstWordAfterEquals(const std::string& s) {
  const std::string rest = TrimLeft(AfterEquals(s));
  return rest.substr(0, rest.find_first_of(" \t"));
}
// Unlike FirstWordAfterEquals, this does not skip leading blanks: "=V1 x" gives "V1", but "= V1"
// gives "".
std::string UpToBlankAfterEquals(const std::string& s) {
  const std::string rest = AfterEquals(s);
  return rest.substr(0, rest.find(' '));
}
// Text that does not start with a number gives 0, so an empty CE or count reads as 0 instead of
// failing.
int Number(const std::string& s) { return std::atoi(s.c_str()); }
std::string Count(int n) { return std::to_string(n); }
const char* kPlaneTexts[] = {"Plane0=", "Plane1=", "Plane2=", "Plane3="};
void RemovePlanes(std::string& s) {
  for (const char* t : kPlaneTexts) Remove(s, t);
}
bool IsChannel(const std::string& ch) { return ch == "0" || ch == "1"; }

// Per-channel, per-CE tallies; numbers read from the text outside 0-1 and 0-15 are ignored.
struct Tally {
  std::array<std::array<int, 16>, 2> n{};
  // Null for a pair outside the table, so callers test the pointer instead of checking the ranges
  // themselves.
  int* At(int ch, int ce) { return ch >= 0 && ch < 2 && ce >= 0 && ce < 16 ? &n[ch][ce] : nullptr; }
};

bool IsFailLine(const std::string& s) {
  for (const char* t : {"Factory bad block", "Erase fail", "Program fail", "Read uncorrectable fail",
                        "Read correctable bit over threshold", "Read data compare fail", "Trigger command time out"})
    if (Has(s, t)) return true;
  return false;
}

// The burn-in form, shared by the page parser and the RDT page's variant.
void ParseBurnIn(const std::string& path, ResultView& view, bool pageVariant) {
  // The counters live for one call, so the fields always hold totals of this report alone.
  int obSum = 0, erase = 0, program = 0, read = 0;
  for (const std::string& line : ReadReportLines(path)) {
    view.raw.push_back(line);
    if (Has(line, "[Early Bad]") || Has(line, "[Later Bad]") || Has(line, "[A2Later Bad]")) {
      // "[Early Bad] CH:0, CE:1, Plane0=3, Plane1=2" becomes the name "EarlyBad" and the rest
      // "0,1,3,2". The name goes to column 0, then channel, CE and up to four plane counts to
      // columns 1-6.
      std::string s = line;
      RemoveAll(s, {" ", "["});
      const size_t close = s.find(']');
      std::string name = s.substr(0, close);
      std::string rest = close == std::string::npos ? "" : s.substr(close + 1);
      if (!pageVariant)
        name = name == "EarlyBad" ? "OB" : name == "LaterBad" ? "TLC Bad" : name == "A2LaterBad" ? "SLC Bad" : name;
      RemoveAll(rest, {"CH:", "CE:"});
      RemovePlanes(rest);
      const size_t row = view.kinds.Add(name);
      const std::vector<std::string> f = SplitFields(rest, ',');
      for (size_t i = 0; i < f.size() && i < 6; ++i) view.kinds.Set(row, i + 1, f[i]);
      // Rows are picked by position in the list, not by name: the first and the fourth add to the
      // sum. Starting at index 2 keeps channel and CE out, so "0,1,3,2" adds 5.
      if (!pageVariant && (row == 0 || row == 3)) {
        for (size_t i = 2; i < f.size() && i < 6; ++i) obSum += Number(f[i]);
        view.fields[Field::ObOlbCount] = Count(obSum);
      }
      continue;
    }
    if (Has(line, "[total]") && Has(line, "CE_") && Has(line, "CH_")) {
      // "[total] CE_1,CH_0: AllBad=5,ManufactureBad=3,RDTBad=2" shrinks to "1,0:5,3,2". CE stands
      // before the comma and channel between comma and colon, and the three values go to rows 0, 1
      // and 2 of the channel list in that order.
      std::string s = NoBlanks(line);
      RemoveAll(s, {"[total]", "CE_", "CH_", "AllBad=", "ManufactureBad=", "RDTBad="});
      const size_t comma = s.find(','), colon = s.find(':');
      // The comma must come before the colon, or the substring lengths taken below would wrap
      // around.
      if (comma == std::string::npos || colon == std::string::npos || colon < comma) continue;
      const std::vector<std::string> v = SplitFields(s.substr(colon + 1), ',');
      for (size_t r = 0; r < 3 && r < v.size(); ++r)
        view.SetChannelCell(s.substr(comma + 1, colon - comma - 1), Number(s.substr(0, comma)), r, v[r]);
      continue;
    }
    const std::string s = TrimLeft(line);
    if (Has(s, "RDT Total testing time")) {
      const std::string rest = AfterEquals(s);
      // Cut at the first dot, so "12.5" is kept as "12".
      view.fields[Field::RdtTotalTime] = rest.substr(0, rest.find('.'));
    } else if (Has(s, "RDT_Temperature")) {
      view.fields[Field::RdtTemperature] = AfterEquals(s);
    } else if (Has(s, "RDT_FWVersion")) {
      view.fields[Field::RdtVersion] = UpToBlankAfterEquals(s);
    } else if (Has(s, "RDT Info_TLC/SLC ECC")) {
      if (!pageVariant) view.fields[Field::Ecc] = FirstWordAfterEquals(s);
    } else if (Has(s, "RDT Info_RDT Loop")) {
      if (!pageVariant) view.fields[Field::RdtLoop] = FirstWordAfterEquals(s);
    } else if (IsFailLine(s)) {
      // fail type, CE, channel, plane, block, page, total loop, run loop, run cycle,
      // step, stage, over-threshold bits, time stamp
      std::vector<std::string> f = SplitFields(s, ',');
      // Padding to 13 fields keeps index 12 valid on a short line; its missing fields come out as
      // empty texts.
      f.resize(13);
      const bool factory = Has(s, "Factory bad block");
      ResultList& list = factory ? view.early : view.later;
      const size_t row = list.Add(f[2]);
      // The channel, f[2], has already gone to column 0. Columns 1-9 take CE, plane, block, page,
      // the two loops, the cycle, the time stamp and last the fail type; step, stage and
      // over-threshold bits are left out.
      const size_t from[] = {1, 3, 4, 5, 6, 7, 8, 12, 0};
      for (size_t c = 0; c < 9; ++c) list.Set(row, c + 1, f[from[c]]);
      if (factory) continue;
      // Whatever is neither an erase nor a program fail counts as a read fail, including data
      // compare fails and command time outs.
      if (Has(s, "Erase fail")) ++erase;
      else if (Has(s, "Program fail")) ++program;
      else ++read;
      view.fields[Field::EraseFail] = Count(erase);
      view.fields[Field::ProgramFail] = Count(program);
      view.fields[Field::ReadFail] = Count(read);
      if (!pageVariant) view.fields[Field::RdtBadCount] = Count(erase + program + read);
    }
  }
}

}  // namespace

// The row order is a contract with the parsers, which address these rows by number: 0 is all bad,
// 1 early and 2 "RBB". Clearing first keeps a repeated call from adding three more rows.
void ResultView::ResetChannels(const char* earlyRowLabel) {
  const char* labels[] = {"All Bad", earlyRowLabel, "RBB"};
  for (ResultList& list : channel) {
    list.Clear();
    for (const char* label : labels) {
      const size_t row = list.Add(label);
      for (size_t c = 1; c <= 8; ++c) list.Set(row, c, "0");
    }
  }
}

// Column 0 holds the label, so channel "0" puts CE 3 in column 4, while channel "1" puts CE 8 in
// column 1 and CE 15 in column 8. CE 9 on channel "0" writes nothing.
void ResultView::SetChannelCell(const std::string& ch, int ce, size_t row, const std::string& text) {
  if (ch == "0" && ce >= 0 && ce <= 7) channel[0].Set(row, static_cast<size_t>(ce) + 1, text);
  if (ch == "1" && ce >= 8 && ce <= 15) channel[1].Set(row, static_cast<size_t>(ce) - 7, text);
}

std::vector<std::string> ReadReportLines(const std::string& path) {
  std::vector<std::string> lines;
  FILE* f = std::fopen(plat::ToHostPath(path).c_str(), "rb");
  if (f == nullptr) return lines;
  char buffer[kLinePiece + 1];
  // A 600-character line comes back as pieces of 254, 254 and 92, each matched on its own by the
  // parsers. The file is opened in binary mode, so the trim below also removes the carriage
  // return.
  while (std::fgets(buffer, sizeof buffer, f) != nullptr) {
    std::string line(buffer);
    const size_t end = line.find_last_not_of(" \t\r\n\v\f");
    // A line of nothing but white space becomes an empty entry; it is not dropped.
    line.erase(end == std::string::npos ? 0 : end + 1);
    lines.push_back(line);
  }
  std::fclose(f);
  return lines;
}

// Reading stops at the first marker, and a line holding both texts counts as burn-in. kBurnInForm
// is returned only with a marker found, so it implies `marked`.
ReportKind ChooseReportForm(const std::string& path, bool* marked) {
  if (marked != nullptr) *marked = false;
  for (const std::string& line : ReadReportLines(path)) {
    const bool burnIn = Has(line, "Temperature_Time Log");
    if (burnIn || Has(line, "Get Max Bad block number Percent")) {
      if (marked != nullptr) *marked = true;
      return burnIn ? kBurnInForm : kScanForm;
    }
  }
  return kScanForm;
}

void ParseRdtLogReport(const std::string& path, ResultView& view) {
  view.raw.clear();
  view.kinds.Clear();
  view.early.Clear();
  view.later.Clear();
  for (Field f : {Field::EraseFail, Field::ProgramFail, Field::ReadFail}) view.fields[f] = " 0";
  view.fields[Field::RdtTotalTime] = "";
  view.fields[Field::Ecc] = "";
  view.ResetChannels("OBB");
  ParseBurnIn(path, view, false);
}

// Loop and ECC fields are left as they are, because the page variant of the parser does not fill
// them either.
void PrepareRdtPageView(ResultView& view) {
  view.raw.clear();
  view.kinds.Clear();
  view.early.Clear();
  view.later.Clear();
  for (Field f : {Field::EraseFail, Field::ProgramFail, Field::ReadFail, Field::RdtTotalTime}) view.fields[f] = "";
  view.ResetChannels("OBB");
}

void ParseRdtPageReport(const std::string& path, ResultView& view) {
  // Only the raw lines are emptied. List rows are appended, so parsing twice into one view without
  // PrepareRdtPageView in between doubles them.
  view.raw.clear();
  ParseBurnIn(path, view, true);
}

namespace {

// The scan form's starting view: lists emptied, counts "0", fail counts " 0", modes
// "Enable", the channel lists' rows "All Bad", "OB + OLB", "RBB".
void PrepareScanView(ResultView& view) {
  view.raw.clear();
  view.kinds.Clear();
  view.currentLater.Clear();
  view.early.Clear();
  view.later.Clear();
  for (Field f : {Field::EarlyBadCount, Field::TotalLaterBadCount, Field::GoodBlockCount, Field::ObOlbCount,
                  Field::RdtBadCount, Field::LaterBadCount, Field::CeMap, Field::XlcEcc, Field::Ecc, Field::RdtLoop})
    view.fields[f] = "0";
  for (Field f : {Field::EraseFail, Field::ProgramFail, Field::ReadFail}) view.fields[f] = " 0";
  for (Field f : {Field::EraseMode, Field::ProgramMode, Field::ReadMode, Field::ReadRetry}) view.fields[f] = "Enable";
  view.fields[Field::MpVersion] = " ";
  // Must precede the first line read, as the cells written later need these rows to exist.
  view.ResetChannels("OB + OLB");
}

// "CE/die->channel,counts..." of a per-die line, blanks and labels removed.
struct DieFields {
  std::string ce, die;
  std::vector<std::string> rest;
  std::string First() const { return rest.empty() ? "" : rest[0]; }
};

DieFields ReadDieFields(const std::string& line) {
  // "CENo_0/Die_1->Channel:0,Plane0=3,Plane1=1" becomes "0/1->0,3,1": ce "0", die "1", rest "0",
  // "3", "1". On an all-bad line the count itself is the first entry of rest. Blanks go first
  // because the labels are spelled without them.
  std::string s = NoBlanks(line);
  RemoveAll(s, {"Die_", "CENo_", "Plane:", "EarlyBad:", "AllBadBlockCount=", "Channel:"});
  RemovePlanes(s);
  DieFields d;
  const size_t slash = s.find('/'), arrow = s.find("->");
  // A line without the slash and a following arrow gives empty fields, so users of `rest` must
  // check for that or go through First().
  if (slash == std::string::npos || arrow == std::string::npos || arrow < slash) return d;
  // Drops a prefix that ends in ">": in ">>0/1->0" the CE starts after the second ">".
  const size_t start = s.rfind('>', slash) == std::string::npos ? 0 : s.rfind('>', slash) + 1;
  d.ce = s.substr(start, slash - start);
  d.die = s.substr(slash + 1, arrow - slash - 1);
  d.rest = SplitFields(s.substr(arrow + 2), ',');
  return d;
}

// Channel, CE, die, plane, block, address, tag of a bad block line.
std::vector<std::string> ReadBlockFields(const std::string& line, const char* label) {
  // "Early Bad Block_Channel:0,CE:1,Die:0,Plane:2;123(0x7B)Erase Bad-RDT" gives "0", "1", "0",
  // "2", "123", "0x7B" and "EraseBad-RDT". `label` must be written without blanks, since they are
  // already gone when it is removed. There are seven entries whatever the line holds, so f[6] can
  // be read unchecked.
  std::string s = NoBlanks(line);
  RemoveAll(s, {"Channel:", "CE:", "Die:", "Plane:", label});
  std::vector<std::string> f(7);
  const std::vector<std::string> c = SplitFields(s.substr(0, s.find(';')), ',');
  for (size_t i = 0; i < 4 && i < c.size(); ++i) f[i] = c[i];
  const size_t semi = s.find(';');
  if (semi != std::string::npos) {
    const size_t open = s.find('(', semi), close = s.find(')', semi);
    f[4] = s.substr(semi + 1, open == std::string::npos ? std::string::npos : open - semi - 1);
    if (open != std::string::npos)
      f[5] = s.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    if (close != std::string::npos) f[6] = s.substr(close + 1);
  }
  return f;
}

// The exact text is tested before converting, because an empty or garbled channel would otherwise
// become 0 and be tallied there. The -1 makes Tally::At give null.
int ChannelNumber(const std::string& text) { return IsChannel(text) ? Number(text) : -1; }

// The scan form read a line at a time: the per-die counts, the block lines, the tag
// tally, then the count, burn-in and device values.
class ScanReader {
 public:
  explicit ScanReader(ResultView& view) : view_(view) {}

  void Read(const std::string& line) {
    view_.raw.push_back(line);
    const bool dieLine = Has(line, "/Die_"), allBadLine = Has(line, "All Bad Block Count"),
               laterLine = Has(line, "LaterBad:");
    // A die line that carries an all-bad or later-bad text is not an early count, so it adds no
    // row here.
    if (dieLine && !allBadLine && !laterLine) EarlyCounts(line);
    if (dieLine || allBadLine) AllBadCounts(line, allBadLine);
    if (laterLine) LaterCounts(line);
    const bool earlyBlock = Has(line, "Early Bad Block_"), laterBlock = Has(line, "Later Bad Block_");
    if ((earlyBlock || laterBlock) &&
        (Has(line, "Erase Bad-RDT") || Has(line, "Program Bad-RDT") || Has(line, "Read Bad-RDT")))
      RdtBlock(line);
    if (earlyBlock) EarlyBlock(line);
    // A line with both block texts is listed as early only.
    if (laterBlock && !earlyBlock) AddBlockRow(view_.later, ReadBlockFields(line, "LaterBadBlock_"));
    TagTally(line);
    const std::string s = TrimLeft(line);
    Counts(s);
    BurnInInfo(s);
    DeviceInfo(s);
  }

 private:
  // Per-die early bad counts: a kind row and a current later-bad row; their sum to
  // the channel's early row.
  void EarlyCounts(const std::string& line) {
    // Rows are added even when the line could not be split; that keeps the row numbers of
    // currentLater in step with the early lines, which LaterCounts depends on.
    const DieFields d = ReadDieFields(line);
    const size_t row = view_.kinds.Add(d.First());
    view_.kinds.Set(row, 1, d.ce);
    view_.kinds.Set(row, 2, d.die);
    const size_t lrow = view_.currentLater.Add(d.First());
    view_.currentLater.Set(lrow, 1, d.ce);
    view_.currentLater.Set(lrow, 2, d.die);
    int sum = 0;
    // rest[0] is the channel, so the plane counts at 1-4 land in columns 3-6. With rest "0,3,1"
    // the sum is 4.
    for (size_t i = 1; i < d.rest.size() && i <= 4; ++i) {
      view_.kinds.Set(row, i + 2, d.rest[i]);
      sum += Number(d.rest[i]);
    }
    if (!d.rest.empty()) view_.SetChannelCell(d.rest[0], Number(d.ce), 1, Count(sum));
  }

  // A die line sets the current channel and CE; an all-bad line adds to their tally.
  void AllBadCounts(const std::string& line, bool allBadLine) {
    const DieFields d = ReadDieFields(line);
    if (!allBadLine) {
      // Kept for the all-bad lines that follow. An unreadable channel sets -1, and their counts
      // are then dropped until the next die line.
      curChText_ = d.First();
      curCh_ = ChannelNumber(curChText_);
      curCe_ = Number(d.ce);
    } else if (int* t = allBad_.At(curCh_, curCe_)) {
      *t += Number(d.First());
      // Shows the running total of the CE's dies: counts of 12 and then 7 for one CE show 12, then
      // 19.
      view_.SetChannelCell(curChText_, curCe_, 0, Count(*t));
    }
  }

  // Per-die later bad counts into the row of the matching early line.
  void LaterCounts(const std::string& line) {
    std::string s = NoBlanks(line);
    RemoveAll(s, {"Channel:", "LaterBad:"});
    RemovePlanes(s);
    const std::vector<std::string> f = SplitFields(s, ',');
    // Matching is by order alone: the n-th later line fills the n-th early row, and one beyond the
    // early lines is ignored by Set. Field 0 is the part before the first comma and is skipped.
    for (size_t i = 1; i < f.size() && i <= 4; ++i)
      view_.currentLater.Set(static_cast<size_t>(laterLines_), i + 2, f[i]);
    ++laterLines_;
  }

  void RdtBlock(const std::string& line) {
    const std::vector<std::string> f = ReadBlockFields(line, "EarlyBadBlock_");
    // Each matching line adds one block and rewrites the cell of its CE in the "RBB" row.
    if (int* t = rdtBad_.At(ChannelNumber(f[0]), Number(f[1]))) {
      ++*t;
      view_.SetChannelCell(f[0], Number(f[1]), 2, Count(*t));
    }
  }

  void EarlyBlock(const std::string& line) {
    const std::vector<std::string> f = ReadBlockFields(line, "EarlyBadBlock_");
    AddBlockRow(view_.early, f);
    view_.fields[Field::EarlyBadCount] = Count(++earlyCount_);
    // Blocks tagged RDT count in the early total but stay out of the early row, which holds blocks
    // without that tag. The tally written below replaces the per-die sum that EarlyCounts put in
    // the same cell.
    if (Has(f[6], "RDT")) return;
    if (int* t = earlyBad_.At(ChannelNumber(f[0]), Number(f[1]))) {
      ++*t;
      view_.SetChannelCell(f[0], Number(f[1]), 1, Count(*t));
    }
  }

  static void AddBlockRow(ResultList& list, const std::vector<std::string>& f) {
    // Expects the seven entries of ReadBlockFields; the channel becomes column 0.
    const size_t row = list.Add(f[0]);
    for (size_t c = 1; c < 7; ++c) list.Set(row, c, f[c]);
  }

  // Erase, program and read fails, found by the burn-in / by the runs.
  void TagTally(const std::string& line) {
    bool tagged = false;
    for (const char* t : {"Erase Bad-Run", "Program Bad-Run", "Read Bad-Run", "Erase Bad-RDT", "Program Bad-RDT",
                          "Read Bad-RDT", "Erase-OLB", "Program-OLB", "Read-OLB", "Raid-OLB"})
      tagged = tagged || Has(line, t);
    // This first test uses the line's own spelling with blanks; the tag compared below has them
    // removed, so "Erase Bad-Run" is matched as "EraseBad-Run". Only entry 6 is used, so the label
    // passed does not affect the result.
    if (!tagged) return;
    const std::string tag = ReadBlockFields(line, "LaterBadBlock_")[6];
    if (tag == "EraseBad-RDT") ++eraseRdt_;
    else if (tag == "ProgramBad-RDT") ++programRdt_;
    else if (tag == "ReadBad-RDT") ++readRdt_;
    else if (tag == "Erase-OLB" || tag == "EraseBad-Run") ++eraseRun_;
    else if (tag == "Program-OLB" || tag == "ProgramBad-Run") ++programRun_;
    else if (tag == "Read-OLB" || tag == "ReadBad-Run" || tag == "RaidReadBad-Run" || tag == "Raid-OLB") ++readRun_;
    // Burn-in count first, then run count: two burn-in erase fails and one from a run show "2/1".
    // Without a tagged line the starting " 0" stays.
    view_.fields[Field::EraseFail] = Count(eraseRdt_) + "/" + Count(eraseRun_);
    view_.fields[Field::ProgramFail] = Count(programRdt_) + "/" + Count(programRun_);
    view_.fields[Field::ReadFail] = Count(readRdt_) + "/" + Count(readRun_);
  }

  void Counts(const std::string& s) {
    // The runs of blanks in these texts are part of the match, so they must stay exactly as the
    // report writes them.
    if (Has(s, "OB + OLB     Count")) view_.fields[Field::ObOlbCount] = FirstWordAfterEquals(s);
    else if (Has(s, "RDT      Bad Count")) view_.fields[Field::RdtBadCount] = FirstWordAfterEquals(s);
    else if (Has(s, "Later    Bad Count")) {
      view_.fields[Field::LaterBadCount] = FirstWordAfterEquals(s);
      view_.fields[Field::TotalLaterBadCount] = FirstWordAfterEquals(s);
    } else if (Has(s, "All Good Blk Count")) view_.fields[Field::GoodBlockCount] = FirstWordAfterEquals(s);
  }

  void BurnInInfo(const std::string& s) {
    struct Info {
      const char* text;
      Field field;
    };
    static const Info info[] = {
        {"RDT Info_RDT Loop", Field::RdtLoop},
        {"RDT Info_TLC/SLC ECC", Field::Ecc},
        {"RDT Info_CE Map", Field::CeMap},
        {"RDT Info_Erase Mode", Field::EraseMode},
        {"RDT Info_Program Mode", Field::ProgramMode},
        {"RDT Info_Read Mode", Field::ReadMode},
        {"RDT Info_Read Retry", Field::ReadRetry},
        {"Identify_FW Version", Field::MpVersion},
    };
    // The first matching text wins and ends the search, so a line fills at most one field.
    for (const Info& i : info) {
      if (Has(s, i.text)) {
        view_.fields[i.field] = FirstWordAfterEquals(s);
        return;
      }
    }
  }

  void DeviceInfo(const std::string& s) {
    // Max Bad: the percent the drive's info block holds; a block that holds none
    // (0) gives way to the percent the scan applied (Scan_MaxBadPercent, or the
    // capacity's own), which the report names before it.
    if (Has(s, "Get Max Bad block number Percent")) {
      scanMaxBad_ = FirstWordAfterEquals(s) + "%";
      view_.fields[Field::MaxBad] = scanMaxBad_;
    }
    if (Has(s, "Info Block_Max Bad Percent")) {
      const std::string held = FirstWordAfterEquals(s);
      // After a scan percent of "5%", a held "0" shows "5%" while a held "7" shows "7". With no
      // scan percent read before this line, the "0" itself is shown.
      view_.fields[Field::MaxBad] = Number(held) == 0 && !scanMaxBad_.empty() ? scanMaxBad_ : held;
    } else if (Has(s, "SMART_Spare Block")) view_.fields[Field::SpareBlock] = FirstWordAfterEquals(s);
    else if (Has(s, "RDT_Temperature")) view_.fields[Field::RdtTemperature] = AfterEquals(s);
    else if (Has(s, "RDT_TotalTime")) view_.fields[Field::RdtTotalTime] = AfterEquals(s);
    else if (Has(s, "RDT_FWVersion")) view_.fields[Field::RdtVersion] = UpToBlankAfterEquals(s);
  }

  // Held by reference, so the view must outlive the reader. The tallies below are never reset,
  // which is why each report gets a new reader.
  ResultView& view_;
  Tally allBad_, earlyBad_, rdtBad_;
  int earlyCount_ = 0, laterLines_ = 0;
  std::string scanMaxBad_;
  // Start at -1 so that an all-bad line before the first die line is not tallied.
  int curCh_ = -1, curCe_ = -1;
  std::string curChText_;
  int eraseRdt_ = 0, programRdt_ = 0, readRdt_ = 0, eraseRun_ = 0, programRun_ = 0, readRun_ = 0;
};

}  // namespace

void ParseScanReport(const std::string& path, ResultView& view) {
  PrepareScanView(view);
  ScanReader reader(view);
  for (const std::string& line : ReadReportLines(path)) reader.Read(line);
}

ReportKind ReadResultReport(const std::string& path, ResultView& view) {
  bool marked = false;
  const ReportKind kind = ChooseReportForm(path, &marked);
  // Clears what the parsers do not reset themselves, such as currentLater in the burn-in form or
  // MaxBad and SpareBlock in the scan form. Without a marker those fields keep their earlier texts
  // unless the report fills them.
  if (marked) view = ResultView{};
  if (kind == kBurnInForm) ParseRdtLogReport(path, view);
  else ParseScanReport(path, view);
  return kind;
}

}  // namespace results
