/*
 * Builds a colour map of a drive's bad blocks from a text report, as two grids of cells, one per
 * channel, plus a legend. Load picks the report form, clears the model through Reset and walks the
 * lines once. Geometry lines create the rows, and bad-block lines then recolour single cells
 * through PaintBack. The order within the report therefore matters: a block named before its row
 * exists is dropped silently.
 */
#include "ui/results/BlockMapModel.h"

#include <cstdio>
#include <cstdlib>

#include "ui/results/ResultReport.h"

namespace results {

namespace {

bool Has(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }
// The search goes on from the place of the last erasure. The text to remove must not be empty,
// since an empty one is found again at the same place and the loop would not end.
void Remove(std::string& s, const std::string& t) {
  for (size_t at = s.find(t); at != std::string::npos; at = s.find(t, at)) s.erase(at, t.size());
}
// Without the opening character the result is empty; without the closing one it runs to the end of
// the line. "Plane Number = 4;" gives " 4", whose leading space atoi skips.
std::string Between(const std::string& s, char open, char close) {
  const size_t a = s.find(open);
  if (a == std::string::npos) return "";
  const size_t b = s.find(close, a + 1);
  return s.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}
MapCell Key(uint32_t back, const char* text = "") { return MapCell{text, back, 0}; }

}  // namespace

// Column 0 stays blank, then come groups of 17: one CE column and sixteen for the last hex digit
// of the block. For channel 0, column 1 is "CE_0", columns 2 to 17 are "0" to "f" and column 18 is
// "CE_1"; any other channel starts at "CE_8".
std::vector<std::string> BlockMapModel::Headers(int channel) const {
  std::vector<std::string> h(kColumns);
  const int firstCe = channel == 0 ? 0 : 8;
  h[1] = "CE_" + std::to_string(firstCe);
  char text[16];
  for (int c = 2; c < kColumns; ++c) {
    const int k = (c - 2) % 17;
    if (k == 16) std::snprintf(text, sizeof text, "CE_%d", firstCe + (c - 2) / 17 + 1);
    else std::snprintf(text, sizeof text, "%x", k);
    h[c] = text;
  }
  return h;
}

// Column 0 has no width, and the CE columns 1, 18, 35 and so on are wider than the digit columns
// between them.
int BlockMapModel::ColumnWidth(int column) {
  if (column == 0) return 0;
  return (column - 1) % 17 == 0 ? 60 : 20;
}

// Geometry is zeroed along with the grids, so values of an earlier report cannot shape the next
// one.
void BlockMapModel::Reset(bool burnIn) {
  burnIn_ = burnIn;
  planes_ = dies_ = 0;
  blocks_ = 0;
  grid_[0].clear();
  grid_[1].clear();
  if (burnIn) {
    legend_ = {{Key(mapcolor::kEarly), Key(mapcolor::kWhite, "0_Factory Bad")},
               {Key(mapcolor::kErase), Key(mapcolor::kWhite, "1_Erase  Fail"), Key(mapcolor::kProgram),
                Key(mapcolor::kWhite, "2_Program Fail")},
               {Key(mapcolor::kRead), Key(mapcolor::kWhite, "3_Read   Fail")}};
  } else {
    legend_ = {
        {Key(mapcolor::kEarly), Key(mapcolor::kWhite, "0_Early Bad")},
        {Key(mapcolor::kLater), Key(mapcolor::kWhite, "1_Later Bad"), Key(mapcolor::kErase),
         Key(mapcolor::kWhite, "2_Erase Fail"), Key(mapcolor::kProgram), Key(mapcolor::kWhite, "3_Program Fail")},
        {Key(mapcolor::kRead), Key(mapcolor::kWhite, "4_Read Fail")}};
  }
}

void BlockMapModel::FillBlockGrid() {
  if (planes_ != 2 && planes_ != 4) return;
  // 1000 blocks give 63 rows, labelled "0000 h" to "03E0 h". An exact multiple of 16 gets one row
  // more than its blocks fill. Rows are appended, up to kMaxRows.
  const size_t rows = blocks_ / 16 + 1;
  for (auto& grid : grid_) {
    for (size_t r = 0; r < rows && grid.size() < kMaxRows; ++r) {
      char label[24];
      std::snprintf(label, sizeof label, "%03zX0 h", r);
      std::vector<MapCell> row(kColumns);
      row[0].text = label;
      for (int c = 1; c < kColumns; ++c) {
        const int k = (c - 1) % 17;
        if (k == 0) row[c] = MapCell{label, planes_ == 2 ? mapcolor::kPresentCe : mapcolor::kLabel4Plane, 0};
        else row[c].back = mapcolor::kPlane[(k - 1) % planes_];
      }
      grid.push_back(std::move(row));
    }
  }
}

void BlockMapModel::PaintBack(const std::string& channel, int ce, uint32_t block, uint32_t back, uint32_t fore,
                              const char* text) {
  if (channel != "0" && channel != "1") return;
  if (ce < 0) return;
  auto& grid = grid_[channel == "0" ? 0 : 1];
  const size_t row = static_cast<size_t>(RowOf(block));
  // Also covers a grid that has no rows yet.
  if (row >= grid.size()) return;
  grid[row][static_cast<size_t>(ColumnOf(block, ce))] = MapCell{text, back, fore};
}

// Returns true when the line was a geometry line. The plane and die lines must come before the
// block line, which multiplies by the die count and builds the rows at once: 1024 blocks with 2
// dies make 2048, while a die count still at 0 leaves a single row.
bool BlockMapModel::Geometry(const std::string& line) {
  if (Has(line, "Plane Number =")) {
    planes_ = std::atoi(Between(line, '=', ';').c_str());
    return true;
  }
  if (Has(line, "Die Per Flash=")) {
    dies_ = std::atoi(Between(line, '=', ';').c_str());
    return true;
  }
  if (Has(line, "Max Block Per CE=")) {
    const long n = std::atol(Between(line, '=', ';').c_str()) * dies_;
    // The cap keeps the count within what kMaxRows rows of 16 can show, and a negative product
    // becomes 0 before the conversion to unsigned.
    blocks_ = n < 0 ? 0 : static_cast<uint32_t>(std::min<long>(n, static_cast<long>(kMaxRows) * 16));
    FillBlockGrid();
    return true;
  }
  return false;
}

void BlockMapModel::Load(const std::string& path) {
  const bool burnIn = ChooseReportForm(path) == kBurnInForm;
  Reset(burnIn);
  for (const std::string& line : ReadReportLines(path)) {
    if (burnIn) {
      if (Geometry(line)) continue;
      const bool factory = Has(line, "Factory bad block");
      const bool erase = Has(line, "Erase fail"), program = Has(line, "Program fail");
      const bool read = Has(line, "Read uncorrectable fail") || Has(line, "Read correctable bit over threshold") ||
                        Has(line, "Read data compare fail");
      if (!factory && !erase && !program && !read) continue;
      const std::vector<std::string> f = SplitFields(line, ',');
      // Fields 1, 2 and 4 are read below: CE, channel and block. The block is hexadecimal in this
      // form but decimal in the other.
      if (f.size() < 6) continue;
      const int ce = std::atoi(f[1].c_str());
      const uint32_t block = static_cast<uint32_t>(std::strtoul(f[4].c_str(), nullptr, 16));
      // A line of both kinds is painted twice; the fail colour wins.
      if (factory) PaintBack(f[2], ce, block, mapcolor::kEarly, mapcolor::kWhite, "0_Early Bad");
      if (erase) PaintBack(f[2], ce, block, mapcolor::kErase, 0, "1_Erase Fail");
      else if (program) PaintBack(f[2], ce, block, mapcolor::kProgram, 0, "2_Program Fail");
      else if (read) PaintBack(f[2], ce, block, mapcolor::kRead, 0, "3_Read Fail");
      continue;
    }
    if (Has(line, "CENo_") && Has(line, "/Die_")) {
      const size_t a = line.find("CENo_") + 5;
      const int ce = std::atoi(line.substr(a, line.find('/', a) - a).c_str());
      // Eight CEs go to each grid: CE 10 marks column 35 of the second one, 17 * 2 + 1, in every
      // row present so far.
      if (ce >= 0 && ce < 16) {
        auto& grid = grid_[ce < 8 ? 0 : 1];
        for (auto& row : grid) row[static_cast<size_t>(17 * (ce % 8) + 1)].back = mapcolor::kPresentCe;
      }
    }
    Geometry(line);
    const bool early = Has(line, "Early Bad Block_");
    if (!early && !Has(line, "Later Bad Block_")) continue;
    std::string s = line;
    // Spaces go first because the labels removed next are written without them. A line "Channel:
    // 0, CE: 3, Die: 0, Plane: 1; Later Bad Block_120(x)EraseBad" shrinks to
    // "0,3,0,1;120(x)EraseBad", giving channel 0, CE 3 and block 120.
    Remove(s, " ");
    for (const char* t : {"Channel:", "CE:", "Die:", "Plane:", early ? "EarlyBadBlock_" : "LaterBadBlock_"})
      Remove(s, t);
    const size_t semi = s.find(';');
    const std::vector<std::string> f = SplitFields(s.substr(0, semi), ',');
    if (f.size() < 2 || semi == std::string::npos) continue;
    const uint32_t block = static_cast<uint32_t>(std::strtoul(s.c_str() + semi + 1, nullptr, 10));
    const int ce = std::atoi(f[1].c_str());
    if (early) {
      PaintBack(f[0], ce, block, mapcolor::kEarly, mapcolor::kWhite, "0_Early Bad");
      continue;
    }
    // Painted first as a plain later bad block. The text after the closing bracket then repaints
    // the cell if it equals a known cause exactly; with another cause, or none, this colour stays.
    PaintBack(f[0], ce, block, mapcolor::kLater, f[0] == "0" ? 0 : mapcolor::kWhite, "1_Later Bad");
    const size_t close = s.find(')', semi);
    const std::string cause = close == std::string::npos ? "" : s.substr(close + 1);
    if (cause == "EraseBad") PaintBack(f[0], ce, block, mapcolor::kErase, mapcolor::kWhite, "2_Erase Bad");
    else if (cause == "ProgramBad") PaintBack(f[0], ce, block, mapcolor::kProgram, mapcolor::kWhite, "3_Program Bad");
    else if (cause == "ReadBad") PaintBack(f[0], ce, block, mapcolor::kRead, mapcolor::kWhite, "4_Read Bad");
  }
}

}  // namespace results
