// The controls of the "Set Param" page: one widget per control id, made from a
// table of kinds and dialog captions, and the fixed entries of its lists.
//
// Every widget is a direct child of the page and is placed by the page's own
// layout (PageGeometry.h), as the page's dialog placed its controls; the group
// boxes are frames behind the controls they hold.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

class QWidget;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QAbstractButton;
class QListWidget;

namespace settings {

enum class ControlKind { Label, Check, Combo, Edit, Button, Group, MessageList, Animation };

struct ControlSpec {
  int id;
  ControlKind kind;
  const char* caption;  // the dialog's caption ("" for none)
};

// Every control of the page, in the order the page makes them.
const std::vector<ControlSpec>& PageControlSpecs();

// The control ids of the two rows of firmware-version lists (MP, burn-in).
inline constexpr int kMpFwVersionIds[5] = {1522, 1523, 1524, 1525, 1531};
inline constexpr int kBurnInFwVersionIds[5] = {1526, 1527, 1528, 1529, 1532};
// CE n of channel 0 is 1906 + n, of channel 1 1915 + n.
inline constexpr int kCh0FirstCe = 1906;
inline constexpr int kCh1FirstCe = 1915;

// The widgets of one page by control id.
class PageControls {
 public:
  // Makes every control of PageControlSpecs as a child of `page` and fills the
  // fixed lists (everything but the flash list and the station list).
  explicit PageControls(QWidget* page);

  QWidget* Widget(int id) const;  // null for an id the page does not have
  QCheckBox* Check(int id) const;
  QComboBox* Combo(int id) const;
  QLineEdit* Edit(int id) const;
  QAbstractButton* Button(int id) const;
  QListWidget* Messages() const;
  const std::map<int, QWidget*>& All() const { return widgets_; }

  void SetVisible(int id, bool visible) const;
  void SetEnabled(int id, bool enabled) const;
  void SetChecked(int id, bool checked) const;
  bool IsChecked(int id) const;
  // The text of a label, check box, button or group box.
  void SetCaption(int id, const QString& text) const;
  QString Caption(int id) const;

 private:
  std::map<int, QWidget*> widgets_;
};

// The fixed entries of a list control (empty for the flash and station lists,
// which the page fills from files).
QStringList FixedListEntries(int id);

}  // namespace settings
