// The "BLOCK_MAP" dialog: one drive's bad blocks as a coloured map. The opener
// hands it the exact device report to read (the slot's report in the page's run
// folder); when that file is not there the operator picks a text file, or cancels
// for an empty map. Two grids, one per channel (CEs 0-7 and 8-15), one cell per
// block, 16 blocks a row; a legend names the colours; four buttons scroll a grid
// one CE group (380 pixels) left or right.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

#include "ui/results/BlockMapModel.h"

class QLabel;
class QPushButton;
class QTableView;

namespace results {

class CBlockMapTable;

class CBlockMapDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kGroupPixels = 380;

  // Asks for a report when `reportPath` is not there: the folder to start in; the
  // chosen file, or "" for Cancel. The default shows a file dialog for "*.txt".
  using ChooseReport = std::function<std::string(const std::string& folder)>;

  explicit CBlockMapDlg(const std::string& reportPath, ChooseReport choose = {}, QWidget* parent = nullptr);
  ~CBlockMapDlg() override;

  const BlockMapModel& Map() const { return map_; }
  const std::string& ReportPath() const { return reportPath_; }
  QTableView* Grid(int channel) const { return grid_[channel]; }
  QTableView* LegendView() const { return legend_; }
  QPushButton* NextButton(int channel) const { return next_[channel]; }
  QPushButton* PrevButton(int channel) const { return prev_[channel]; }

  void OnBnClickedNext(int channel);
  void OnBnClickedPrev(int channel);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SetUpGrid(int channel);
  void LayOut();

  std::string reportPath_;
  BlockMapModel map_;
  std::unique_ptr<CBlockMapTable> tables_[2];
  std::unique_ptr<CBlockMapTable> legendTable_;
  QTableView* grid_[2] = {};
  QTableView* legend_ = nullptr;
  QLabel* channelLabel_[2] = {};
  QPushButton* next_[2] = {};
  QPushButton* prev_[2] = {};
  QPushButton* close_ = nullptr;
};

}  // namespace results
