/*
 * Drives the settings page by moving values between its widgets and one SettingsPageState, on
 * which the settings functions do the actual work. A typical handler takes the controls into the
 * state, calls such a function, then refreshes the widgets and the lock. Editing is locked until
 * the password is accepted, and a successful write locks it again. "Create Ini" alone uses a
 * second thread: it reads the drive into a copy of the state, which is handed back to the page's
 * thread for the compare and the write. While that read runs, `reading_` keeps the commands
 * disabled and the page from being left.
 */
#include "ui/settings/SettingsPage.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include "device/DeviceLibrary.h"
#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/ThreadHandOver.h"
#include "ui/mainpage/CSnSettingDlg.h"
#include "ui/mainpage/RunUnderWay.h"
#include "ui/settings/FirmwareImageChecks.h"
#include "ui/settings/FlashList.h"
#include "ui/settings/PageBinding.h"
#include "ui/settings/PageCaptions.h"
#include "ui/settings/PageGeometry.h"
#include "ui/settings/PageLayoutRules.h"
#include "ui/settings/PasswordDialog.h"
#include "ui/settings/RecipeReader.h"

namespace settings {

namespace {

constexpr int kSave = 1504, kSaveAs = 1505, kEdit = 1507, kCreateIni = 1307;
constexpr int kStationList = 1521, kStationLabel = 1540, kBusyAnimation = 1550;
constexpr int kBusyFrameMs = 150;
constexpr int kDefaultWidth = 960, kDefaultHeight = 700;

// "Test Station": StationName01 to StationName09 of the tool settings, or the number.
QStringList StationEntries() {
  // Always nine entries, an unnamed station showing its number, so position n - 1 keeps belonging
  // to station n.
  QStringList entries;
  for (int n = 1; n <= 9; ++n) {
    const std::string name = TrimText(
        plat::GetProfileString(kGeneralInfoSection, FormatText("StationName%02d", n), "", kToolSettingPath, 512));
    entries << QString::fromStdString(name.empty() ? FormatText("%02d", n) : name);
  }
  return entries;
}

}  // namespace

SettingsPage::SettingsPage(QWidget* parent) : QWidget(parent), controls_(std::make_unique<PageControls>(this)) {
  resize(kDefaultWidth, kDefaultHeight);
  // The handlers reach these dialogs and device functions through function members, so replacing a
  // member changes every handler that uses it.
  askPassword = [this](const std::optional<PasswordBytes>& file) {
    PasswordDialog dialog(file, this);
    dialog.exec();
    return dialog.answer();
  };
  chooseFile = [this](FileChoice choice) -> std::optional<std::string> {
    QString path;
    switch (choice) {
      case FileChoice::OpenBin: path = QFileDialog::getOpenFileName(this, QString(), QString(), "(*.bin)"); break;
      case FileChoice::OpenIni: path = QFileDialog::getOpenFileName(this, QString(), "param.ini", "(*.ini)"); break;
      case FileChoice::SaveIni: path = QFileDialog::getSaveFileName(this, QString(), QString(), "(*.ini)"); break;
    }
    // The dialog gives an empty path on cancel; callers see that as no value.
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
  };
  detectFlash = DetectFlash;
  enumerate = [] { ListRootDevice(); };
  openFile = [](const std::string& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(plat::ToHostPath(path))));
  };
  InitialisePage();
  Connect();
}

// The worker thread uses this page, and destroying a std::thread that is still joinable ends the
// program, so closing waits until the drive read is over.
SettingsPage::~SettingsPage() {
  if (driveRead_.joinable()) driveRead_.join();
}

void SettingsPage::InitialisePage() {
  InitialiseSettingsPage(state_);
  const PageControls& c = *controls_;
  // The entries go in before Refresh puts the state on the controls, so the station has a list to
  // be shown in.
  c.Combo(kStationList)->addItems(StationEntries());
  c.Edit(1217)->setMaxLength(40);
  c.Edit(1235)->setMaxLength(8);
  for (int id : {1655, 1552, 1550, 1560}) c.SetVisible(id, false);
  Refresh();
  SyncLock();
}

// Refresh overwrites the widgets, so a handler that changes the state calls TakeControls first;
// otherwise what the user has typed since would be lost.
void SettingsPage::Refresh() { ControlsFromState(*controls_, state_); }
void SettingsPage::TakeControls() { StateFromControls(*controls_, state_); }

// Derives the command buttons, "Edit" and the station list from the flags, so it has to run after
// each change of editMode, commandsEnabled or `reading_`. The other edit controls are switched by
// EnableEditControls.
void SettingsPage::SyncLock() {
  const PageControls& c = *controls_;
  for (int id : {kSave, kSaveAs, kCreateIni}) c.SetEnabled(id, state_.commandsEnabled && !reading_);
  c.SetEnabled(kEdit, !state_.editMode && !reading_);
  c.SetEnabled(kStationList, state_.editMode && !reading_);
  c.SetEnabled(kStationLabel, state_.editMode && !reading_);
}

void SettingsPage::LoadCaption(int id, int selector) {
  controls_->SetCaption(id, QString::fromStdString(LoadCaptionText(id, selector)));
}

// Layout and captions are done at the first showing only, and after that resizeEvent no longer
// moves the controls. The state is activated on every showing, and the edit controls start
// disabled.
void SettingsPage::OnSetActive() {
  if (layoutPending_) {
    layoutPending_ = false;
    LayoutControls(*controls_, rect());
    for (int id : CaptionedControlIds()) LoadCaption(id);
  }
  ActivateSettingsPage(state_);
  Refresh();
  LayoutAfterLoad();
  EnableEditControls(false);
  SyncLock();
}

bool SettingsPage::OnKillActive() {
  if (reading_) return false;  // the drive read ends first
  // Returning false keeps the page open. Cancel leaves the edit untouched; any other answer drops
  // the edit mode and marks the page saved, so that it is not asked about again.
  if (state_.editMode && !state_.saved) {
    if (plat::MessageBox("Exit without saving?", "", plat::MB_OKCANCEL) == plat::IDCANCEL) return false;
    state_.saved = true;
    state_.editMode = false;
    state_.commandsEnabled = false;
    SyncLock();
  }
  return true;
}

void SettingsPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Until the first showing lays the page out, a new size only moves the controls.
  if (layoutPending_) LayoutControls(*controls_, rect());
}

void SettingsPage::mouseDoubleClickEvent(QMouseEvent* event) {
  // A right double-click shows or hides the "Detect ID" button.
  if (event->button() == Qt::RightButton) {
    showDetectId_ = !showDetectId_;
    controls_->SetVisible(1778, showDetectId_);
    return;
  }
  QWidget::mouseDoubleClickEvent(event);
}

// ---- The lock ----

bool SettingsPage::RefusedDuringRun() const {
  if (!mainpage::MainPageRunActive()) return false;
  plat::MessageBox(mainpage::kRunUnderWayMessage, "", plat::MB_OK | plat::MB_ICONWARNING);
  return true;
}

void SettingsPage::OnButtonEdit() {
  if (RefusedDuringRun()) return;
  const std::optional<PasswordBytes> file = ReadPasswordFile(kPasswordFilePath);
  // Without a password file nothing is asked. The outcome also gets has_value(), which tells this
  // case from a dialog the user closed.
  const PasswordAnswer answer = file ? askPassword(file) : PasswordAnswer::Closed;
  switch (EditButtonOutcome(file.has_value(), answer)) {
    case EditOutcome::ShowFail: plat::MessageBox("Fail"); return;
    case EditOutcome::StayLocked: return;
    case EditOutcome::Unlock: break;
  }
  state_.editMode = true;
  state_.saved = false;
  state_.commandsEnabled = true;
  SyncLock();
  EnableEditControls(true);
  OnSelchangeTestStation();
}

// ---- Writing the parameter file ----

void SettingsPage::AfterWrite(bool written) {
  // The common end of the writing commands. An edit mode that is now off means the page was
  // locked, so it is laid out and disabled again; after a refusal it stays editable.
  if (written && state_.openConfigFile) openFile(TrimText(state_.paramPath));
  Refresh();
  if (!state_.editMode) {
    LayoutAfterLoad();
    EnableEditControls(false);
  }
  SyncLock();
}

void SettingsPage::OnButtonSave(bool saveAs) {
  if (RefusedDuringRun()) return;
  // The save works from the state alone, so the widgets have to be read first.
  TakeControls();
  if (!saveAs) {
    AfterWrite(Save(state_));
    return;
  }
  const std::optional<std::string> path = chooseFile(FileChoice::SaveIni);
  if (!path) return;
  AfterWrite(SaveAs(state_, *path));
}

// "Create Ini": the checks here, the drive read on a worker thread with a copy of
// the state (no widget is touched there), the compare and the write back here.
void SettingsPage::OnButtonCreateIni() {
  // A second start must be stopped here: assigning to a std::thread that is still joinable ends
  // the program.
  if (reading_ || RefusedDuringRun()) return;
  TakeControls();
  if (!BeginCreateIni(state_)) {
    AfterWrite(false);
    return;
  }
  // The controls are disabled before the thread starts, because the state that comes back replaces
  // the page's own.
  ShowBusy(true);
  // The copies of the state and the detector belong to the thread; `mutable` lets the read change
  // its copy of the state.
  driveRead_ = std::thread([this, read = state_, detect = detectFlash]() mutable {
    const bool found = ReadDriveForCreateIni(read, detect);
    QMetaObject::invokeMethod(this, plat::HandOver([this, read, found] { DriveReadDone(read, found); }),
                              Qt::QueuedConnection);
  });
}

void SettingsPage::DriveReadDone(SettingsPageState read, bool found) {
  // The worker has already queued its result, so this wait is short. It leaves the thread object
  // ready for the next read.
  if (driveRead_.joinable()) driveRead_.join();
  // Replaces the whole state, so anything put into `state_` since the read began would be lost
  // here.
  state_ = std::move(read);
  ShowBusy(false);
  const bool written = FinishCreateIni(state_, found);
  if (!written && state_.editMode) {
    // A refusal gives the page back as it was before the read.
    Refresh();
    EnableEditControls(true);
    ApplyStationLayout(state_.station);
  }
  AfterWrite(written);
}

// The busy state: the animation in place of "Create Ini", the commands and the
// edit controls disabled.
void SettingsPage::ShowBusy(bool busy) {
  // Set first because SyncLock at the end reads it. Leaving the busy state does not enable the
  // edit controls again; DriveReadDone does that after a refusal.
  reading_ = busy;
  const PageControls& c = *controls_;
  // Created at the first use and kept, so the timeout is connected only once; the page owns the
  // timer as its parent.
  if (!busyTimer_) {
    busyTimer_ = new QTimer(this);
    busyTimer_->setInterval(kBusyFrameMs);
    connect(busyTimer_, &QTimer::timeout, this, [this] {
      static const char* const kFrames[] = {"|", "/", "-", "\\"};
      busyFrame_ = (busyFrame_ + 1) % 4;
      if (auto* label = qobject_cast<QLabel*>(controls_->Widget(kBusyAnimation)))
        label->setText(QString::fromLatin1(kFrames[busyFrame_]));
    });
  }
  if (auto* label = qobject_cast<QLabel*>(c.Widget(kBusyAnimation))) {
    label->setAlignment(Qt::AlignCenter);
    label->setText(busy ? QStringLiteral("|") : QString());
  }
  c.SetVisible(kBusyAnimation, busy);
  c.SetVisible(kCreateIni, !busy);
  if (busy) {
    busyTimer_->start();
    EnableEditControls(false);
  } else {
    busyTimer_->stop();
  }
  SyncLock();
}

void SettingsPage::OnButtonLoadBin(bool burnIn) {
  TakeControls();
  // A cancelled dialog is passed on as an empty choice, leaving its handling to the chooser
  // function.
  const std::optional<std::string> chosen = chooseFile(FileChoice::OpenBin);
  if (burnIn) ChooseBurnInBin(state_, chosen);
  else ChooseMpBin(state_, chosen);
  Refresh();
  SyncLock();
}

// Only the path changes here; the chosen file is not loaded. Cancel keeps the old path.
void SettingsPage::OnButtonBrowseParamFile() {
  TakeControls();
  if (const std::optional<std::string> path = chooseFile(FileChoice::OpenIni)) state_.paramPath = *path;
  Refresh();
}

// "..." of "Start Serial Num": the page's serial-number rule in the SN Setting
// dialog; OK takes it back and shows its start number, Cancel changes nothing.
void SettingsPage::OnButtonSnSetting() {
  TakeControls();
  SerialRule& rule = state_.serial;
  mainpage::CSnSettingDlg dialog(this);
  dialog.m_strBeginSerial = rule.start;
  dialog.m_strEndSerial = rule.end;
  dialog.m_strSerialMask = rule.mask;
  dialog.m_nSnLength = rule.length;
  dialog.m_bAddDate = rule.addDate;
  dialog.m_nDateType = rule.dateType;
  dialog.m_nDatePosition = rule.datePos;
  if (dialog.exec() != QDialog::Accepted) return;
  rule.start = dialog.m_strBeginSerial;
  rule.end = dialog.m_strEndSerial;
  rule.mask = dialog.m_strSerialMask;
  rule.length = dialog.m_nSnLength;
  rule.addDate = dialog.m_bAddDate;
  rule.dateType = dialog.m_nDateType;
  rule.datePos = dialog.m_nDatePosition;
  Refresh();
}

void SettingsPage::OnSelchangeFlash() {
  TakeControls();
  // Needs the newly selected row in the state, which the TakeControls before it provides.
  ShowFlashInfo(state_);
  Refresh();
}

void SettingsPage::OnButtonManual() {
  TakeControls();
  ShowManualFlashList(state_);
  Refresh();
}

// "Detect" and "Detect ID": the button stays disabled while its drive is read.
void SettingsPage::OnButtonDetect(bool detectId) {
  if (reading_ || RefusedDuringRun()) return;  // the drives are the run's, or Create Ini's
  const int id = detectId ? 1778 : 1777;
  TakeControls();
  // The detection runs directly on this thread, so the page does not respond until it returns.
  controls_->SetEnabled(id, false);
  bool opened = false;
  if (detectId) DetectIdButton(state_, enumerate);
  else opened = DetectButton(state_, enumerate);
  Refresh();
  controls_->SetEnabled(id, true);
  // The list is dropped down only when DetectButton asked for it and the page is on screen.
  if (opened && isVisible()) controls_->Combo(1535)->showPopup();
}

}  // namespace settings
