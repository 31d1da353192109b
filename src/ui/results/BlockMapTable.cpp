/*
 * Serves one grid of cells to a Qt view, turning a cell's text and colours into role values on
 * request. data() goes through Cell(), which answers with the blank cell outside the grid, so
 * short rows need no special case. The grid is held by reference and read anew at each call.
 */
#include "ui/results/BlockMapTable.h"

#include <QColor>

namespace results {

namespace {

// Red sits in the low byte: 0xFF3763 gives red 0x63, green 0x37 and blue 0xFF.
QColor FromColorRef(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace

const MapCell& CBlockMapTable::Cell(int row, int column) const {
  // Negatives are refused first, because the cast to size_t would turn -1 into a huge index.
  if (row < 0 || column < 0 || static_cast<size_t>(row) >= cells_.size()) return blank_;
  const std::vector<MapCell>& r = cells_[static_cast<size_t>(row)];
  return static_cast<size_t>(column) < r.size() ? r[static_cast<size_t>(column)] : blank_;
}

QVariant CBlockMapTable::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const MapCell& cell = Cell(index.row(), index.column());
  switch (role) {
    case Qt::DisplayRole: return QString::fromStdString(cell.text);
    case Qt::BackgroundRole: return FromColorRef(cell.back);
    case Qt::ForegroundRole: return FromColorRef(cell.fore);
    case Qt::TextAlignmentRole: return static_cast<int>(Qt::AlignCenter);
    default: return {};
  }
}

QVariant CBlockMapTable::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || static_cast<size_t>(section) >= headers_.size()) return QString();
  return QString::fromStdString(headers_[static_cast<size_t>(section)]);
}

}  // namespace results
