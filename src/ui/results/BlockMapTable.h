// A table model over one grid of a BlockMapModel (or its legend): each cell's text,
// back colour and text colour, centred, with the grid's column headers. The map
// dialog's views show it; the cells stay in the BlockMapModel.
#pragma once

#include <QAbstractTableModel>
#include <string>
#include <vector>

#include "ui/results/BlockMapModel.h"

namespace results {

class CBlockMapTable : public QAbstractTableModel {
  Q_OBJECT

 public:
  using Cells = std::vector<std::vector<MapCell>>;

  CBlockMapTable(const Cells& cells, std::vector<std::string> headers, int columns, QObject* parent = nullptr)
      : QAbstractTableModel(parent), cells_(cells), headers_(std::move(headers)), columns_(columns) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(cells_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : columns_; }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The cell at (row, column); an empty white cell where the grid has none.
  const MapCell& Cell(int row, int column) const;

 private:
  const Cells& cells_;
  std::vector<std::string> headers_;
  int columns_;
  MapCell blank_;
};

}  // namespace results
