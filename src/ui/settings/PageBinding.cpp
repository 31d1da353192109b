/*
 * Carries the settings page's values between its widgets and SettingsPageState. Three tables pair
 * a control id with a pointer to a state member, and both directions walk the same rows, so a new
 * plain field needs one table row and no new code. The serial start, the pre-test box, the
 * firmware-version lists and the CE bits have no row and are handled in the two functions
 * themselves. List values travel as row indices, not as the text shown.
 */
#include "ui/settings/PageBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <functional>
#include <vector>

#include "ui/settings/StationRules.h"

namespace settings {

namespace {

using S = SettingsPageState;

struct TextField {
  int id;
  std::string S::*field;
};
struct CheckField {
  int id;
  bool S::*field;
};
struct ListField {
  int id;
  int S::*field;
};

// Built on first use and kept until the program ends, so the reference stays valid. Loop counts
// and capacities travel as plain text; nothing here parses them. Each id must be a line edit of
// the page, because both directions use the result of Edit() without a null test.
const std::vector<TextField>& TextFields() {
  static const std::vector<TextField> fields = {
      {1216, &S::workingOrder}, {1217, &S::modelName}, {1235, &S::fwName},    {1219, &S::totalCapacity},
      {1224, &S::ddrSize},      {1221, &S::ssdSize},   {1220, &S::mpBinPath}, {1225, &S::burnInBinPath},
      {1600, &S::loop},         {1609, &S::slcLoop},   {1223, &S::paramPath},
  };
  return fields;
}

// The pre-test box, 1547, has no row because ControlsFromState sets it under a condition of its
// own.
const std::vector<CheckField>& CheckFields() {
  static const std::vector<CheckField> fields = {
      {1534, &S::useSameSerialNum},
      {1664, &S::sataSpeedEditable},
      {1553, &S::setSsdSize},
      {1641, &S::usePartialSize},
      {1640, &S::devslp},
      {1569, &S::industrialSpec},
      {1543, &S::putThermalSensor},
      {1533, &S::onlyDoIsp},
      {1539, &S::forceToErase},
      {1551, &S::checkBurnInMark},
      {1570, &S::checkSelfBurnInTable},
      {1579, &S::checkKeepRdtResult},
      {1573, &S::disableSmartC4},
      {1574, &S::disableSmartC7},
      {1578, &S::disableSmartC2},
      {1575, &S::resetSmartAfterMp},
      {1576, &S::skipSdr},
      {1580, &S::enableSsc},
      {1552, &S::scanBarCode},
      {1655, &S::scanWwn},
      {1572, &S::useFlashClk200},
      {1538, &S::openConfigFile},
      {1602, &S::testingCycle},
      {1607, &S::slcTestingCycle},
      {1901, &S::ceMapEnable},
  };
  return fields;
}

// The int is the chosen row, so reordering the entries in FixedListEntries changes what a stored
// value means.
const std::vector<ListField>& ListFields() {
  static const std::vector<ListField> fields = {
      {1521, &S::station},
      {1520, &S::controller},
      {1536, &S::deviceType},
      {1530, &S::sataSpeed},
      {1891, &S::boardType},
      {1557, &S::flashInterface},
      {1519, &S::maxBadPercent},
      {1556, &S::rdtMaxBadPercent},
      {1563, &S::rdtEraseFailPercent},
      {1564, &S::rdtProgramFailPercent},
      {1565, &S::rdtReadFailPercent},
      {1566, &S::fixedTemperature},
      {1537, &S::eccThreshold},
      {1555, &S::slcEccThreshold},
      {1558, &S::maxCapacity},
      {1562, &S::minCapacity},
      {1535, &S::flashRow},
  };
  return fields;
}

// An index outside the list becomes -1, no selection, rather than a neighbouring entry: with three
// SATA speeds, 2 selects the last one and 3 selects nothing. StateFromControls skips -1, which is
// how the stored 3 survives.
void Select(QComboBox* combo, int index) {
  if (combo == nullptr) return;
  combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

// Rebuilds the flash list when its rows differ from the state's.
void FillFlashList(QComboBox* combo, const S& state) {
  QStringList labels;
  for (const FlashRow& row : state.flashRows) labels << QString::fromStdString(row.label);
  QStringList shown;
  for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
  if (shown == labels) return;
  // clear() and addItems() move the current index, which would otherwise signal a choice the user
  // did not make. The blocker restores the earlier blocked state, so it nests inside those of
  // ControlsFromState.
  const QSignalBlocker block(combo);
  combo->clear();
  combo->addItems(labels);
}

void FillMessages(QListWidget* list, const S& state) {
  if (list->count() == static_cast<int>(state.messages.size())) return;
  list->clear();
  for (const std::string& line : state.messages) list->addItem(QString::fromStdString(line));
  // Selects the newest line; an empty list gives -1, which means no current row.
  list->setCurrentRow(list->count() - 1);
}

}  // namespace

void ControlsFromState(const PageControls& c, const S& state) {
  // Signals of all the page's widgets stay blocked until this vector is destroyed on return, so
  // writing the values does not run slots connected to them.
  std::vector<QSignalBlocker> blocks;
  for (const auto& [id, widget] : c.All()) blocks.emplace_back(widget);
  // The rows must be in place before the ListFields loop, because Select checks flashRow against
  // the combo's count.
  FillFlashList(c.Combo(1535), state);
  for (const TextField& f : TextFields()) c.Edit(f.id)->setText(QString::fromStdString(state.*f.field));
  c.Edit(1218)->setText(QString::fromStdString(state.serial.start));
  for (const CheckField& f : CheckFields()) c.SetChecked(f.id, state.*f.field);
  // The pre-test box shows the pre-test only where it is its own choice; in the MP
  // stations the layout keeps it clear and "Check Self_BurnIn Table" decides.
  if (IsBurnInStation(state.station)) c.SetChecked(1547, state.burnInPreTest);
  for (const ListField& f : ListFields()) Select(c.Combo(f.id), state.*f.field);
  for (int list = 0; list < kFwVersionLists; ++list) {
    Select(c.Combo(kMpFwVersionIds[list]), state.mpFwVersion[static_cast<size_t>(list)]);
    Select(c.Combo(kBurnInFwVersionIds[list]), state.burnInFwVersion[static_cast<size_t>(list)]);
  }
  for (int n = 0; n < 8; ++n) {
    // Bits 0-7 of ceMap are channel 0 and bits 8-15 channel 1: 0x0103 checks CE0 and CE1 of
    // channel 0 and CE0 of channel 1.
    c.SetChecked(kCh0FirstCe + n, (state.ceMap >> n) & 1);
    c.SetChecked(kCh1FirstCe + n, (state.ceMap >> (8 + n)) & 1);
  }
  FillMessages(c.Messages(), state);
}

void StateFromControls(const PageControls& c, S& state) {
  for (const TextField& f : TextFields()) state.*f.field = c.Edit(f.id)->text().toStdString();
  state.serial.start = c.Edit(1218)->text().toStdString();
  for (const CheckField& f : CheckFields()) state.*f.field = c.IsChecked(f.id);
  for (const ListField& f : ListFields()) {
    if (const int index = c.Combo(f.id)->currentIndex(); index >= 0) state.*f.field = index;
  }
  for (int list = 0; list < kFwVersionLists; ++list) {
    if (const int i = c.Combo(kMpFwVersionIds[list])->currentIndex(); i >= 0)
      state.mpFwVersion[static_cast<size_t>(list)] = i;
    if (const int i = c.Combo(kBurnInFwVersionIds[list])->currentIndex(); i >= 0)
      state.burnInFwVersion[static_cast<size_t>(list)] = i;
  }
  // Rebuilt from zero, so a cleared box clears its bit.
  uint16_t map = 0;
  for (int n = 0; n < 8; ++n) {
    if (c.IsChecked(kCh0FirstCe + n)) map |= static_cast<uint16_t>(1u << n);
    if (c.IsChecked(kCh1FirstCe + n)) map |= static_cast<uint16_t>(1u << (8 + n));
  }
  state.ceMap = map;
}

}  // namespace settings
