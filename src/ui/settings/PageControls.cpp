/*
 * Builds the settings page's widgets from one table and gives access to them by numeric id. The
 * constructor walks the table, makes a widget for each row, fills the combos that have fixed
 * entries and records the pointer in a map. The typed getters and setters then go through that
 * map, so the layout and the value binding need only ids. Table order matters because it sets
 * which sibling is drawn on top.
 */
#include "ui/settings/PageControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ui/controls/CImageButton.h"
#include "ui/settings/SettingsLists.h"

namespace settings {

namespace {

using K = ControlKind;

constexpr int kCreateIniId = 1307;
constexpr int kCreateIniIcon = 135;

// Ids must be unique: the constructor stores widgets by id, so a second row with the same id would
// replace the first in the map and leave that widget on the page out of reach. Captions are kept
// as bare pointers, which is fine for string literals but not for temporary text.
std::vector<ControlSpec> MakeSpecs() {
  std::vector<ControlSpec> specs = {
      // Frames first, so that the controls they hold lie above them.
      {1766, K::Group, "Standard Setting"},
      {1773, K::Group, ""},
      {1771, K::Group, "Upgrade Firmware Version"},
      {1568, K::Group, "BurnIn FW"},
      {1774, K::Group, "Other Feature Setting"},
      {1589, K::Group, "RDT Setting"},
      {1900, K::Group, "CH/CE Map"},
      {1905, K::Group, "CH0 CE Map"},
      {1914, K::Group, "CH1 CE Map"},
      {1775, K::Group, "Parameter File"},
      // Commands.
      {kCreateIniId, K::Button, "Create Ini"},
      {1550, K::Animation, ""},
      {1504, K::Button, "Save"},
      {1505, K::Button, "Save as"},
      {1507, K::Button, "Edit"},
      // Standard settings.
      {1540, K::Label, "Test Station"},
      {1521, K::Combo, ""},
      {1648, K::Label, "F/W Name"},
      {1235, K::Edit, ""},
      {1768, K::Label, "Working Order"},
      {1216, K::Edit, ""},
      {1769, K::Label, "Model Name"},
      {1217, K::Edit, ""},
      {1559, K::Label, "Start Serial Num"},
      {1218, K::Edit, ""},
      {1779, K::Button, "..."},
      {1770, K::Label, "Controller Type"},
      {1520, K::Combo, ""},
      {1561, K::Label, "Device Type"},
      {1536, K::Combo, ""},
      {1664, K::Check, ""},
      {1554, K::Label, "SATA Speed"},
      {1530, K::Combo, ""},
      {1541, K::Label, "SSD Total Capacity(Physical)"},
      {1219, K::Edit, ""},
      {1542, K::Label, ""},
      {1545, K::Label, "DDR Size"},
      {1224, K::Edit, ""},
      {1546, K::Label, "(MB)"},
      {1553, K::Check, "Set SSD Size"},
      {1221, K::Edit, ""},
      {1567, K::Label, "(GB)"},
      {1641, K::Check, "Use Partial Size"},
      {1640, K::Check, "DEVSLP Control"},
      {1761, K::Label, "Flash"},
      {1535, K::Combo, ""},
      {1777, K::Button, "Detect"},
      {1780, K::Button, "Manual"},
      {1778, K::Button, "Detect ID"},
      // Firmware files.
      {1571, K::Label, "MP BIN"},
      {1220, K::Edit, ""},
      {1272, K::Button, "Load"},
      {1560, K::Label, "SBFxxxxx"},
      {1549, K::Label, "BurnIn FW BIN"},
      {1225, K::Edit, ""},
      {1275, K::Button, "Load"},
      // Other features.
      {1533, K::Check, "Only upgrade IC firmware"},
      {1534, K::Check, "Use Same Serial Num"},
      {1551, K::Check, "Check BurnIn Mark"},
      {1539, K::Check, "Force To Erase"},
      {1572, K::Check, "Use Flash_Clk 200MHz"},
      {1543, K::Check, "Put Thermal Sensor"},
      {1570, K::Check, "Check Self_BurnIn Table"},
      {1547, K::Check, "Do Self_BurnIn PreTest"},
      {1548, K::Label, ""},
      {1569, K::Check, "Industrial Spec."},
      {1573, K::Check, "Disable Smart ID - C4"},
      {1574, K::Check, "Disable Smart ID - C7"},
      {1578, K::Check, "Disable Smart ID - C2"},
      {1575, K::Check, "Reset Smart after MP"},
      {1576, K::Check, "Skip SDR"},
      {1579, K::Check, "Check && Keep RDT result"},
      {1580, K::Check, "Enable SATA SSC"},
      {1552, K::Check, "Scan Bar Code"},
      {1655, K::Check, "Scan WWN"},
      {1810, K::Label, "Max Bad Block Percent"},
      {1519, K::Combo, ""},
      {1811, K::Label, "RDT Max Bad Block Percent"},
      {1556, K::Combo, ""},
      {1818, K::Label, "Fixed Temperature"},
      {1566, K::Combo, ""},
      {1812, K::Label, "Flash Interface"},
      {1557, K::Combo, ""},
      {1890, K::Label, "Board Type"},
      {1891, K::Combo, ""},
      {1813, K::Label, "Maximum capacity"},
      {1558, K::Combo, ""},
      {1814, K::Label, "Minimum capacity"},
      {1562, K::Combo, ""},
      {1815, K::Label, "RDT Erase fail Percent"},
      {1563, K::Combo, ""},
      {1816, K::Label, "RDT Program fail Percent"},
      {1564, K::Combo, ""},
      {1817, K::Label, "RDT Read fail Percent"},
      {1565, K::Combo, ""},
      // Burn-in cycles.
      {1602, K::Check, "Testing Cycle"},
      {1600, K::Edit, ""},
      {1601, K::Label, "Loop"},
      {1607, K::Check, "SLC Testing Cycle"},
      {1609, K::Edit, ""},
      {1610, K::Label, "Loop"},
      {1762, K::Label, "ECC threshold"},
      {1537, K::Combo, ""},
      {1763, K::Label, "SLC ECC threshold"},
      {1555, K::Combo, ""},
      // CE map.
      {1901, K::Check, "Enable"},
      // The parameter-file path group and the message list (kept hidden by the layout).
      {1776, K::Label, "Path:"},
      {1223, K::Edit, ""},
      {1274, K::Button, "..."},
      {1538, K::Check, "Open Config File"},
      {1544, K::MessageList, ""},
  };
  // The version lists and CE boxes are added from the id constants in the header, so that the
  // table, the binding and the layout share one set of numbers.
  for (int id : kMpFwVersionIds) specs.push_back({id, K::Combo, ""});
  for (int id : kBurnInFwVersionIds) specs.push_back({id, K::Combo, ""});
  static const char* const kCe[8] = {"CE0", "CE1", "CE2", "CE3", "CE4", "CE5", "CE6", "CE7"};
  // Channel 0 takes ids 1906-1913 and channel 1 takes 1915-1922; 1914 between them is the frame of
  // the channel 1 boxes.
  for (int n = 0; n < 8; ++n) specs.push_back({kCh0FirstCe + n, K::Check, kCe[n]});
  for (int n = 0; n < 8; ++n) specs.push_back({kCh1FirstCe + n, K::Check, kCe[n]});
  return specs;
}

// The page becomes the Qt parent and so owns the widget. Combos, edits, the message list and the
// animation ignore the caption. The constructor uses the result without a null test, so a new
// ControlKind needs a case here.
QWidget* Make(const ControlSpec& spec, QWidget* page) {
  // A button's "&&" shows one "&", as in the dialog.
  const QString caption = QString::fromLatin1(spec.caption);
  switch (spec.kind) {
    case K::Label: return new QLabel(caption, page);
    case K::Check: return new QCheckBox(caption, page);
    case K::Combo: return new QComboBox(page);
    case K::Edit: return new QLineEdit(page);
    case K::Group: return new QGroupBox(caption, page);
    case K::MessageList: return new QListWidget(page);
    case K::Animation: return new QLabel(page);
    case K::Button:
      // "Create Ini" is the one button drawn with an icon, so it is picked out by its id rather
      // than by a kind of its own.
      if (spec.id == kCreateIniId) {
        auto* button = new ctl::CImageButton(page);
        button->setText(caption);
        button->SetIcons(kCreateIniIcon, ctl::CImageButton::kOutNone);
        return button;
      }
      return new QPushButton(caption, page);
  }
  return nullptr;
}

// Both ends are included, and first above last returns the head alone. The head shifts the rows:
// number n lands at index head.size() + n - first. After one word and a start of 1, n sits at
// index n; after "Don't care" and "Auto", 5 percent sits at index 6.
QStringList Numbered(QStringList head, int first, int last) {
  for (int n = first; n <= last; ++n) head << QString::number(n);
  return head;
}

// Row i shows FwVersionChar(i), so the stored index and the character convert through that one
// function. The number of rows depends on the list's position.
QStringList FwVersionListEntries(int list) {
  QStringList entries;
  for (int i = 0; i < settings::FwVersionEntries(list); ++i) entries << QString(QChar(FwVersionChar(i)));
  return entries;
}

}  // namespace

const std::vector<ControlSpec>& PageControlSpecs() {
  static const std::vector<ControlSpec> specs = MakeSpecs();
  return specs;
}

QStringList FixedListEntries(int id) {
  for (int list = 0; list < kFwVersionLists; ++list) {
    // An MP list and the burn-in list at the same position offer the same characters: 1525 and
    // 1529 are both list 3. kFwVersionLists must not exceed five, the length of the id arrays.
    if (id == kMpFwVersionIds[list] || id == kBurnInFwVersionIds[list]) return FwVersionListEntries(list);
  }
  switch (id) {
    case 1520: return {"QX7310"};
    case 1536:
      return {"2.5\"", "1.8\"",      "Module", "CFast",     "mSATA",   "BGA-NAND uSSD",
              "M.2",   "mSATA mini", "SFM",    "Half Slim", "2.5 Lite"};
    case 1530: return {"GEN1(1.5G)", "GEN2(3.0G)", "GEN3(6.0G)"};
    case 1891: return {"Default", "25INCH", "UNIT", "OneSIDE", "MO297", "M2"};
    case 1557: return {"Default", "Toggle 2", "Toggle 1"};
    case 1537:
    case 1555: return Numbered({"default"}, 1, kEccThresholdTop);
    case 1519: return Numbered({"default"}, 1, kMaxBadPercentTop);
    case 1556: return Numbered({"Don't care", "Auto"}, 1, 99);
    case 1563:
    case 1564:
    case 1565: return Numbered({"Don't care"}, 1, kRdtFailPercentTop);
    // The numbers start at 2 after two words, so a temperature's index equals its value: 2 sits at
    // index 2.
    case 1566: return Numbered({"External", "Internal"}, 2, kFixedTemperatureTop);
    case 1558:
    case 1562: {
      QStringList sizes;
      // The state keeps the row i of the capacity table, not the number of gigabytes shown.
      for (int i = 0; i < kCapacityEntries; ++i) sizes << QString::number(CapacityTableGb(i));
      return sizes;
    }
    // An empty result leaves the combo without rows until something else fills it.
    default: return {};
  }
}

PageControls::PageControls(QWidget* page) {
  for (const ControlSpec& spec : PageControlSpecs()) {
    QWidget* w = Make(spec, page);
    // The object name is the decimal id, which lets a widget also be found through Qt's own name
    // lookup.
    w->setObjectName(QString::number(spec.id));
    if (spec.kind == K::Combo) static_cast<QComboBox*>(w)->addItems(FixedListEntries(spec.id));
    // The map only borrows the pointer. The page deletes the widgets, so a PageControls must not
    // be used after its page is gone.
    widgets_[spec.id] = w;
  }
}

// Uses find rather than operator[], which is not const and would add a null entry for an unknown
// id.
QWidget* PageControls::Widget(int id) const {
  const auto it = widgets_.find(id);
  return it == widgets_.end() ? nullptr : it->second;
}
// This and the getters below give null both for an unknown id and for a widget of another class,
// since qobject_cast passes null through. Callers that dereference the result must know the id's
// kind.
QCheckBox* PageControls::Check(int id) const { return qobject_cast<QCheckBox*>(Widget(id)); }
QComboBox* PageControls::Combo(int id) const { return qobject_cast<QComboBox*>(Widget(id)); }
QLineEdit* PageControls::Edit(int id) const { return qobject_cast<QLineEdit*>(Widget(id)); }
QAbstractButton* PageControls::Button(int id) const { return qobject_cast<QAbstractButton*>(Widget(id)); }
QListWidget* PageControls::Messages() const { return qobject_cast<QListWidget*>(Widget(1544)); }

void PageControls::SetVisible(int id, bool visible) const {
  if (QWidget* w = Widget(id)) w->setVisible(visible);
}
void PageControls::SetEnabled(int id, bool enabled) const {
  if (QWidget* w = Widget(id)) w->setEnabled(enabled);
}
void PageControls::SetChecked(int id, bool checked) const {
  // Goes through Button because QCheckBox is a QAbstractButton. Qt ignores setChecked on a button
  // that is not checkable, such as the plain push buttons.
  if (QAbstractButton* b = Button(id)) b->setChecked(checked);
}
bool PageControls::IsChecked(int id) const {
  const QAbstractButton* b = Button(id);
  // A missing control reads as unchecked, so a mistyped id gives false rather than a crash.
  return b != nullptr && b->isChecked();
}

// The three classes have no common text setter, so each is tried in turn; an unknown id or a
// combo, edit or list matches none and is left alone.
void PageControls::SetCaption(int id, const QString& text) const {
  QWidget* w = Widget(id);
  if (auto* label = qobject_cast<QLabel*>(w)) label->setText(text);
  else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(text);
  else if (auto* group = qobject_cast<QGroupBox*>(w)) group->setTitle(text);
}

QString PageControls::Caption(int id) const {
  QWidget* w = Widget(id);
  // Returns the text as it was set, with mnemonic marks: 1579 gives back "&&", not the single "&"
  // on screen.
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
  return {};
}

}  // namespace settings
