/*
 * Builds the station page and carries out its test runs. The four run buttons each hand a RunKind
 * to RunButton, which checks param.ini, detects the testers into ports_, sends the slots through
 * RunPass, RunAndPump and DefaultPass, and logs the codes that come back. The pass runs off the
 * page's thread while the page goes on handling events, so a button can be pressed in mid-run:
 * running_ marks a run, g_DetectPolling its finish phase and quitHeld_ a quit that waits for the
 * workers. Slot numbers count from 1, while the widget and code arrays count from 0.
 */
#include "legacy/CFirstPropertyPage.h"

#include <strings.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <cstdlib>

#include "device/Globals.h"
#include "device/SataTester.h"
#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "legacy/CResultMessageDlg.h"
#include "legacy/CShapedBitmapButton.h"
#include "legacy/HostInfo.h"
#include "legacy/LegacyRunLogs.h"
#include "legacy/PassWait.h"
#include "legacy/SlotLayout.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/SystemFacts.h"
#include "run/RunState.h"
#include "run/SaveCheck.h"
#include "ui/controls/CColorEdit.h"
#include "ui/controls/CImageButton.h"
#include "ui/controls/ImageButtonRules.h"

namespace legacy {

// What differs between the four run buttons.
struct CFirstPropertyPage::RunKind {
  int runMode;
  CImageButton* button;
  const char* caption;
  // Put back, with the caption, once the finish phase has changed the button to "Finish".
  int icon;
  bool readsLoopSettings;  // TestInFinity / TestLoop make the run loop
  bool finishPhase;        // QC and Initial
  bool logsAlways;         // also with Auto Detect
  bool selectedOnly;       // only selected slots take part
  uint32_t sleepMs;        // after the pool
};

namespace {

constexpr const char* kParamFile = ".\\param.ini";
constexpr const char* kMacFile = ".\\PC_MAC_Address.txt";
constexpr int kIconFinish = 283;
constexpr int kIconQC = 141;
constexpr int kIconInitial = 150;

// Settings are asked for at each use and not kept in members, so after a new param.ini is copied
// in it is enough to drop the profile cache and show the values again.
int ParamNumber(const char* section, const char* key, int fallback) {
  return plat::GetPrivateProfileInt(section, key, fallback, kParamFile);
}

std::string ParamText(const char* section, const char* key, uint32_t chars = 255) {
  return TrimText(plat::GetProfileString(section, key, "", kParamFile, chars + 1));
}

// Compares the first six characters without regard to case: "qx7310B" passes, "QX731" is too
// short.
bool IsQX7310(const std::string& text) { return text.size() >= 6 && strncasecmp(text.c_str(), "QX7310", 6) == 0; }

QRect Rect(const PixelRect& r) { return QRect(r.x, r.y, r.width, r.height); }

}  // namespace

CFirstPropertyPage::CFirstPropertyPage(QWidget* parent) : QWidget(parent) {
  setObjectName("CFirstPropertyPage");
  resize(862, 674);  // 575 by 415 dialog units of the 10-point system font
  // Widgets are made for all kRows rows, which can be more than the kSlots slots that are tested;
  // ArrangeSlots later decides which of them show.
  for (int i = 0; i < kRows; ++i) {
    status_[i] = new CColorEdit(this);
    status_[i]->setReadOnly(true);
    status_[i]->setEnabled(false);  // a disabled status box paints its status colours
    progressBars_[i] = new QProgressBar(this);
    progressBars_[i]->setRange(0, 100);
    progressBars_[i]->setTextVisible(false);
    infoBoxes_[i] = new QLineEdit(this);
    infoBoxes_[i]->setReadOnly(true);
    reportButtons_[i] = new QPushButton("...", this);
    // The handler captures this copy by value, because i changes with the loop. It is the slot
    // number, counted from 1.
    const int slot = i + 1;
    connect(reportButtons_[i], &QPushButton::clicked, this, [this, slot] { OpenSlotReport(slot); });
    // The casts give the braced list one element type, without which the loop could not deduce it.
    for (QWidget* w : {static_cast<QWidget*>(status_[i]), static_cast<QWidget*>(progressBars_[i]),
                       static_cast<QWidget*>(infoBoxes_[i]), static_cast<QWidget*>(reportButtons_[i])})
      w->hide();
  }
  auto button = [this](const char* caption, int x, int y) {
    auto* b = new CImageButton(this);
    b->setText(caption);
    b->setGeometry(x, y, 100, 56);
    return b;
  };
  reload_ = button("Reload Param", 20, 600);
  clearRecord_ = button("Clear Record", 130, 600);
  badBlock_ = button("Bad Block", 240, 600);
  pretest_ = button("Pretest", 350, 600);
  initial_ = button("Initial", 460, 600);
  qc_ = button("QC", 570, 600);
  // A button in form only: no click is connected here, and it serves as the display of the elapsed
  // time.
  time_ = button("", 700, 600);
  time_->setGeometry(700, 600, 130, 56);
  connect(qc_, &QPushButton::clicked, this, &CFirstPropertyPage::OnBnClickedQC);
  connect(initial_, &QPushButton::clicked, this, &CFirstPropertyPage::OnBnClickedInitial);
  connect(badBlock_, &QPushButton::clicked, this, &CFirstPropertyPage::OnBnClickedBadBlock);
  connect(pretest_, &QPushButton::clicked, this, &CFirstPropertyPage::OnBnClickedPretest);
  connect(clearRecord_, &QPushButton::clicked, this, &CFirstPropertyPage::OnBnClickedClearRecord);

  auto* countLabel = new QLabel("Total / Good / Bad", this);
  countLabel->setGeometry(20, 10, 160, 20);
  total_ = new QLineEdit(this);
  good_ = new QLineEdit(this);
  bad_ = new QLineEdit(this);
  int x = 20;
  for (QLineEdit* box : {total_, good_, bad_}) {
    box->setReadOnly(true);
    box->setGeometry(x, 32, 60, 24);
    x += 66;
  }
  serialLabel_ = new QLabel("Serial Number", this);
  serialLabel_->setGeometry(230, 10, 120, 20);
  serial_ = new QLineEdit(this);
  serial_->setReadOnly(true);
  serial_->setGeometry(230, 32, 300, 24);
  info_ = new QListWidget(this);
  info_->setGeometry(20, 64, 510, 100);
  profiles_ = new QComboBox(this);
  profiles_->setGeometry(560, 32, 180, 24);
  lock_ = new QCheckBox("Lock", this);
  lock_->setGeometry(750, 32, 80, 24);
  autoDetect_ = new QCheckBox("Auto Detect", this);
  autoDetect_->setGeometry(560, 64, 120, 24);
  loop_ = new QCheckBox("Loop", this);
  loop_->setGeometry(690, 64, 80, 24);
  indicator_ = new CShapedBitmapButton(this);
  indicator_->setGeometry(560, 96, 60, 60);
  detect_ = new CShapedBitmapButton(this);
  detect_->setGeometry(640, 96, 60, 60);
  connect(detect_, &QPushButton::clicked, this, &CFirstPropertyPage::OnBnClickedDetectTesters);
  // The workers read the Auto Detect box from their threads.
  connect(autoDetect_, &QCheckBox::toggled, this, [this](bool ticked) { autoDetectTicked_ = ticked; });
  connect(lock_, &QCheckBox::clicked, this, &CFirstPropertyPage::OnBnClickedLock);
  // activated comes from the operator's choice alone. Filling the list in FillProfileCombo changes
  // the current index too, and must not copy a profile over param.ini.
  connect(profiles_, qOverload<int>(&QComboBox::activated), this, [this] { OnSelchangeProfileCombo(); });
  connect(reload_, &QPushButton::clicked, this, &CFirstPropertyPage::OnBnClickedReloadParam);
  // Controls the dialog carries but never shows: nine edits (1557-1565), five
  // statics (1655, 1652-1654, 1657), the port-number static 1650, static 1579 and
  // the spare status box 1506.
  for (int i = 0; i < 9; ++i) hidden_.push_back(new QLineEdit(this));
  for (int i = 0; i < 7; ++i) hidden_.push_back(new QLabel(this));
  hidden_.push_back(new CColorEdit(this));
  for (QWidget* w : hidden_) w->hide();

  elapsedTimer_ = new QTimer(this);
  elapsedTimer_->setInterval(1000);
  connect(elapsedTimer_, &QTimer::timeout, this, &CFirstPropertyPage::ShowElapsed);
  // Worker threads only move the progress positions; the page shows them.
  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(200);
  connect(progressTimer_, &QTimer::timeout, this, [this] {
    for (int i = 0; i < kSlots; ++i) progressBars_[i]->setValue(progress_[i].GetPos());
  });
  selected_.fill(true);
}

CFirstPropertyPage::~CFirstPropertyPage() = default;

// Brings the page to its starting state. The log folders are set up before the card counts and the
// serial range are read, because both are read from the places that setup returns.
void CFirstPropertyPage::OnInitDialog() {
  ArrangeSlots();
  reload_->SetIcons(200, 0);
  qc_->SetIcons(kIconQC, 0);
  pretest_->SetIcons(194, 0);
  clearRecord_->SetIcons(134, 0);
  // Bad Block and Pretest each keep an icon of their own.
  badBlock_->SetIcons(139, 0);
  initial_->SetIcons(kIconInitial, 0);
  time_->SetIcons(270, 0);
  for (CImageButton* b : {reload_, qc_, pretest_, clearRecord_, badBlock_, initial_})
    b->SetImageAlign(ctl::kImageAbove);
  time_->SetImageAlign(ctl::kImageLeft);
  QFont font = time_->font();
  font.setPixelSize(20);
  font.setWeight(QFont::Black);
  time_->setFont(font);
  detect_->SetBitmaps(269, 269, 269, 0, 0, 0, 0, 1, 0);
  // QC and Initial can still be started while hidden: keyReleaseEvent calls their handlers for F8
  // and F4.
  initial_->hide();
  qc_->hide();
  loop_->hide();
  autoDetect_->hide();
  ResetSlotDisplays();

  // An empty working number makes ShowProductInfo fall back to the one in param.ini.
  g_strWorkingNo = "";
  FillProfileCombo();
  if (profileList_.empty()) {
    lock_->hide();
    profiles_->hide();
  }
  selected_.fill(true);
  const LogFolderSetup setup = SetupLogFolders(logKind_);
  logRoot_ = setup.root;
  serialRecord_ = setup.serialRecord;
  ShowSaveFailure(setup.failure);
  const CardCountTexts counts = ReadCardCounts(logRoot_);
  ShowCounts(counts.total, counts.good, counts.bad);

  const bool serials = ParamNumber("Options", "AutoIncreseSerialNum", 0) != 0;
  serialLabel_->setVisible(serials);
  serial_->setVisible(serials);
  if (serials) serial_->setText(QString::fromStdString(LoadSerialRange(serialRecord_)));
  ShowProductInfo();
  // 1 lets a run go ahead; OnBnClickedDetectTesters sets 0 when a tester's firmware check fails.
  startFlag_ = 1;
  // SlotReportPath reads this entry back to name the report files.
  plat::WritePrivateProfileString("PC Info", "MAC_Address", GetMacAddressText().c_str(), kMacFile);
}

// Reads param.ini again, so a slot number or product data changed while another page was in front
// shows on return.
void CFirstPropertyPage::OnSetActive() {
  ShowProductInfo();
  SetIndicatorBitmap();
  ArrangeSlots();
}

void CFirstPropertyPage::SetIndicatorBitmap() {
  indicator_->SetBitmaps(268, 268, 268, 0, 0, 0, 0, 1, 0);
  indicator_->update();
}

void CFirstPropertyPage::ArrangeSlots() {
  const std::vector<SlotRowPlace> rows = ArrangeSlotRows(ParamNumber("General Info", "SlotNumber", 24));
  for (const SlotRowPlace& row : rows) {
    // slotNo indexes the widget arrays without a check, so the layout has to keep it within 1 to
    // kRows.
    const int i = row.slotNo - 1;
    status_[i]->setGeometry(Rect(row.status));
    progressBars_[i]->setGeometry(Rect(row.progress));
    infoBoxes_[i]->setGeometry(Rect(row.info));
    reportButtons_[i]->setGeometry(Rect(row.report));
    // Rows beyond the page's 24 slots are placed but lie outside the page.
    for (QWidget* w : {static_cast<QWidget*>(status_[i]), static_cast<QWidget*>(progressBars_[i]),
                       static_cast<QWidget*>(infoBoxes_[i]), static_cast<QWidget*>(reportButtons_[i])})
      w->setVisible(row.slotNo <= kSlots);
  }
}

void CFirstPropertyPage::ResetSlotDisplays() {
  for (int i = 0; i < kSlots; ++i) {
    status_[i]->Model()->SetStatusColors(0x0000FF, 0x000000);
    status_[i]->Model()->SetText(FormatText(" %d ", i + 1));
    // The shared position and the bar are both set, because the timer that copies one to the other
    // runs only during a run. A position left alone would bring the old value back at the next
    // tick.
    progress_[i].SetPos(0);
    progressBars_[i]->setValue(0);
  }
}

void CFirstPropertyPage::ShowProductInfo() {
  info_->clear();
  const std::string controller = ParamText("Device Info", "ControllerType");
  const bool supported = IsQX7310(controller);
  // A working number held in the global takes precedence over the file's.
  std::string order = g_strWorkingNo.Get();
  if (order.empty()) order = ParamText("General Info", "WorkingNo");
  std::string binName;
  if (supported) {
    const std::string bin = ParamText("Device Info", "ISP_MPBINCode");
    // Keeps what follows the last backslash: "fw\a.bin" gives "a.bin", and a name without one is
    // kept whole. For an unsupported controller the line stays blank.
    binName = bin.substr(bin.find_last_of('\\') == std::string::npos ? 0 : bin.find_last_of('\\') + 1);
  }
  const int capacity = ParamNumber("Flash Info", "Flh_Capacity", 0);
  // The value counts megabytes, and whole gigabytes are shown from 1024 up: 1023 gives "1023 MB",
  // 1536 gives "1 GB" as the division drops the rest.
  const std::string size = capacity > 1023 ? FormatText("%d GB", capacity / 1024) : FormatText("%d MB", capacity);
  const std::string lines[] = {
      "Info Source : param.INI ",
      "(1) Working Order : " + order,
      "(2) Controller Type : " + controller,
      "(3) Model Name : " + ParamText("General Info", "ModelName"),
      "(4) ISP_FW Code : " + binName,
      "(5) SSD Total Capacity : " + size,
      "      DDR Size : " + ParamText("Options", "DDRSize") + " MB",
      "(6) Flash MakeCode : " + ParamText("Flash Info", "Flh_MakeCode"),
      "(7) Flash Type : " + ParamText("Flash Info", "Flh_Type"),
      "(8) Flash Number : " + ParamText("Flash Info", "Flh_Number"),
      "(9) Flash ID : " + ParamText("Flash Info", "Flh_ID"),
  };
  for (const std::string& line : lines) info_->addItem(QString::fromStdString(line));
}

void CFirstPropertyPage::ShowCounts(const std::string& total, const std::string& good, const std::string& bad) {
  total_->setText(QString::fromStdString(total));
  good_->setText(QString::fromStdString(good));
  bad_->setText(QString::fromStdString(bad));
}

void CFirstPropertyPage::OnBnClickedClearRecord() {
  ResetSlotDisplays();
  ShowCounts("0", "0", "0");
  const std::string failure = ClearCardCounts(LegacyRunLogPaths(logRoot_, logKind_).total);
  if (failure.empty()) return;
  // The boxes show what the log holds, not counts that were never saved.
  const CardCountTexts counts = ReadCardCounts(logRoot_);
  ShowCounts(counts.total, counts.good, counts.bad);
  ShowSaveFailure(failure);
}

// Finds which slots have a tester and checks each one found. ports_ ends with the port of each
// slot, 0 standing for none. RunButton calls this at the start of a pass, and the Detect button on
// its own.
void CFirstPropertyPage::OnBnClickedDetectTesters() {
  // In this mode ports_ is left as it is; RunPass fills in slot 1 for the kinds that take selected
  // slots.
  if (g_bU2AMode) return;
  ports_.fill(0);
  firmwareMark_.fill(0);
  pageMark_.fill(0);
  bool found = false;
  // Collected apart from ports_, which is already zeroed: when detection fails, the slots then
  // count as having no drive. Element 0 is unused.
  std::array<int, kSlots + 1> ports{};
  bool detected = false;
  // A finder that has been set takes the place of the real detection.
  if (testerFinder_) {
    detected = testerFinder_(ports);
  } else {
    CSataTester tester;
    detected = tester.DetectSATATesters();
    for (int slot = 1; slot <= kSlots; ++slot) ports[slot] = tester.m_SlotDrive[slot];
  }
  if (!detected) {
    plat::MessageBox("Detect SATA Testers failed !!!", "", plat::MB_OK);
    return;
  }
  for (int slot = 1; slot <= kSlots; ++slot) {
    infoBoxes_[slot - 1]->clear();
    if (ports[slot] == 0) continue;
    ports_[slot] = ports[slot];
    // The box shows the slot number, not the port.
    infoBoxes_[slot - 1]->setText(QString::number(slot));
    found = true;
  }
  if (!found) plat::MessageBox("Detect SATA Testers failed !!!", "", plat::MB_OK);
  for (int slot = 1; slot <= kSlots; ++slot) {
    if (ports_[slot] == 0) continue;
    // 240 marks a failed check and 0 a passed or skipped one. The firmware check comes first
    // because it stores testerVersion_, which the page check reads.
    if (!CheckTesterFirmware(ports_[slot], slot)) firmwareMark_[slot] = 240;
    if (!CheckTesterPage(ports_[slot], slot)) pageMark_[slot] = 240;
  }
  for (int slot = 1; slot <= kSlots; ++slot) {
    if (firmwareMark_[slot] != 240) continue;
    plat::MessageBox(FormatText("Error: T_x08 !\nTesters_%s need update new firmware after V%d.%02x\n",
                                FormatText("%d,", slot).c_str(), 3, 8),
                     "", plat::MB_OK);
    // The run that asked for the detection reads this flag afterwards and gives up. Only a
    // firmware mark clears it; a page mark does not.
    startFlag_ = 0;
  }
}

bool CFirstPropertyPage::CheckTesterFirmware(int port, int slot) {
  CMPEngine engine(port, 1, slot, logRoot_, status_[0]->Model().get());
  const bool ok = engine.CheckTesterVersion(false);
  if (ok) testerVersion_ = engine.Slot().board.fwVersion;
  // The board type is kept even when the version check fails.
  testerType_[slot] = engine.Slot().board.type;
  return ok;
}

bool CFirstPropertyPage::CheckTesterPage(int port, int slot) {
  CMPEngine engine(port, 1, slot, logRoot_, status_[0]->Model().get());
  const bool ok = engine.ReadTesterPage();
  testerType_[slot] = engine.Slot().board.type;
  if (ok && engine.Slot().board.type == 4) {
    const std::string version = TrimText(testerVersion_);
    if (version.size() >= 2) {
      const int major = version[0] - '0';
      // The first character is the major number and the last two are the minor one in hexadecimal:
      // "3.08" gives 3 and 8, and the voltage is kept; "2.08" gives major 2, and it is not.
      const int minor = static_cast<int>(std::strtol(version.substr(version.size() - 2).c_str(), nullptr, 16));
      if (major > 2 && minor > 2) testerPageValue_[slot] = engine.Slot().board.outputVoltage;
    }
  }
  return ok;
}

void CFirstPropertyPage::OnBnClickedLock() { profiles_->setEnabled(!lock_->isChecked()); }

void CFirstPropertyPage::EnableRunButtons(bool enable) {
  for (QWidget* w :
       std::initializer_list<QWidget*>{badBlock_, pretest_, qc_, initial_, reload_, clearRecord_, profiles_, lock_})
    w->setEnabled(enable);
  // The loop has just enabled the profile list as well, so the Lock box is applied again;
  // otherwise a run would unlock it.
  if (enable) OnBnClickedLock();
}

void CFirstPropertyPage::FillProfileCombo() {
  profileList_ = ListParamProfiles(".");
  profiles_->clear();
  for (const std::string& name : profileList_) profiles_->addItem(QString::fromStdString(name));
}

void CFirstPropertyPage::OnBnClickedReloadParam() {
  QFileDialog dialog(this, "Open");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setDirectory(QDir::currentPath());
  // Sent before exec, which blocks until the dialog closes, so a listener can still set up or
  // drive the dialog.
  Q_EMIT paramFileDialogOpening(&dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  ReloadParamFrom(dialog.selectedFiles().first().toStdString());
}

void CFirstPropertyPage::ReloadParamFrom(const std::string& chosen) {
  const ProfileCopy copy = CopyProfileOver(chosen, kParamFile);
  if (copy == ProfileCopy::Copied)
    plat::MessageBox("Load file Success !!!", "", plat::MB_OK | plat::MB_ICONINFORMATION);
  else if (copy == ProfileCopy::Failed) plat::MessageBox("Load file Fail !!!", "", plat::MB_OK | plat::MB_ICONERROR);
  // The file was replaced without going through the profile functions, so what they hold of it is
  // dropped before the next read.
  plat::InvalidateProfileCache();
  plat::WritePrivateProfileString("Serial Number", "Last Serial Number", "",
                                  LegacyRunLogPaths(logRoot_, logKind_).total.c_str());
  ShowProductInfo();
}

// Works like ReloadParamFrom but gives no message about the copy, and then sets up the log folders
// again, so that later logs and reports use the root returned for the new settings.
void CFirstPropertyPage::OnSelchangeProfileCombo() {
  const std::string name = TrimText(profiles_->currentText().toStdString());
  if (name.empty()) return;
  CopyProfileOver(".\\" + name, kParamFile);
  plat::InvalidateProfileCache();
  ShowProductInfo();
  const LogFolderSetup setup = SetupLogFolders(logKind_);
  logRoot_ = setup.root;
  serialRecord_ = setup.serialRecord;
  ShowSaveFailure(setup.failure);
}

std::string CFirstPropertyPage::SlotReportPath(int slot) const {
  std::string mac = TrimText(plat::GetProfileString("PC Info", "MAC_Address", "", kMacFile, 21));
  // Without a stored MAC address the computer's name identifies the station in the file name.
  if (mac.empty()) mac = plat::ComputerName();
  return FormatText("%s\\D_Reports\\%s_%d_Report.txt", logRoot_.c_str(), mac.c_str(), slot);
}

void CFirstPropertyPage::OpenSlotReport(int slot) {
  std::string folder = GetModuleDirectory() + "\\" + logRoot_ + "\\D_Reports\\";
  // Turns the joined path into a plain one: "C:\App\.\Log\D_Reports\" loses its ".\" and becomes
  // "C:\App\Log\D_Reports\". The next loop reduces doubled backslashes to one. Both end because
  // each step shortens the text.
  for (size_t at; (at = folder.find(".\\")) != std::string::npos;) folder.erase(at, 2);
  for (size_t at; (at = folder.find("\\\\")) != std::string::npos;) folder.erase(at, 1);
  const std::string path = SlotReportPath(slot);
  Q_EMIT slotReportOpening(slot, QString::fromStdString(path), QString::fromStdString(folder));
  CResultMessageDlg dialog(this);
  dialog.SetTesterNumber(slot);
  dialog.SetFilePath(path);
  dialog.SetFolder(folder);
  dialog.exec();
}

// Minimised, the page shows the application's icon centred.
void CFirstPropertyPage::paintEvent(QPaintEvent* event) {
  const QIcon icon = windowIcon();
  if (!isMinimized() || icon.isNull()) return QWidget::paintEvent(event);
  QPainter painter(this);
  painter.eraseRect(rect());
  const int size = style()->pixelMetric(QStyle::PM_LargeIconSize);
  painter.drawPixmap((width() - size + 1) / 2, (height() - size + 1) / 2, icon.pixmap(size));
}

void CFirstPropertyPage::ShowElapsed() {
  const uint64_t seconds = (plat::NowMs() - startClock_) / 1000;
  // Minutes wrap at the hour: 3725 seconds show as "02:05".
  time_->setText(QString::fromStdString(FormatText("%02d:%02d", int(seconds / 60 % 60), int(seconds % 60))));
}

void CFirstPropertyPage::keyPressEvent(QKeyEvent* event) {
  // Accepting Escape keeps it from a dialog around the page, which would close on it.
  if (event->key() == Qt::Key_Escape) return event->accept();
  QWidget::keyPressEvent(event);
}

// Calls the handlers directly, whatever the state of the buttons. RunButton itself has to sort out
// a key released during a run or a finish phase.
void CFirstPropertyPage::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F8) OnBnClickedQC();
  if (event->key() == Qt::Key_F4) OnBnClickedInitial();
  QWidget::keyReleaseEvent(event);
}

// The four flags follow RunKind's order: loop settings, finish phase, logs always, selected slots
// only.
void CFirstPropertyPage::OnBnClickedQC() { RunButton({kModeQC, qc_, "QC", kIconQC, true, true, false, true, 1000}); }
void CFirstPropertyPage::OnBnClickedInitial() {
  RunButton({kModeInitial, initial_, "Initial", kIconInitial, true, true, false, true, 500});
}
// Bad Block and Pretest make one pass over the slots that have a tester, selected or not, without
// a finish phase, and write the logs in an Auto Detect pass too.
void CFirstPropertyPage::OnBnClickedBadBlock() {
  RunButton({kModeBadBlock, badBlock_, "Bad Block", 139, false, false, true, false, 1000});
}
void CFirstPropertyPage::OnBnClickedPretest() {
  RunButton({kModePretest, pretest_, "Pretest", 194, false, false, true, false, 1000});
}

// Carries out a whole run and returns when it is over. Events are handled meanwhile, so a second
// press enters here while the first call is still active. The finish-phase test has to precede the
// running_ test: running_ is set during that phase too, and a press on "Finish" would otherwise be
// ignored.
void CFirstPropertyPage::RunButton(const RunKind& kind) {
  const bool looping = kind.readsLoopSettings &&
                       (ParamNumber("RD Debug", "TestInFinity", 0) == 1 || ParamNumber("RD Debug", "TestLoop", 0) != 0);
  // A press during a finish phase ends it; the phase restores its button.
  if (g_DetectPolling != 0) {
    if (kind.finishPhase && kind.runMode == kModeInitial && looping) return;
    if (kind.finishPhase) kind.button->setEnabled(false);
    else qc_->setEnabled(false);
    // Clearing the flag is the signal to end; the outer call, still waiting in RunPass, then
    // restores its button.
    g_DetectPolling = 0;
    return;
  }
  // A run is in progress: a second one would post workers under the running ones.
  if (running_) return;

  SetIndicatorBitmap();
  // One code for each row, so a slot left out of the pass is logged as not run.
  std::vector<std::string> codes(kRows, kCodeNotRun);
  logKind_ = kLogKindQC;
  if (!plat::FileExists(kParamFile)) {
    plat::MessageBox("Don't found param.ini file !!!", "", plat::MB_OK);
    return;
  }
  if (!plat::FileExists(kMacFile))
    plat::WritePrivateProfileString("PC Info", "MAC_Address", GetMacAddressText().c_str(), kMacFile);
  const std::string controller = ParamText("Device Info", "ControllerType", 20);
  if (!IsQX7310(controller)) {
    plat::MessageBox(
        FormatText("[Device Info]\r\nControllerType=%s\r\non param.ini file NOT correctly !!!", controller.c_str()), "",
        plat::MB_OK);
    return;
  }

  // Set after the checks above, so their early returns have nothing to undo.
  running_ = true;
  g_bStopAll = 0;
  bool stop = false;
  bool infinite = false;
  progressTimer_->start();
  do {
    // A missing TestLoop gives one pass, and TestLoop=3 gives three. The fallback is 0 where
    // `looping` is worked out, so a missing key does not count as looping and the finish phase
    // still follows.
    int passes = kind.readsLoopSettings ? ParamNumber("RD Debug", "TestLoop", 1) : 1;
    time_->setText("00:00");
    startClock_ = plat::NowMs();
    elapsedTimer_->start();
    infinite = kind.readsLoopSettings && ParamNumber("RD Debug", "TestInFinity", 0) == 1;
    // An endless run makes one pass in each round of the outer loop, which reads the settings and
    // restarts the clock every time.
    if (infinite) passes = 1;
    for (int pass = 0; pass < passes && !stop && !quitHeld_; ++pass) {
      time_->setText("");
      const uint64_t passStart = plat::NowMs();
      EnableRunButtons(false);
      g_SlotResult.SetAll(kSlotResultIdle);
      // Repeated for each pass, so a tester connected or removed since the last one is noticed.
      OnBnClickedDetectTesters();
      ResetSlotDisplays();
      ShowProductInfo();
      // A failed firmware check ends the run before a worker starts. The flag does not count for
      // selected slots in U2A mode, where detection was skipped. It returns to 1 so that the next
      // press checks afresh.
      if ((!g_bU2AMode || !kind.selectedOnly) && startFlag_ == 0) {
        EnableRunButtons(true);
        startFlag_ = 1;
        running_ = false;
        progressTimer_->stop();
        return;
      }
      // The workers of an Auto Detect pass count each drive in the logs themselves;
      // what the box showed when the pass began holds for the whole pass.
      const bool autoDetectPass = autoDetect_->isChecked();
      // Leaves the pass loop only; an endless run goes round again and looks for testers once
      // more.
      if (!RunPass(kind, kind.runMode, codes, false)) break;
      plat::SleepMs(kind.sleepMs);
      stop = g_bStopAll != 0;
      if (!autoDetectPass || kind.logsAlways) {
        const CardCounts cards = WriteRunLogs(logRoot_, logKind_, codes, kSlots);
        ShowCounts(std::to_string(cards.total), std::to_string(cards.good), std::to_string(cards.bad));
        ShowSaveFailure(cards.failure);
      }
      if (kind.finishPhase) {
        elapsedTimer_->stop();
      } else {
        const uint64_t seconds = (plat::NowMs() - passStart) / 1000;
        // Minutes do not wrap here, unlike in ShowElapsed: 3725 seconds show as "62:05".
        time_->setText(QString::fromStdString(FormatText("%02d:%02d", int(seconds / 60), int(seconds % 60))));
      }
      if (kind.finishPhase && !autoDetectPass && !looping && !quitHeld_) {
        // Set before the phase starts, so that a press during it takes the first branch of
        // RunButton and ends it.
        g_DetectPolling = 1;
        // The buttons must work now, as pressing one is how the operator ends the phase. Clear
        // Record stays off.
        EnableRunButtons(true);
        clearRecord_->setEnabled(false);
        kind.button->SetIcons(kIconFinish, 0);
        kind.button->setText("Finish");
        // The phase gets its own codes, so `codes` keeps the results of the test.
        std::vector<std::string> watchCodes(kRows, kCodeNotRun);
        RunPass(kind, kModeFinish, watchCodes, true);
        // Also cleared here for a phase that ended without a press; otherwise the next press would
        // be taken for "Finish".
        g_DetectPolling = 0;
        kind.button->SetIcons(kind.icon, 0);
        kind.button->setText(kind.caption);
        kind.button->setEnabled(true);
      }
    }
  } while (!stop && infinite && !quitHeld_);
  // The elapsed time stops with the run.
  elapsedTimer_->stop();
  progressTimer_->stop();
  // The positions may have moved since the timer's last tick, so the final ones are shown now.
  for (int i = 0; i < kSlots; ++i) progressBars_[i]->setValue(progress_[i].GetPos());
  EnableRunButtons(true);
  running_ = false;
  // The quit held back while the workers ran.
  if (quitHeld_) {
    // Held until here so that the logs are written and the controls restored before the
    // application ends.
    quitHeld_ = false;
    QCoreApplication::quit();
  }
}

// One phase over the slots; false when Loop is ticked and no slot holds a drive.
bool CFirstPropertyPage::RunPass(const RunKind& kind, int runMode, std::vector<std::string>& codes, bool keepState) {
  std::vector<PassSlot> passSlots;
  // Detection does nothing in this mode, so slot 1 is given port 1 to take part.
  if (g_bU2AMode && kind.selectedOnly) ports_[1] = 1;
  for (int slot = 1; slot <= kSlots; ++slot) {
    if (kind.selectedOnly && !selected_[slot]) continue;
    if (ports_[slot] == 0) {
      // Told apart from kCodeNotRun, which an unselected slot keeps.
      codes[slot - 1] = kCodeNoDrive;
      continue;
    }
    // The workers get plain pointers to the page's status model and position. These stay valid
    // because the page waits in RunAndPump until the workers have ended.
    passSlots.push_back({slot, ports_[slot], status_[slot - 1]->Model().get(), &progress_[slot - 1]});
  }
  // Without Loop an empty pass counts as done, and DefaultPass returns at once.
  if (loop_->isChecked() && passSlots.empty()) return false;
  RunAndPump(runMode, passSlots, codes, keepState);
  return true;
}

// Runs the workers on a helper thread and handles the page's events until every
// one has ended (PassWait.h). A quit requested meanwhile ends a finish phase (its
// workers only watch the slots) and the run after the pass; the page quits then.
void CFirstPropertyPage::RunAndPump(int runMode, const std::vector<PassSlot>& passSlots,
                                    std::vector<std::string>& codes, bool keepState) {
  // The lambdas use this call's arguments by reference, and the helper thread writes `codes`. Both
  // work because the call returns only after the workers have ended, and the page reads the codes
  // after that.
  const bool quit = RunWhilePumping(
      [&] {
        if (passRunner_) passRunner_(runMode, passSlots, codes);
        else DefaultPass(runMode, passSlots, codes, keepState);
      },
      [] { g_DetectPolling = 0; });
  // Only ever set here, so a later pass without a quit request does not lose an earlier one.
  if (quit) quitHeld_ = true;
}

// Runs on the helper thread, so it leaves the widgets alone and hands its results over in `codes`
// and lastRecords_.
void CFirstPropertyPage::DefaultPass(int runMode, const std::vector<PassSlot>& passSlots,
                                     std::vector<std::string>& codes, bool keepState) {
  if (passSlots.empty()) return;
  CStationPass pass(passSlots, logRoot_);
  pass.UsePool(&pool_);
  // The workers get the live flag, so a box ticked or cleared in mid-pass reaches them, while
  // RunButton goes by the value it took when the pass began.
  pass.SetLoopCheck(&autoDetectTicked_);
  pass.SetRunMode(runMode);
  if (keepState) pass.KeepRunState();
  pass.Run();
  // `codes` needs kRows entries; an outcome outside that range is dropped, and slots without one
  // keep the code they had.
  for (const CStationPass::Outcome& outcome : pass.Outcomes())
    if (outcome.slotNo >= 1 && outcome.slotNo <= kRows) codes[outcome.slotNo - 1] = outcome.code;
  // The slot watches of a run's other passes test nothing and leave no record.
  for (const PassSlot& slot : passSlots)
    if (std::optional<SlotOutcome> record = pass.Record(slot.slotNo)) lastRecords_[slot.slotNo] = std::move(*record);
}

// Returns a copy of the slot's last record, or nothing when it has none yet. A pass that leaves no
// record does not remove the earlier one, so the test's record outlasts the finish phase.
std::optional<SlotOutcome> CFirstPropertyPage::SlotRecord(int slot) const {
  const auto found = lastRecords_.find(slot);
  if (found == lastRecords_.end()) return std::nullopt;
  return found->second;
}

}  // namespace legacy
