/*
 * Builds the block-map window in its constructor: it settles which report to read, loads it into
 * the map, then puts a table model and a view over the legend and over each channel's grid. The
 * load has to come first, since the table models refer to the map's own cells and the legend's
 * column count depends on the loaded form. After that the map stays as it is: the scroll buttons
 * move a view's scroll bar, and a resize only places the widgets again.
 */
#include "ui/results/CBlockMapDlg.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include "platform/Files.h"
#include "platform/Paths.h"
#include "ui/results/BlockMapTable.h"

namespace results {

namespace {

constexpr int kRowHeight = 18;

// Keeps what comes before the last slash of either kind: "run/a.txt" gives "run", and a bare
// "a.txt" gives ".".
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

std::string ChooseWithDialog(QWidget* parent, const std::string& folder) {
  const QString chosen =
      QFileDialog::getOpenFileName(parent, QString(), QString::fromStdString(plat::ToHostPath(folder)),
                                   "(*.txt) (*.txt)", nullptr, QFileDialog::ReadOnly);
  // Cancel gives a null QString, which becomes an empty string here.
  return chosen.toStdString();
}

void SetUpView(QTableView* view) {
  view->setSelectionMode(QAbstractItemView::NoSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The CE buttons add pixels to the scroll bar's value, which works only while the bar counts
  // pixels rather than columns.
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(kRowHeight);
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->horizontalHeader()->setSectionsClickable(false);
  // Lets the 20-pixel legend columns keep their width where the style's minimum section would be
  // wider.
  view->horizontalHeader()->setMinimumSectionSize(0);
  view->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  view->setShowGrid(true);
  view->setWordWrap(false);
}

}  // namespace

CBlockMapDlg::CBlockMapDlg(const std::string& reportPath, ChooseReport choose, QWidget* parent) : QDialog(parent) {
  setObjectName("BLOCK_MAP");
  setWindowTitle("Block Map");
  resize(1000, 700);

  reportPath_ = reportPath;
  if (!plat::FileExists(reportPath_)) {
    const std::string folder = FolderOf(reportPath_);
    reportPath_ = choose ? choose(folder) : ChooseWithDialog(this, folder);
  }
  map_.Load(reportPath_);

  legend_ = new QTableView(this);
  SetUpView(legend_);
  legend_->horizontalHeader()->hide();
  legend_->setEnabled(false);
  const size_t legendColumns = map_.BurnInForm() ? 4 : 6;
  legendTable_ = std::make_unique<CBlockMapTable>(map_.Legend(), std::vector<std::string>(legendColumns),
                                                  static_cast<int>(legendColumns));
  legend_->setModel(legendTable_.get());
  const int scanWidths[] = {20, 100, 20, 100, 20, 120};
  const int burnInWidths[] = {20, 110, 20, 120};
  for (size_t c = 0; c < legendColumns; ++c) {
    legend_->setColumnWidth(static_cast<int>(c), map_.BurnInForm() ? burnInWidths[c] : scanWidths[c]);
  }

  for (int ch = 0; ch < 2; ++ch) {
    channelLabel_[ch] = new QLabel(ch == 0 ? "CH0" : "CH1", this);
    next_[ch] = new QPushButton("CE ->", this);
    prev_[ch] = new QPushButton("<- CE", this);
    connect(next_[ch], &QPushButton::clicked, this, [this, ch] { OnBnClickedNext(ch); });
    connect(prev_[ch], &QPushButton::clicked, this, [this, ch] { OnBnClickedPrev(ch); });
    SetUpGrid(ch);
  }
  close_ = new QPushButton("Close", this);
  connect(close_, &QPushButton::clicked, this, &QDialog::reject);
  LayOut();
}

// Defined here, where CBlockMapTable is a complete type; unique_ptr could not delete a type that
// the header only declares.
CBlockMapDlg::~CBlockMapDlg() = default;

void CBlockMapDlg::SetUpGrid(int channel) {
  grid_[channel] = new QTableView(this);
  SetUpView(grid_[channel]);
  tables_[channel] =
      std::make_unique<CBlockMapTable>(map_.Grid(channel), map_.Headers(channel), BlockMapModel::kColumns);
  grid_[channel]->setModel(tables_[channel].get());
  for (int c = 0; c < BlockMapModel::kColumns; ++c) {
    grid_[channel]->setColumnWidth(c, BlockMapModel::ColumnWidth(c));
  }
  // Hiding leaves the column numbers alone, so ColumnOf() still fits: block 0 of CE 0 is in column
  // 2, right of the label in column 1.
  grid_[channel]->setColumnHidden(0, true);
}

void CBlockMapDlg::OnBnClickedNext(int channel) {
  QScrollBar* bar = grid_[channel]->horizontalScrollBar();
  // QScrollBar keeps its value within its range, so a press at the last group stops at the end.
  bar->setValue(bar->value() + kGroupPixels);
}

void CBlockMapDlg::OnBnClickedPrev(int channel) {
  QScrollBar* bar = grid_[channel]->horizontalScrollBar();
  bar->setValue(bar->value() - kGroupPixels);
}

void CBlockMapDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOut();
}

void CBlockMapDlg::LayOut() {
  const int w = width(), h = height();
  const int legendHeight = 3 * kRowHeight + 4;
  legend_->setGeometry(10, 8, 420, legendHeight);
  close_->setGeometry(w - 90, 10, 80, 28);
  const int top = legendHeight + 16;
  // At a height of 700, top is 74 and each grid gets (700 - 74 - 68) / 2 = 279 pixels; the 34
  // covers one row of buttons with its gaps. The floor of 60 keeps a grid from vanishing in a low
  // window.
  const int gridHeight = std::max(60, (h - top - 2 * 34) / 2);
  for (int ch = 0; ch < 2; ++ch) {
    const int y = top + ch * (gridHeight + 34);
    channelLabel_[ch]->setGeometry(10, y, 40, 26);
    prev_[ch]->setGeometry(60, y, 70, 26);
    next_[ch]->setGeometry(136, y, 70, 26);
    grid_[ch]->setGeometry(10, y + 30, w - 20, gridHeight);
  }
}

}  // namespace results
