// The settings page's layout per station and edit mode, and the handlers of its
// controls whose work is to keep the controls and the state consistent.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>

#include "ui/settings/PageCaptions.h"
#include "ui/settings/PageChoices.h"
#include "ui/settings/PageLayoutRules.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/StationRules.h"

namespace settings {

namespace {

// Shown and hidden together with the burn-in pre-test box; 1275 among them is the button that
// loads the burn-in image.
constexpr int kBurnInFwGroupIds[] = {1568, 1549, 1225, 1275};
constexpr int kRdtGroupIds[] = {1589, 1602, 1600, 1601, 1607, 1609, 1610, 1762, 1537, 1763, 1555};

bool OneOf(int station, std::initializer_list<int> stations) {
  for (int s : stations) {
    if (s == station) return true;
  }
  return false;
}

}  // namespace

// Uses clicked and activated, which Qt emits for the operator's actions and not for setChecked or
// setCurrentIndex. Refresh can therefore write the controls without running these handlers again.
void SettingsPage::Connect() {
  const PageControls& c = *controls_;
  // The inner lambda copies handler and takes no argument, so the connection outlives this call
  // and the checked flag or entry index is dropped; handlers read the controls instead.
  auto onClick = [&](int id, auto handler) {
    connect(c.Button(id), &QAbstractButton::clicked, this, [this, handler] { (this->*handler)(); });
  };
  auto onChoose = [&](int id, auto handler) {
    connect(c.Combo(id), &QComboBox::activated, this, [this, handler] { (this->*handler)(); });
  };
  onChoose(1521, &SettingsPage::OnSelchangeTestStation);
  onChoose(1520, &SettingsPage::OnSelchangeControllerType);
  onChoose(1536, &SettingsPage::OnSelchangeDeviceType);
  onChoose(1535, &SettingsPage::OnSelchangeFlash);
  onClick(1553, &SettingsPage::OnCheckSetSsdSize);
  onClick(1547, &SettingsPage::OnCheckBurnIn);
  onClick(1570, &SettingsPage::OnCheckSelfBurnInTable);
  onClick(1552, &SettingsPage::OnCheckScanBarCode);
  onClick(1534, &SettingsPage::OnCheckAutoSerial);
  onClick(1901, &SettingsPage::OnCheckCeMapEnable);
  onClick(1507, &SettingsPage::OnButtonEdit);
  onClick(1307, &SettingsPage::OnButtonCreateIni);
  onClick(1780, &SettingsPage::OnButtonManual);
  onClick(1274, &SettingsPage::OnButtonBrowseParamFile);
  onClick(1779, &SettingsPage::OnButtonSnSetting);
  connect(c.Button(1504), &QAbstractButton::clicked, this, [this] { OnButtonSave(false); });
  connect(c.Button(1505), &QAbstractButton::clicked, this, [this] { OnButtonSave(true); });
  connect(c.Button(1777), &QAbstractButton::clicked, this, [this] { OnButtonDetect(false); });
  connect(c.Button(1778), &QAbstractButton::clicked, this, [this] { OnButtonDetect(true); });
  connect(c.Button(1272), &QAbstractButton::clicked, this, [this] { OnButtonLoadBin(false); });
  connect(c.Button(1275), &QAbstractButton::clicked, this, [this] { OnButtonLoadBin(true); });
  connect(c.Button(1664), &QAbstractButton::clicked, this, [this](bool on) {
    for (int id : {1554, 1530}) controls_->SetEnabled(id, on);
  });
  // list is captured by value, so each combo box keeps its own position in the version.
  for (int list = 0; list < kFwVersionLists; ++list) {
    connect(c.Combo(kMpFwVersionIds[list]), &QComboBox::activated, this, [this, list] { OnSelchangeFwVersion(list); });
  }
}

// ---- Layout and enabling ----

void SettingsPage::ApplyStationLayout(int station) {
  // Runs controls to state, station values over the state, then state back to controls. Taking the
  // controls later would lose the boxes the layout has just set.
  const PageControls& c = *controls_;
  // Each part of a change is optional; an empty one leaves that property of the control as it was.
  for (const auto& [id, change] : StationLayout(station, c.IsChecked(ctl::kSetSsdSize))) {
    if (change.visible) { c.SetVisible(id, *change.visible); }
    if (change.enabled) { c.SetEnabled(id, *change.enabled); }
    if (change.checked) { c.SetChecked(id, *change.checked); }
  }
  LoadCaption(ctl::kRdtGroup);
  LoadCaption(ctl::kSelfBurnInTable, station == kStationQC ? kCaptionCheckPcBurnInMark : kCaptionOwnKey);
  // The boxes the layout set become the state's; the station's own values follow.
  // The values the operator set (model name, DDR size ...) stay: a station chosen
  // is no device type chosen.
  TakeControls();
  ApplyStationValues(state_);
  Refresh();
}

// Applies the general list first, then the exceptions: the partial size box stays disabled even in
// edit mode, and the CE boxes also depend on their own enable box.
void SettingsPage::EnableEditControls(bool enable) {
  for (int id : EditControlIds()) controls_->SetEnabled(id, enable);
  controls_->SetEnabled(ctl::kUsePartialSize, false);
  for (int id : CeMapControlIds())
    controls_->SetEnabled(id, CeBoxesEnabled(enable, controls_->IsChecked(ctl::kCeMapEnable)));
}

void SettingsPage::EnableCeMap() {
  const bool on = CeBoxesEnabled(state_.editMode, controls_->IsChecked(ctl::kCeMapEnable));
  for (int id : CeMapControlIds()) controls_->SetEnabled(id, on);
}

// After a load: the station's layout over the loaded values. The load has
// already applied the station's values, so this only shows, hides and enables.
void SettingsPage::LayoutAfterLoad() {
  const PageControls& c = *controls_;
  EnableCeMap();
  ApplyStationLayout(state_.station);
  if (state_.station == kStationRDTResult) {
    for (int id : {1539, 1533, 1534}) c.SetVisible(id, false);
    return;
  }
  // Read only now, because ApplyStationLayout may have changed the pre-test value and refreshed
  // the box.
  const bool burnIn = c.IsChecked(ctl::kBurnInPreTest);
  for (int id : kBurnInFwGroupIds) c.SetVisible(id, burnIn);
  for (int id : kRdtGroupIds) c.SetVisible(id, burnIn);
}

// ---- Handlers ----

void SettingsPage::OnSelchangeTestStation() {
  // Must come first: it brings the newly chosen station into state_, which the layout below is
  // selected by.
  TakeControls();
  for (int id : {ctl::kStartSerialNum, ctl::kSerialNumButton}) controls_->SetEnabled(id, false);
  ApplyStationLayout(state_.station);
}

// Hides the station-dependent controls first and then shows those the current station needs, so
// nothing remains from an earlier choice. The station itself is not changed here.
void SettingsPage::OnSelchangeControllerType() {
  const PageControls& c = *controls_;
  TakeControls();
  ControllerChosen(state_);
  for (int id : {1539, 1572, 1648, 1235, 1560, 1547, 1551, 1570, 1553, 1567, 1221, 1640, 1543, 1641})
    c.SetVisible(id, false);
  for (int id : kRdtGroupIds) c.SetVisible(id, false);
  for (int id : {1220, 1272}) c.SetEnabled(id, true);
  if (!state_.editMode) {
    for (int id : {1540, 1521}) c.SetEnabled(id, false);
  }
  c.SetCaption(1640, "DEVSLP Enable");
  const int s = state_.station;
  if (s == kStationRDTResult) {
    c.SetVisible(1572, true);
  } else if (s != kStationEraseAll) {
    c.SetVisible(1561, true);
    c.SetVisible(1536, true);
  }
  if (s != kStationEraseAll && s != kStationRDTResult) { c.SetVisible(1553, true); }
  if (s != kStationEraseAll) { c.SetVisible(1543, true); }
  // The three number lists overlap but differ: they give station 0 only 1570, station 2 only 1547,
  // and station 6 only 1551 and 1641. Station 7 is in none of them.
  if (OneOf(s, {0, 1, 3, 4, 5, 8})) {
    c.SetVisible(1570, true);
    LoadCaption(1570);
  }
  if (OneOf(s, {1, 2, 3, 4, 5, 8})) { c.SetVisible(1547, true); }
  if (s == kStationQC) {
    c.SetVisible(1570, true);
    LoadCaption(1570, kCaptionCheckPcBurnInMark);
  }
  if (OneOf(s, {1, 3, 4, 5, 6, 8})) {
    c.SetVisible(1551, true);
    c.SetVisible(1641, true);
  }
  // Placed after the lists so that 1570 ends hidden for this station whatever they did; 1539,
  // hidden at the top, comes back only here.
  if (s == kStationEraseAll) {
    c.SetVisible(1570, false);
    c.SetVisible(1539, true);
    LoadCaption(1539);
  }
  Refresh();
  // Follows Refresh because it reads the box, which must already show the state's value, to decide
  // whether the size and its unit are visible.
  OnCheckSetSsdSize();
}

// Unlike a station change, this lets DeviceTypeChosen replace values in the state, so Refresh has
// to show them afterwards.
void SettingsPage::OnSelchangeDeviceType() {
  TakeControls();
  DeviceTypeChosen(state_, state_.deviceType);
  Refresh();
}

void SettingsPage::OnCheckSetSsdSize() {
  const bool on = controls_->IsChecked(ctl::kSetSsdSize);
  state_.setSsdSize = on;
  for (int id : {ctl::kSsdSizeUnit, ctl::kSsdSize}) controls_->SetVisible(id, on);
}

void SettingsPage::OnCheckBurnIn() {
  const PageControls& c = *controls_;
  TakeControls();
  c.SetCaption(1571, "MP BIN");
  const bool on = c.IsChecked(ctl::kBurnInPreTest);
  state_.burnInPreTest = on;
  if (on && IsBurnInStation(state_.station)) { c.SetEnabled(ctl::kSelfBurnInTable, false); }
  for (int id : kBurnInFwGroupIds) c.SetVisible(id, on);
  for (int id : kRdtGroupIds) c.SetVisible(id, on);
  // Checking and unchecking both preset the burn-in version, except position 3, which keeps its
  // entry. Entry 22 is "M", so with 0 in position 3 the lists read "M", "0", "1", "0", "0".
  state_.burnInFwVersion[0] = 22;
  state_.burnInFwVersion[1] = 0;
  state_.burnInFwVersion[2] = 1;
  state_.burnInFwVersion[4] = 0;
  LoadCaption(ctl::kRdtGroup);
  Refresh();
}

void SettingsPage::OnCheckSelfBurnInTable() {
  const PageControls& c = *controls_;
  TakeControls();
  SelfBurnInTableChanged(state_);
  if (IsMpStation(state_.station)) {
    // Follows the state rather than the box, since SelfBurnInTableChanged has just derived the
    // pre-test from the table box and the first MP version entry.
    for (int id : kBurnInFwGroupIds) c.SetVisible(id, state_.burnInPreTest);
    if (state_.checkSelfBurnInTable) {
      c.SetChecked(ctl::kBurnInPreTest, false);
      c.SetEnabled(ctl::kBurnInPreTest, false);
    }
  }
  Refresh();
}

// Bar code scanning excludes a fixed serial number: switching it on clears useSameSerialNum and
// disables that box and the start number. Switching it off enables both again but does not restore
// the cleared choice.
void SettingsPage::OnCheckScanBarCode() {
  const PageControls& c = *controls_;
  TakeControls();
  const bool on = state_.scanBarCode;
  if (on) {
    state_.useSameSerialNum = false;
    Refresh();
    LoadCaption(1534);
  }
  c.SetEnabled(1534, !on);
  c.SetEnabled(ctl::kStartSerialNum, !on);
}

void SettingsPage::OnCheckAutoSerial() {
  TakeControls();
  LoadCaption(1559, state_.useSameSerialNum ? kCaptionFixedSerialNum : kCaptionOwnKey);
}

// Stores the entry for one version position and patches the matching character of the label in
// place. The version starts at index 3 of the text, so entry 22 chosen in list 1 puts "M" at index
// 4.
void SettingsPage::OnSelchangeFwVersion(int list) {
  const int entry = controls_->Combo(kMpFwVersionIds[list])->currentIndex();
  // currentIndex is -1 when nothing is selected, which is no valid version entry.
  if (entry < 0) return;
  MpFwVersionChosen(state_, list, entry);
  auto* label = qobject_cast<QLabel*>(controls_->Widget(1560));
  QString text = label->text();
  const int at = 3 + list;
  // A text too short to hold this position is left unchanged.
  if (at < text.size()) text[at] = QChar(FwVersionChar(entry));
  label->setText(text);
}

void SettingsPage::OnCheckCeMapEnable() {
  TakeControls();
  CeMapEnableClicked(state_, state_.ceMapEnable);
  Refresh();
  // Needs the box as Refresh left it, since CeMapEnableClicked works on the state and enabling
  // reads the control.
  EnableCeMap();
}

}  // namespace settings
