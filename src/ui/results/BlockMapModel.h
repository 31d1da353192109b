// The bad-block map of one drive's device report: two grids, one per flash channel,
// one cell per block. A row holds 16 consecutive blocks of every CE; each CE has a
// label column followed by its 16 block columns. Colours are 0x00BBGGRR values.
// Qt-free; the map dialog paints it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace results {

struct MapCell {
  std::string text;
  uint32_t back = 0xFFFFFF;
  uint32_t fore = 0;
};

namespace mapcolor {
constexpr uint32_t kPresentCe = 0xFFFF64;  // label column of 2-plane flash and of a CE in the report
constexpr uint32_t kLabel4Plane = 0xFFFFFF;
constexpr uint32_t kPlane[4] = {0xFFFFFF, 0xE6E6E6, 0xDCDCDC, 0xD7D7D7};
constexpr uint32_t kEarly = 0;
constexpr uint32_t kLater = 0xFF3763;
constexpr uint32_t kErase = 0xBBBB;
constexpr uint32_t kProgram = 0xFF0037;
constexpr uint32_t kRead = 0xCC;
constexpr uint32_t kWhite = 0xFFFFFF;
}  // namespace mapcolor

class BlockMapModel {
 public:
  static constexpr int kColumns = 137;      // hidden column, 8 groups of a label and 16 blocks
  static constexpr size_t kMaxRows = 4097;  // 65,536 blocks per CE; larger counts are capped

  // Reads the report at `path` (the first marker line decides the form; none is the
  // scan form). A missing file leaves the scan form with no rows.
  void Load(const std::string& path);

  bool BurnInForm() const { return burnIn_; }
  const std::vector<std::vector<MapCell>>& Grid(int channel) const { return grid_[channel]; }
  const std::vector<std::vector<MapCell>>& Legend() const { return legend_; }
  std::vector<std::string> Headers(int channel) const;
  static int ColumnWidth(int column);

  // Where block B of CE c sits: row B / 16, column (B mod 16) + (c mod 8) * 17 + 2.
  static int RowOf(uint32_t block) { return static_cast<int>(block / 16); }
  static int ColumnOf(uint32_t block, int ce) { return static_cast<int>(block % 16) + (ce % 8) * 17 + 2; }

 private:
  void Reset(bool burnIn);
  void FillBlockGrid();
  void Paint(const std::string& channel, int ce, uint32_t block, const MapCell& cell);
  void PaintBack(const std::string& channel, int ce, uint32_t block, uint32_t back, uint32_t fore, const char* text);
  bool Geometry(const std::string& line);

  bool burnIn_ = false;
  int planes_ = 0, dies_ = 0;
  uint32_t blocks_ = 0;
  std::vector<std::vector<MapCell>> grid_[2];
  std::vector<std::vector<MapCell>> legend_;
};

}  // namespace results
