// A drop-down list whose items each carry a check box. The operator ticks items
// with the mouse (on the check-box square) or Space, in the closed control and in
// its open list; ticking in the list leaves it open, while a click on an item's
// text closes it with that item chosen. A held Space toggles once.
//
// Each item keeps its own check state, so the states follow their items through
// every insertion and removal. The parent hears of each change the operator makes
// through CheckChanged; a click on an item of the open list is also told through
// ListSelChange (the selection-change notice of the list).
#pragma once

#include <QComboBox>
#include <QRect>
#include <cstdint>

namespace legacy {

class CCheckListComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit CCheckListComboBox(QWidget* parent = nullptr);
  ~CCheckListComboBox() override;

  // Places the control in `parent` over `rect` with its control id.
  bool Create(const QRect& rect, QWidget* parent, int id);
  int ControlId() const { return id_; }

  bool GetCheck(int item) const;
  // Stores the state when it differs and repaints; returns the previous state
  // either way. Not told to the parent (only the operator's changes are).
  bool SetCheck(int item, bool check);
  void SetCheckAll(bool check);

  // Width of the check-box square: the font's height, its leading and 6 pixels.
  int CheckBoxWidth() const;
  // Height of an item: the font's height, its leading and 2 pixels.
  int ItemHeight() const;
  // Where the square of the closed control lies, in its own co-ordinates.
  QRect ClosedCheckBoxRect() const;
  bool IsListShown() const { return listShown_; }

  void showPopup() override;
  void hidePopup() override;

 Q_SIGNALS:
  void CheckChanged(int item);
  void ListSelChange(int item);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ToggleByOperator(int item);
  void ListMouseDown(QMouseEvent* event);
  bool ListMouseUp();
  bool ListKey(QKeyEvent* event);

  int id_ = 0;
  bool listShown_ = false;
  bool passNextButtonUp_ = false;
};

}  // namespace legacy
