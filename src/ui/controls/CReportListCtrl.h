// The report grid of the result pages: columns built from a specification text,
// per-cell text and background colours, a type-sensing sort on header clicks with
// separator rows that split the table into independently sorted runs, check boxes
// in four modes, an optional in-place cell editor, row moves and swaps, and an
// optional cell tooltip.
//
// Rows are addressed by index as the pages use them; each row keeps the caller's
// 32-bit row data. Notifications to the parent are signals.
#pragma once

#include <QDateTime>
#include <QIcon>
#include <QLineEdit>
#include <QList>
#include <QTableWidget>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "ui/controls/ColorRef.h"
#include "ui/controls/ReportListRules.h"

namespace ctl {

class CReportListCtrl : public QTableWidget {
  Q_OBJECT

 public:
  // Mouse messages handed with the check-box notice.
  enum MouseMessage : int {
    kLeftButtonDown = 0x0201,
    kLeftButtonDoubleClick = 0x0203,
    kRightButtonDown = 0x0204,
    kRightButtonDoubleClick = 0x0206,
    kMiddleButtonDown = 0x0207,
    kMiddleButtonDoubleClick = 0x0209,
  };
  // Extended style bits that mean something here.
  static constexpr uint32_t kExGridLines = 0x0001;
  static constexpr uint32_t kExAlways = 0x0422;  // sub-item images, full-row select, info tips
  // Date forms of SetCellDate.
  static constexpr unsigned kTimeValueOnly = 0x1;
  static constexpr unsigned kDateValueOnly = 0x2;

  explicit CReportListCtrl(QWidget* parent = nullptr);
  ~CReportListCtrl() override;

  // ----- Window and style -----
  // Places the control in `parent`, over `rect` or, without one, over the whole client area.
  bool CreateReport(QWidget* parent, int controlId, const QRect* rect = nullptr);
  void SetReportExStyle(uint32_t exStyle);
  uint32_t GetReportExStyle() const { return exStyle_; }
  void SetGridLines(bool on);
  void FitToParent();
  // A list made without a column header (the legend lists) has none to click.
  void SetNoColumnHeader(bool noHeader);
  bool HasColumnHeader() const;
  void SetSortable(bool sortable);
  bool IsSortable() const;

  // ----- Columns -----
  bool SetColumnHeader(const std::string& spec);
  int InsertReportColumn(int index, const std::string& name, int format = kAlignLeft, int width = 100,
                         int subItem = -1);
  bool DeleteReportColumn(int index);
  void DeleteAllColumns();
  int GetColumnCount() const { return columnCount(); }
  std::string GetHeaderText(int column) const;
  bool SetHeaderText(int column, const char* text);
  bool SetHeaderImage(int column, int image, bool imageOnLeft = true);
  int GetHeaderImage(int column) const;
  void SetHeaderImageList(const QList<QIcon>& images);
  int GetColumnAlignment(int column) const;

  // ----- Rows and cells -----
  int InsertRow(int index, const std::string& text, uint32_t rowData = 0);
  // First text, then columns 1, 2 ... from `more` until the last column.
  int InsertRowTexts(int index, const std::string& first, std::initializer_list<std::string> more);
  bool DeleteRow(int row, bool selectNext = false);
  int DeleteRows(unsigned stateFlags);
  int GetItemCount() const { return rowCount(); }
  bool SetCellText(int row, int column, const std::string& text);
  std::string GetCellText(int row, int column) const;
  bool SetCellInt(int row, int column, int value);
  bool SetCellUInt(int row, int column, unsigned value);
  bool SetCellLong(int row, int column, long value) { return SetCellInt(row, column, static_cast<int>(value)); }
  bool SetCellULong(int row, int column, unsigned long value) {
    return SetCellUInt(row, column, static_cast<unsigned>(value));
  }
  bool SetCellChar(int row, int column, char value);
  bool SetCellDouble(int row, int column, double value, int precision = -1);
  bool SetCellDate(int row, int column, const QDateTime& date, unsigned flags = 0);

  // Row images: a list made with SetImageList and filled with AddRowImage.
  void SetImageList(int imageWidth);
  int AddRowImage(const QIcon& icon);
  bool SetItemImage(int row, int column, int image);
  int GetItemImage(int row, int column) const;

  bool SetRowData(int row, uint32_t value);
  uint32_t GetRowData(int row) const;

  int MoveRow(int row, int newIndex);
  int MoveRowUp(int row, int count = 1) { return MoveRow(row, row - count); }
  int MoveRowDown(int row, int count = 1) { return MoveRow(row, row + count); }
  int MoveRowToTop(int row) { return MoveRow(row, -1); }
  int MoveRowToBottom(int row);
  bool SwapRows(int a, int b);

  // ----- Colours (kDefaultColor: the window text or window colour) -----
  // Row and column valid: one cell; row valid only: the row; column valid only: the
  // column; neither: every cell.
  void SetCellTextColor(int row, int column, ColorRef color, bool redraw = true);
  void SetCellBkColor(int row, int column, ColorRef color, bool redraw = true);
  ColorRef GetCellTextColor(int row, int column) const;
  ColorRef GetCellBkColor(int row, int column) const;

  // ----- Row states and check boxes -----
  unsigned GetItemStates(int row) const;
  bool ExamineItemStates(int row, unsigned flags) const;
  bool SetItemStates(int row, unsigned flags);
  int SetAllItemStates(unsigned matchFlags, unsigned setFlags);
  int GetRowCount(unsigned flags = kRowAny) const;
  int FindNextRow(unsigned flags, int afterRow = -1) const;
  int FindPrevRow(unsigned flags, int beforeRow = -1) const;
  void InvertStates(int which);  // 0 selection, 1 check boxes
  void SetCheckboxMode(int mode);
  int GetCheckboxMode() const { return checkboxMode_; }
  bool SetRowCheck(int row, bool checked);
  bool GetRowCheck(int row) const;
  // Where the check box of `row` is drawn, in viewport coordinates.
  QRect CheckboxRect(int row) const;

  // ----- Sorting -----
  void SetSeparatorText(const char* text);
  std::optional<std::string> GetSeparatorText() const { return separator_; }
  void SortColumn(int column, bool ascending);
  // Orders rows first..last by the current sort column and direction with the
  // list's quicksort (separators are not looked at). Nothing happens when first is
  // not below last, either row does not exist, or no column is sorted.
  void SortRange(int first, int last);
  int GetSortColumn() const { return sortColumn_; }
  bool IsSortAscending() const { return sortAscending_; }
  void ResetSortState();

  // ----- In-place editing -----
  void SetEditable(bool editable);
  bool IsEditable() const { return editable_; }
  bool IsEditing() const;
  bool BeginEdit(int row, int column);
  bool EndEdit(bool commit);
  QLineEdit* GetEditControl() const { return editor_; }
  int EditRow() const { return editRow_; }
  int EditColumn() const { return editColumn_; }

  // ----- Cell tooltip (off unless a page turns it on) -----
  void EnableCellTooltip(bool on);
  QString CellTooltipText(int row, int column) const;

 Q_SIGNALS:
  void CheckboxChanged(int row, int mouseMessage);
  void Sorted(int column, bool ascending);
  void CellEdited(int row, int column);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  struct RowContent {
    std::vector<QTableWidgetItem*> items;
    QTableWidgetItem* rowItem = nullptr;
    bool selected = false;
    bool focused = false;
  };

  void OnColumnClick(int column);
  void HandleButton(QMouseEvent* event, bool doubleClick);
  bool ApplyCheckboxRule(int row, bool oldState, bool newState, int message);
  void ApplySingleCheck(int fromRow);
  bool ValidRow(int row) const { return row >= 0 && row < rowCount(); }
  bool ValidColumn(int column) const { return column >= 0 && column < columnCount(); }
  QTableWidgetItem* NewCell(int column) const;
  QTableWidgetItem* Cell(int row, int column) const;
  void SetCellColor(int row, int column, ColorRef color, bool text);
  void SetCellTextRaw(int row, int column, const QString& text);
  RowContent TakeRow(int row);
  void PutRow(int row, RowContent& content);
  bool RowSelected(int row) const;
  bool RowFocused(int row) const;
  void SelectRow(int row, bool selected);
  void FocusRow(int row);
  void UnselectAll();
  void RehomeCheck(int fromColumn);
  void RedrawAll();

  uint32_t exStyle_ = kExAlways;
  bool noHeader_ = false;
  bool cellTooltip_ = false;
  int tipRow_ = -1;
  int tipColumn_ = -1;
  QLineEdit* editor_ = nullptr;
  std::optional<std::string> separator_;
  bool editable_ = false;
  int editRow_ = -1;
  int editColumn_ = -1;
  int checkboxMode_ = kCheckNormal;
  int editorAlign_ = kAlignLeft;
  QList<QIcon> rowImages_;
  QSize rowImageSize_;
  QList<QIcon> headerImages_;
  bool hasHeaderImages_ = false;
  std::vector<int> columnFormats_;
  int sortColumn_ = -1;
  bool sortAscending_ = true;
};

}  // namespace ctl
