/*
 * Draws and operates a combo box whose check states are stored in the items themselves, under
 * Qt::CheckStateRole. The closed control and the open list both paint through PaintCheckItem, the
 * list by way of a delegate. Clicks and Space end in ToggleByOperator, which stores the state
 * through SetCheck and then signals it. While listShown_ is set, eventFilter sees the list's mouse
 * and key events before the list does, and passNextButtonUp_ carries from a press to its release
 * whether the list may have that release and close.
 */
#include "legacy/CCheckListComboBox.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleOptionComboBox>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace legacy {

namespace {

// One item as the control draws it: the check-box square at the left, then a
// blank and the text, with an ellipsis when it does not fit.
void PaintCheckItem(QPainter& painter, const QRect& rect, const QString& text, bool checked, bool selected,
                    bool focused, const QWidget& control, int squareWidth) {
  const QPalette& pal = control.palette();
  const bool enabled = control.isEnabled();
  const QRect square(rect.left(), rect.top() + 1, squareWidth, rect.height() - 2);
  painter.fillRect(square, pal.color(QPalette::Base));
  QStyleOptionButton box;
  box.initFrom(&control);
  // The indicator takes the style's size but shrinks to fit a small square, which keeps it inside
  // a low row.
  const int side = std::min({control.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &control),
                             square.width() - 2, square.height()});
  box.rect = QRect(0, 0, side, side);
  box.rect.moveCenter(square.center());
  box.state = (checked ? QStyle::State_On : QStyle::State_Off) | (enabled ? QStyle::State_Enabled : QStyle::State_None);
  control.style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter, &control);

  const QRect textRect(rect.left() + squareWidth, rect.top(), std::max(0, rect.width() - squareWidth), rect.height());
  QColor back, fore;
  if (selected) {
    back = pal.color(QPalette::Highlight);
    fore = pal.color(QPalette::HighlightedText);
  } else if (enabled) {
    back = pal.color(QPalette::Base);
    fore = pal.color(QPalette::Text);
  } else {
    back = pal.color(QPalette::Button);
    fore = pal.color(QPalette::Disabled, QPalette::Text);
  }
  painter.fillRect(textRect, back);
  painter.setPen(fore);
  // The leading blank is measured with the text, so the ellipsis allows for it.
  const QString shown = control.fontMetrics().elidedText(" " + text, Qt::ElideRight, textRect.width());
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
  if (selected && focused) {
    QStyleOptionFocusRect option;
    option.initFrom(&control);
    option.rect = textRect;
    option.backgroundColor = back;
    control.style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, &control);
  }
}

// Paints the rows of the open list with the same routine as the closed control. combo_ supplies
// the palette, font and square width, so the two stay alike.
class CheckListDelegate : public QStyledItemDelegate {
 public:
  explicit CheckListDelegate(CCheckListComboBox* combo) : QStyledItemDelegate(combo), combo_(combo) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    PaintCheckItem(*painter, option.rect, index.data(Qt::DisplayRole).toString(), checked,
                   (option.state & QStyle::State_Selected) != 0, (option.state & QStyle::State_HasFocus) != 0, *combo_,
                   combo_->CheckBoxWidth());
  }
  // The base width covers the item's own content, so the square's width is added; the height comes
  // from the combo alone.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width() + combo_->CheckBoxWidth(), combo_->ItemHeight());
  }

 private:
  CCheckListComboBox* combo_;
};

}  // namespace

CCheckListComboBox::CCheckListComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  // The combo is the delegate's parent, so Qt deletes the delegate and combo_ needs no ownership.
  setItemDelegate(new CheckListDelegate(this));
}

CCheckListComboBox::~CCheckListComboBox() = default;

bool CCheckListComboBox::Create(const QRect& rect, QWidget* parent, int id) {
  if (parent) setParent(parent);
  setGeometry(rect);
  id_ = id;
  setProperty("controlId", id);
  // Needed after setParent, which hides a widget even when it was visible before.
  show();
  return true;
}

int CCheckListComboBox::CheckBoxWidth() const {
  return fontMetrics().height() + std::max(0, fontMetrics().leading()) + 6;
}

int CCheckListComboBox::ItemHeight() const { return fontMetrics().height() + std::max(0, fontMetrics().leading()) + 2; }

// An item out of range has no data, which converts to 0 and so reads as unchecked.
bool CCheckListComboBox::GetCheck(int item) const { return itemData(item, Qt::CheckStateRole).toInt() == Qt::Checked; }

bool CCheckListComboBox::SetCheck(int item, bool check) {
  const bool previous = GetCheck(item);
  // The range test matters for SetCheck(-1, true): the previous state reads as false and differs,
  // yet there is no item to store it in.
  if (previous != check && item >= 0 && item < count()) {
    setItemData(item, check ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    update();
    if (listShown_) view()->viewport()->update();
  }
  return previous;
}

void CCheckListComboBox::SetCheckAll(bool check) {
  for (int i = 0; i < count(); ++i) SetCheck(i, check);
}

// The common end of the mouse and Space routes. The state is stored before the signal, so a
// handler that calls GetCheck sees the new value.
void CCheckListComboBox::ToggleByOperator(int item) {
  SetCheck(item, !GetCheck(item));
  Q_EMIT CheckChanged(item);
}

QRect CCheckListComboBox::ClosedCheckBoxRect() const {
  QStyleOptionComboBox option;
  initStyleOption(&option);
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  // Reaches from the control's own left edge, not the field's, over the full height: with the
  // field at 3 and a square of 24 it is 27 wide, so a click on the frame beside the square counts
  // too.
  return QRect(0, 0, field.left() + CheckBoxWidth(), height());
}

void CCheckListComboBox::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // Text and icon are emptied so that the style draws just the frame and arrow; PaintCheckItem
  // fills the field afterwards.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  if (currentIndex() < 0) return;
  const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  PaintCheckItem(painter, field, currentText(), GetCheck(currentIndex()), hasFocus() && !listShown_, hasFocus(), *this,
                 CheckBoxWidth());
}

void CCheckListComboBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Space) {
    QComboBox::keyPressEvent(event);
    return;
  }
  // Space never opens the list; a key held down toggles once.
  if (!event->isAutoRepeat() && !listShown_ && currentIndex() >= 0) ToggleByOperator(currentIndex());
  // Space is consumed even when nothing was toggled, so it is not passed on to a parent.
  event->accept();
}

void CCheckListComboBox::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && !listShown_ && currentIndex() >= 0 &&
      ClosedCheckBoxRect().contains(event->position().toPoint())) {
    // The base handler is skipped for a click on the square, which keeps the list shut, so focus
    // is taken here.
    if (!hasFocus()) setFocus(Qt::MouseFocusReason);
    ToggleByOperator(currentIndex());
    event->accept();
    return;
  }
  QComboBox::mousePressEvent(event);
}

// Qt reports the second of two quick presses as a double click; treating it as a press makes two
// quick clicks toggle twice.
void CCheckListComboBox::mouseDoubleClickEvent(QMouseEvent* event) { mousePressEvent(event); }

void CCheckListComboBox::showPopup() {
  // This control's handling of the list comes before the list's own.
  view()->installEventFilter(this);
  // Installing a filter again moves it to the front instead of adding a second one, so repeating
  // this at each opening is harmless and keeps this filter ahead of earlier ones.
  view()->viewport()->installEventFilter(this);
  passNextButtonUp_ = false;
  // Set before the base call, so events that arrive while the list opens already pass through the
  // filter.
  listShown_ = true;
  QComboBox::showPopup();
}

void CCheckListComboBox::hidePopup() {
  listShown_ = false;
  QComboBox::hidePopup();
  // The closed item is highlighted only while the list is shut, so it has to be painted again.
  update();
}

// Mouse events reach the list's viewport and keys reach the view, hence the two watched objects. A
// press is looked at but still goes on to the base; a release or a key is withheld when its
// handler returns true.
bool CCheckListComboBox::eventFilter(QObject* watched, QEvent* event) {
  if (listShown_ && watched == view()->viewport()) {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) ListMouseDown(mouse);
        break;
      }
      case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) return ListMouseUp();
        break;
      default: break;
    }
  }
  if (listShown_ && watched == view() && event->type() == QEvent::KeyPress)
    return ListKey(static_cast<QKeyEvent*>(event));
  return QComboBox::eventFilter(watched, event);
}

void CCheckListComboBox::ListMouseDown(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = view()->indexAt(pos);
  // A press on no item leaves passNextButtonUp_ as it is; when that is false, the release is
  // withheld and the list stays open.
  if (!view()->viewport()->rect().contains(pos) || !index.isValid()) return;
  const QRect itemRect = view()->visualRect(index);
  view()->viewport()->update(itemRect);
  Q_EMIT ListSelChange(index.row());
  // With an item at left 0 and a square 24 wide, x = 23 ticks the item and x = 24 chooses it.
  // ListSelChange has gone out first in both cases.
  if (pos.x() < itemRect.left() + CheckBoxWidth()) {
    ToggleByOperator(index.row());
  } else {
    passNextButtonUp_ = true;
  }
}

bool CCheckListComboBox::ListMouseUp() {
  // After a tick the release is kept from the list, so it stays open.
  if (!passNextButtonUp_) return true;
  // The permission covers one release, so the next one needs a new press on an item's text.
  passNextButtonUp_ = false;
  return false;
}

bool CCheckListComboBox::ListKey(QKeyEvent* event) {
  if (event->key() != Qt::Key_Space) return false;
  const QModelIndex index = view()->currentIndex();
  // The item changes only on the first press of a held key, but repeats are consumed as well, so
  // the list does not act on them.
  if (!event->isAutoRepeat() && index.isValid()) {
    view()->viewport()->update(view()->visualRect(index));
    ToggleByOperator(index.row());
  }
  return true;
}

}  // namespace legacy
