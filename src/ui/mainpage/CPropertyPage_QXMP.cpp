/*
 * Runs the main page: it builds and places the controls, restores the stored choices, starts a run
 * and follows it to its end. The constructor creates the widgets and the CStartRun object, and
 * OnInitDialog later loads the settings and starts the display timer. From then on each timer tick
 * calls RefreshSlotDisplays, which polls the slots and the run, copies their state into the
 * widgets and notices when the run is over. runActive_ is the shared switch: SetRunActive sets it
 * and disables the settings controls, and the handlers that must not disturb a run test it.
 */
#include "ui/mainpage/CPropertyPage_QXMP.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include "device/ErrorCodeTable.h"
#include "device/FolderHelpers.h"
#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/RecipeKeys.h"
#include "engine/rules/FlashIdMask.h"
#include "platform/Clock.h"
#include "platform/DeviceChangeWatcher.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "platform/ThreadHandOver.h"
#include "run/SaveCheck.h"
#include "ui/controls/CColorEdit.h"
#include "ui/controls/CImageButton.h"
#include "ui/mainpage/DropdownComboBox.h"
#include "ui/mainpage/PageTexts.h"
#include "ui/mainpage/PortMapping.h"
#include "ui/mainpage/RunUnderWay.h"
#include "ui/mainpage/ToolSettings.h"

namespace mainpage {

namespace {

constexpr int kDisplayTickMs = 100;
constexpr int kPad = 5;
constexpr int kRowHeight = 24;
constexpr int kTopRowHeight = 64;
constexpr int kInfoRowHeight = 50;
constexpr const char* kNoDriveMessage =
    "No drive to test.\nPress Scan first, and check that the drives sit in their slots.";
constexpr const char* kSlotTestingText = "Testing";
constexpr const char* kSlotStoppingText = "Stopping";
constexpr const char* kCloseDuringRunQuestion = "A run is under way.\nStop every slot and close the program?";

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

CPropertyPage_QXMP::CPropertyPage_QXMP(QWidget* parent)
    : ctl::CPropertyPage(parent), slots_(std::make_unique<CMainPageSlots>()) {
  // The grid slots get their numbers, "1" upwards; the rest of the 48 labels stay empty.
  for (int i = 0; i < 48; ++i) m_label[i] = i < kGridSlots ? std::to_string(i + 1) : std::string();
  CreateControls();
  // The run object is handed the slots and the bookkeeping by dereference, so both must exist
  // before it and outlast it.
  startRun_ = std::make_unique<CStartRun>(*slots_, bookkeeping_);
}

// The order counts. The run goes first, while the slots it was given still exist. The watcher is
// stopped before the slot threads are waited for, and the error code table is cleared last, when
// those threads have ended. watcher_ is null if OnInitDialog did not run.
CPropertyPage_QXMP::~CPropertyPage_QXMP() {
  startRun_.reset();  // a run under way is stopped and brought to its end
  SetMainPageRunActive(false);
  if (watcher_) watcher_->Stop();
  slots_->WaitForThreads();
  ClearErrorCodeTable();
}

void CPropertyPage_QXMP::CreateControls() {
  auto button = [&](const char* text) {
    auto* b = new ctl::CImageButton(this);
    b->setText(text);
    b->SetFlatStyle(false);
    return b;
  };
  scan_ = button("Scan");
  start_ = button("Start ");
  elapsed_ = button("00:00:00");
  elapsed_->setFocusPolicy(Qt::NoFocus);
  QFont big = font();
  big.setPixelSize(22);
  big.setBold(true);
  for (QWidget* w : {static_cast<QWidget*>(scan_), static_cast<QWidget*>(start_), static_cast<QWidget*>(elapsed_)})
    w->setFont(big);

  auto colourBox = [&](const char* text) {
    auto* box = new ctl::CColorEdit(this);
    box->setEnabled(false);
    box->SetSlotFontCap(false);  // a caption, not a slot box: the slot boxes' cap leaves it alone
    box->SetWindowText(text);
    return box;
  };
  yieldBox_ = colourBox("");
  modeBox_ = colourBox("");
  setupBox_ = colourBox("");
  modeBox_->SetTextSize(22, 0);
  modeBox_->SetStatusColors(0x000000, 0xA6EBFF);
  yieldBox_->SetStatusColors(0x000000, 0xE0E0E0);
  setupBox_->SetStatusColors(0x000000, 0xE0E0E0);

  customMode_ = new QLabel(this);
  customMode_->setStyleSheet("color: rgb(255, 0, 0);");
  customMode_->setAlignment(Qt::AlignCenter);

  auto countEdit = [&] {
    auto* e = new QLineEdit("0", this);
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignRight);
    e->setFocusPolicy(Qt::ClickFocus);  // not a stop of the Tab key, nor where focus goes when Start is off
    return e;
  };
  total_ = countEdit();
  good_ = countEdit();
  bad_ = countEdit();
  totalLabel_ = new QLabel(this);
  goodLabel_ = new QLabel(this);
  badLabel_ = new QLabel(this);
  reset_ = new QPushButton("Reset", this);
  reset_->setObjectName("reset");

  iniLabel_ = new QLabel("INI :", this);
  auto* paramFile = new DropdownComboBox(this);
  // The parameter file list is handled afresh each time it drops down, except during a run, when
  // the choice must stay put.
  paramFile->onDropdown = [this] {
    if (!runActive_) OnDropdownParamFile();
  };
  paramFile_ = paramFile;
  lock_ = new QCheckBox(this);
  copy_ = new QPushButton("Copy", this);
  station_ = new QComboBox(this);
  capacity_ = new QComboBox(this);
  flashTypeFile_ = new QComboBox(this);
  flashCEType_ = new QComboBox(this);
  clear_ = new QPushButton("Clear", this);
  maskLabel_ = new QLabel("Flash ID Mask", this);
  flashIdMask_ = new QLineEdit(this);
  dontCareCe_ = new QCheckBox("Don't Care CE Number", this);
  scanAllId_ = new QCheckBox(this);
  keepSn_ = new QCheckBox("Keep SN", this);
  short_ = new QCheckBox("Short", this);
  mapByHub_ = new QCheckBox(this);
  mapByDriveNo_ = new QCheckBox(this);
  mapLock_ = new QCheckBox(this);
  slotNumberLabel_ = new QLabel(this);
  slotNumber_ = new QComboBox(this);
  slotNumber_->addItems({"8", "16", "24"});
  snLabel_ = new QLabel(this);
  serial_ = new QLineEdit(this);
  serial_->setReadOnly(true);
  modelLabel_ = new QLabel(this);
  model_ = new QLineEdit(this);
  model_->setReadOnly(true);
  snEdit_ = new QPushButton(this);
  errorList_ = new QPushButton(this);
  infoList_ = new QListWidget(this);
  infoList_->hide();
  for (auto& label : summary_) label = new QLabel(this);

  grid_ = new QWidget(this);
  // Slot numbers count from 1 while the widget arrays count from 0, hence the s - 1 throughout.
  // The click handler captures s by value, so each button keeps its own number.
  for (int s = 1; s <= kGridSlots; ++s) {
    auto* b = new QPushButton(Q(m_label[s - 1]), grid_);
    b->setObjectName(QString("slot%1").arg(s));
    connect(b, &QPushButton::clicked, this, [this, s] { OpenSlotReport(s); });
    slotButtons_[s - 1] = b;
    auto* bar = new QProgressBar(grid_);
    bar->setRange(0, 100);
    bar->setTextVisible(false);
    progress_[s - 1] = bar;
    auto* box = new ctl::CColorEdit(slots_->StatusBox(s), grid_);
    box->setEnabled(false);
    status_[s - 1] = box;
    // Slot widgets start hidden; LayoutSlots shows those that the chosen slot count needs.
    b->hide();
    bar->hide();
    box->hide();
  }

  // Names for the scripts that drive the window by its widget map (app::WidgetMap).
  const std::pair<QWidget*, const char*> names[] = {{scan_, "scan"},
                                                    {start_, "start"},
                                                    {elapsed_, "elapsed"},
                                                    {total_, "total"},
                                                    {good_, "good"},
                                                    {bad_, "bad"},
                                                    {paramFile_, "paramFile"},
                                                    {station_, "station"},
                                                    {capacity_, "capacity"},
                                                    {flashIdMask_, "flashIdMask"},
                                                    {slotNumber_, "slotNumber"},
                                                    {snEdit_, "snEdit"},
                                                    {errorList_, "errorList"},
                                                    {serial_, "serial"},
                                                    {lock_, "lock"}};
  for (const auto& [widget, name] : names) widget->setObjectName(name);
  for (int s = 1; s <= kGridSlots; ++s) status_[s - 1]->setObjectName(QString("status%1").arg(s));

  // The signals used here (clicked, activated, textEdited) come from the user and not from
  // setChecked, setCurrentIndex or setText. Restoring stored settings therefore does not run the
  // handlers, and code that needs a handler's effect has to call it, as OnInitDialog does with
  // OnSelchangeCapacity.
  connect(scan_, &QPushButton::clicked, this, [this] { OnBnClickedScan(); });
  connect(start_, &QPushButton::clicked, this, [this] { OnBnClickedStart(); });
  connect(errorList_, &QPushButton::clicked, this, [this] { OnBnClickedErrorList(); });
  connect(reset_, &QPushButton::clicked, this, [this] { OnBnClickedReset(); });
  connect(snEdit_, &QPushButton::clicked, this, [this] { OnBnClickedEdit(); });
  connect(lock_, &QCheckBox::clicked, this, [this] { OnCheckLockIni(); });
  connect(paramFile_, qOverload<int>(&QComboBox::activated), this, [this] { OnSelchangeParamFile(); });
  connect(copy_, &QPushButton::clicked, this, [this] { OnBnClickedCopy(); });
  connect(station_, qOverload<int>(&QComboBox::activated), this, [this] { OnSelchangeStation(); });
  connect(capacity_, qOverload<int>(&QComboBox::activated), this, [this] { OnSelchangeCapacity(); });
  connect(flashTypeFile_, qOverload<int>(&QComboBox::activated), this, [this] { OnSelchangeFlashTypeFile(); });
  connect(flashCEType_, qOverload<int>(&QComboBox::activated), this, [this] { OnSelchangeFlashCEType(); });
  connect(clear_, &QPushButton::clicked, this, [this] { OnBnClickedClear(); });
  connect(flashIdMask_, &QLineEdit::textEdited, this, [this] { OnChangeFlashIdMask(); });
  connect(keepSn_, &QCheckBox::clicked, this, [this] { OnCheckKeepSN(); });
  connect(short_, &QCheckBox::clicked, this, [this] { OnCheckShort(); });
  connect(slotNumber_, qOverload<int>(&QComboBox::activated), this, [this] { OnSelchangeSlotNumber(); });
  // The two mapping boxes exclude each other: a click on one unticks the other and reconfigures
  // the slots with the policy returned. Without g_bU2AMode the click changes no policy.
  connect(mapByHub_, &QCheckBox::clicked, this, [this] {
    if (!g_bU2AMode) return;
    const int policy = CheckMappingByHub(mapByHub_->isChecked());
    mapByDriveNo_->setChecked(false);
    slots_->Configure(true, policy, m_nSlotNumber);
  });
  connect(mapByDriveNo_, &QCheckBox::clicked, this, [this] {
    if (!g_bU2AMode) return;
    const int policy = CheckMappingByDriveNo(mapByDriveNo_->isChecked());
    mapByHub_->setChecked(false);
    slots_->Configure(true, policy, m_nSlotNumber);
  });
  connect(mapLock_, &QCheckBox::clicked, this, [this] {
    if (g_bU2AMode) CheckMappingLock(mapLock_->isChecked());
  });

  auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
  // The shortcut works while the page or one of its children has the focus. SetRunActive moves the
  // focus with this in mind.
  space->setContext(Qt::WidgetWithChildrenShortcut);
  connect(space, &QShortcut::activated, this, [this] { OnAccelStart(); });

  displayTimer_ = new QTimer(this);
  displayTimer_->setInterval(kDisplayTickMs);
  connect(displayTimer_, &QTimer::timeout, this, [this] { RefreshSlotDisplays(); });
}

// Order matters here. m_bLayoutDone stays false until the first layout is finished, which keeps
// resizeEvent and OnSetActive from working on a half-built page and lets LayoutSlots set the
// initial status colours. Lists are filled before a stored choice is selected in them, and the
// display timer starts last.
void CPropertyPage_QXMP::OnInitDialog() {
  m_bSingleSlotResult = false;
  m_bLayoutDone = false;
  m_bTesterWarning = 1;
  // Slot count as stored (the layout settles values other than 8, 16 and 24).
  m_nSlotNumber = ReadSlotNumber();
  // The combo entries are 8, 16 and 24, so 16 gives index 1 and 24 gives index 2. Anything else,
  // say 12, shows index 0, and the next line brings the number itself to 8.
  const int slotIndex = m_nSlotNumber == 16 ? 1 : m_nSlotNumber == 24 ? 2 : 0;
  if (m_nSlotNumber != 8 && m_nSlotNumber != 16 && m_nSlotNumber != 24) m_nSlotNumber = 8;
  slotNumber_->setCurrentIndex(slotIndex);

  const int mapping = ReadMappingType();
  g_nMappingType = mapping;
  mapByHub_->setChecked(mapping == kMappingByHub);
  mapByDriveNo_->setChecked(mapping == kMappingByDriveNo);
  mapLock_->setChecked(ReadMappingLock());
  MakeDirectoryPath(kMappingFolder);
  g_strParamIniPath = kDefaultParamIniPath;
  slots_->Configure(g_bU2AMode != 0, g_nMappingType, m_nSlotNumber);

  RefreshPageState();
  InitErrorCodeTable();
  ApplyPageSettings();
  m_bLayoutDone = true;

  RestoreParamFileChoice();
  lock_->setChecked(ReadToolText("LockIniFile") == "1");
  OnCheckLockIni();
  customMode_->setText(Q(ReadToolText("Watermark")));
  slots_->SetTimer(kTimerCustomMode, 500);
  keepSn_->setChecked(ReadToolText("KeepSN") == "1");
  FillStationCombo();
  FillCapacityList(false);
  const std::string capacity = ReadToolText("Capacity", 255);
  // SetCombo can select just what the list already holds, so FillCapacityList has to come before
  // it.
  if (!capacity.empty()) SetCombo(capacity_, capacity);
  // Selecting by code does not emit activated, so the handler is called directly, also when no
  // capacity was stored.
  OnSelchangeCapacity();
  // The saved mask is shown as saved: setting the text does not write it back.
  {
    const std::string mask = TrimText(recipe::Text("Options", "FlhIDMask", 255));
    flashIdMask_->setText(Q(mask));
    // The mask in use is set separately, because setText does not trigger the textEdited handler.
    SetFlashIdMaskText(mask);
  }
  short_->setChecked(ReadToolText("Short") == "1");
  FillFlashMapList();
  StartDeviceWatch();
  dontCareCe_->setChecked(true);
  displayTimer_->start();
}

bool CPropertyPage_QXMP::OnSetActive() {
  g_nCurrentPage = kMainPageNumber;
  // The page may become active before OnInitDialog has finished; then just the page number is
  // recorded.
  if (!m_bLayoutDone) return true;
  if (runActive_) {
    // The run's folders and files stay as they are; the refresh follows its end.
    startRun_->RefreshPageOrDefer();
    return true;
  }
  // RefreshPageState refills the parameter file list, so the choice is noted first. It is put back
  // if the same text still stands at the same index; if files were added or removed in front of
  // it, the selection made by the refill stays.
  const QString chosen = paramFile_->currentText();
  const int index = paramFile_->currentIndex();
  RefreshPageState();
  if (index >= 0 && index < paramFile_->count() && paramFile_->itemText(index) == chosen)
    paramFile_->setCurrentIndex(index);
  return true;
}

void CPropertyPage_QXMP::RefreshPageState() {
  FillParamFileList();
  // Every refresh enables all slots again. OnBnClickedStart later copies these flags into the run.
  m_bSlotEnabled.fill(true);
  ShowSaveFailure(bookkeeping_.RefreshPageState());
  m_nStation = bookkeeping_.m_nStation;
  // The list and the mode box show the one station the tool settings name (the
  // settings page may have written another one).
  station_->setCurrentIndex(m_nStation >= 1 && m_nStation <= 8 ? m_nStation : 0);
  ShowCounts();
  ShowSetupInfo();
  modeBox_->SetWindowText(bookkeeping_.m_strStationModeText);
}

void CPropertyPage_QXMP::ShowCounts() {
  total_->setText(Q(bookkeeping_.m_counts.total));
  good_->setText(Q(bookkeeping_.m_counts.good));
  bad_->setText(Q(bookkeeping_.m_counts.bad));
}

// Runs once from OnInitDialog and again on every resize after that, so whatever is done here must
// bear repeating.
void CPropertyPage_QXMP::ApplyPageSettings() {
  LayoutControls();
  for (int id :
       {1272, 1307, 1504, 1680, 1681, 1682, 1683, 1684, 1685, 1693, 1765, 1766, 1767, 1769, 1807, 1529, 1559, 1560})
    LoadMainCaption(id);
  const std::string watermark = ReadToolText("Watermark", 260);
  QFont mark("Arial");
  mark.setBold(true);
  // The size follows the length in bytes: 2 gives 80 pixels, 4 gives 60, and 5 or more gives 40.
  mark.setPixelSize(watermark.size() < 3 ? 80 : watermark.size() < 5 ? 60 : 40);
  customMode_->setFont(mark);
  customMode_->setText(Q(watermark));
  m_nSlotNumber = SettleSlotNumber();
  if (m_nSlotNumber == 24) slotNumber_->setCurrentIndex(2);
  // The grid's geometry is set by LayoutControls, so it must be read after that call.
  const QRect area = grid_->geometry();
  LayoutSlots(static_cast<unsigned>(m_nSlotNumber), 0, 0, static_cast<unsigned>(area.width()),
              static_cast<unsigned>(area.height()));
}

// Places the controls row by row from the top left. x and y form a cursor: place() moves x on, and
// each new row resets x and adds the previous row's height to y. The rows have fixed heights, so
// the grid starts at y = 221 and takes what is left of the window.
void CPropertyPage_QXMP::LayoutControls() {
  const int w = width();
  int x = kPad;
  int y = kPad;
  // Puts a widget at the cursor and moves x on by its width plus kPad: Scan at 5 with width 110
  // puts Start at 120. The order of the calls is thus the order on screen.
  auto place = [&](QWidget* widget, int width, int height) {
    widget->setGeometry(x, y, width, height);
    widget->show();
    x += width + kPad;
  };
  // Run row: Scan, Start, the elapsed time, the counts, the station's mode, the
  // "Custom Mode" label.
  place(scan_, 110, kTopRowHeight);
  place(start_, 110, kTopRowHeight);
  place(elapsed_, 130, kTopRowHeight);
  const int yieldLeft = x;
  place(yieldBox_, 420, kTopRowHeight);
  place(modeBox_, 220, kTopRowHeight);
  // The label takes the rest of the row: it starts at x = 1020, so a page 1200 wide leaves it 175.
  // The minimum of 60 keeps the width positive on a narrow page.
  place(customMode_, std::max(60, w - x - kPad), kTopRowHeight);
  {
    // The counts lie on top of the yield box, which starts at x = 370 and ends at 790. The edits
    // stand at 446, 533 and 620 and Reset at 707, so all of them fit inside it. raise() keeps
    // these siblings above the box.
    int cx = yieldLeft + 76;
    const int cy = y + 20;
    for (auto [label, edit] : {std::pair{totalLabel_, total_}, {goodLabel_, good_}, {badLabel_, bad_}}) {
      label->setGeometry(cx, cy - 16, 80, 16);
      edit->setGeometry(cx, cy, 80, kRowHeight);
      label->raise();
      edit->raise();
      label->show();
      edit->show();
      cx += 87;
    }
    reset_->setGeometry(cx, cy, 66, kRowHeight);
    reset_->raise();
    reset_->show();
  }
  // Parameter row.
  x = kPad;
  y += kTopRowHeight + 10;
  place(iniLabel_, 30, kRowHeight);
  place(paramFile_, 340, kRowHeight);
  place(lock_, 60, kRowHeight);
  place(copy_, 50, kRowHeight);
  place(station_, 110, kRowHeight);
  place(capacity_, 90, kRowHeight);
  place(flashTypeFile_, 170, kRowHeight);
  place(flashCEType_, 90, kRowHeight);
  place(clear_, 50, kRowHeight);
  // Options row.
  x = kPad;
  y += kRowHeight + kPad;
  place(maskLabel_, 90, kRowHeight);
  place(flashIdMask_, 130, kRowHeight);
  place(dontCareCe_, 170, kRowHeight);
  place(scanAllId_, 100, kRowHeight);
  place(keepSn_, 75, kRowHeight);
  place(short_, 60, kRowHeight);
  place(mapByHub_, 135, kRowHeight);
  place(mapByDriveNo_, 160, kRowHeight);
  place(mapLock_, 115, kRowHeight);
  place(slotNumberLabel_, 60, kRowHeight);
  place(slotNumber_, 55, kRowHeight);
  // Serial number row.
  x = kPad;
  y += kRowHeight + kPad;
  place(snLabel_, 40, kRowHeight);
  place(serial_, 220, kRowHeight);
  place(modelLabel_, 60, kRowHeight);
  place(model_, 200, kRowHeight);
  place(snEdit_, 90, kRowHeight);
  place(errorList_, 90, kRowHeight);
  // Parameter summary.
  x = kPad;
  y += kRowHeight + kPad;
  place(setupBox_, w - 2 * kPad, kInfoRowHeight);
  {
    const int widths[5] = {300, 300, 170, 160, 200};  // firmware, flash, CE, size, controller
    int sx = kPad + 8;
    for (int i = 0; i < 5; ++i) {
      // The summary labels lie over the lower part of the setup box and are raised for the same
      // reason as the counts.
      summary_[i]->setGeometry(sx, y + 24, widths[i], 20);
      summary_[i]->raise();
      summary_[i]->show();
      sx += widths[i] + 10;
    }
  }
  y += kInfoRowHeight + kPad;
  // Both sizes are held at zero or more, since a very small page would make them negative.
  grid_->setGeometry(kPad, y, std::max(0, w - 2 * kPad), std::max(0, height() - y - kPad));
  grid_->show();
}

// Every slot widget is hidden first, so going from 24 slots to 8 leaves none of the old ones
// behind. The cells then bring back those in use.
void CPropertyPage_QXMP::LayoutSlots(unsigned count, int top, int margin, unsigned width, unsigned height) {
  for (int i = 0; i < kGridSlots; ++i) {
    slotButtons_[i]->hide();
    progress_[i]->hide();
    status_[i]->hide();
    // Colours are reset just during the first layout; a later resize or change of slot count must
    // not wipe the colours of results on show.
    if (!m_bLayoutDone) status_[i]->SetStatusColors(0xFFFFFF, kGrayTextColor);
  }
  // The mainpage:: prefix is needed: inside this method the plain name finds the member function,
  // which hides the free one. The plan must not hold more than kGridSlots cells, because its index
  // is used on the widget arrays below.
  plan_ = mainpage::LayoutSlots(count, top, margin, width, height);
  // More rows mean lower cells, so the status text shrinks: 16 for three rows, 20 for two, 24
  // otherwise.
  const int font = plan_.rows == 3 ? 16 : plan_.rows == 2 ? 20 : 24;
  for (size_t i = 0; i < plan_.cells.size(); ++i) {
    const SlotCell& cell = plan_.cells[i];
    auto put = [](QWidget* widget, const CellRect& r) {
      widget->setGeometry(r.x, r.y, r.width, r.height);
      widget->raise();
      widget->show();
    };
    put(slotButtons_[i], cell.button);
    put(progress_[i], cell.progress);
    status_[i]->SetTextSize(font, 0);
    put(status_[i], cell.status);
  }
  UpdateSlotCaptions();
}

void CPropertyPage_QXMP::UpdateSlotCaptions() {
  for (int i = 0; i < kGridSlots; ++i) slotButtons_[i]->setText(Q(m_label[i]));
}

void CPropertyPage_QXMP::resizeEvent(QResizeEvent* event) {
  ctl::CPropertyPage::resizeEvent(event);
  // Resizes that arrive before the first layout are ignored; OnInitDialog does that layout itself.
  if (m_bLayoutDone) ApplyPageSettings();
}

void CPropertyPage_QXMP::keyPressEvent(QKeyEvent* event) { ctl::CPropertyPage::keyPressEvent(event); }

void CPropertyPage_QXMP::RefreshSlotDisplays() {
  slots_->Poll();
  // Poll returning true marks the end of the run. The controls are then released, and the counts
  // and any serial text are brought up to date, before a postponed close is carried out.
  if (runActive_ && startRun_->Poll()) {
    SetRunActive(false);
    ShowCounts();
    if (!startRun_->SerialBoxText().empty()) serial_->setText(Q(startRun_->SerialBoxText()));
    if (closeAfterRun_) {
      closeAfterRun_ = false;
      // The close is queued rather than called, so this tick finishes before the window starts to
      // close. By then runActive_ is false, so OnQueryClose no longer asks its question. With the
      // window as context object, the call is dropped if the window goes first.
      if (QWidget* top = window(); top != this) QTimer::singleShot(0, top, [top] { top->close(); });
    }
  }
  for (int s = 1; s <= kGridSlots; ++s) {
    const int value = slots_->Progress(s);
    if (progress_[s - 1]->value() != value) progress_[s - 1]->setValue(value);
  }
  elapsed_->setText(Q(slots_->m_strElapsed));
  customMode_->setVisible(slots_->m_bCustomModeLabelEnabled);
}

// The controls that are locked during a run. Scan and Start are switched separately in
// SetRunActive, while the slot buttons and the error list button are not listed and stay usable. A
// new control that changes run settings belongs in this list.
std::vector<QWidget*> CPropertyPage_QXMP::RunSettingControls() const {
  return {paramFile_, lock_,  copy_,     station_,      capacity_, flashTypeFile_, flashCEType_, clear_, flashIdMask_,
          keepSn_,    short_, mapByHub_, mapByDriveNo_, mapLock_,  slotNumber_,    snEdit_,      reset_};
}

void CPropertyPage_QXMP::SetRunActive(bool active) {
  runActive_ = active;
  SetMainPageRunActive(active);
  QWidget* focused = QApplication::focusWidget();
  // Determined before anything is disabled, because disabling the focused widget makes Qt move the
  // focus.
  const bool focusHere = focused && (focused == this || isAncestorOf(focused));
  if (active && focusHere) {
    // The button pressed goes off: the page keeps the focus (and with it the start
    // accelerator) rather than Qt handing it to the next control in line.
    setFocus(Qt::OtherFocusReason);
  }
  scan_->setEnabled(!active);
  start_->setEnabled(!active);
  for (QWidget* control : RunSettingControls()) control->setEnabled(!active);
  if (!active) {
    OnCheckLockIni();  // the lock decides the parameter file, station and capacity choices
    // Focus returns to Start if it still rests on the page itself, where the run's start had put
    // it. If the operator has moved it to another control meanwhile, it is left there.
    if (QApplication::focusWidget() == this) start_->setFocus(Qt::OtherFocusReason);
  }
}

// Shared by the Start button and the space key. The checks come first, and the page changes to its
// running state after CStartRun has accepted the start, so a refused start leaves the controls as
// they were.
void CPropertyPage_QXMP::OnBnClickedStart() {
  const bool single = m_bSingleSlotResult;
  // The flag is taken and cleared at once, so a start refused below cannot turn the next ordinary
  // click into a single-slot one.
  m_bSingleSlotResult = false;
  if (runActive_ || scanning_ || startRun_->Running()) return;
  // A mapping file that gives one disk two slots would have two runs drive it.
  const std::string mappingRefusal = slots_->MappingRefusal();
  if (!mappingRefusal.empty()) {
    plat::MessageBox("Start: " + mappingRefusal, "Start", plat::MB_OK | plat::MB_ICONERROR);
    return;
  }
  // A Start with no drive would only prepare the run's files and count an empty
  // pass (or empty passes without end): the operator is told instead.
  const SlotTable::Values drives = slots_->Slots().Snapshot();
  bool anyDrive = false;
  // One enabled slot with a drive is enough. The drive values are indexed from 1 and the enable
  // flags from 0.
  for (int s = 1; s <= kStartMaxSlot; ++s) anyDrive = anyDrive || (drives[s] != 0 && m_bSlotEnabled[s - 1]);
  if (!anyDrive) {
    plat::MessageBox(kNoDriveMessage, "Start", plat::MB_OK | plat::MB_ICONWARNING);
    return;
  }
  for (int i = 0; i < kPageSlots; ++i) startRun_->m_bSlotEnabled[i] = m_bSlotEnabled[i];
  if (!startRun_->Start(single)) return;
  scanAllId_->setChecked(false);  // slot buttons show the results again
  slots_->ForgetPendingIdentify();
  SetRunActive(true);
  // A slot number other than 0 means that a single-slot report is to be opened right away.
  if (const int slot = startRun_->TakeSingleSlotReport()) OpenSlotReport(slot);
}

void CPropertyPage_QXMP::OnAccelStart() {
  if (runActive_) return;
  // The space key starts a run just at the station kStationRDTResult; at other stations it does
  // nothing. The flag set below tells OnBnClickedStart that the start came from here.
  if (m_nStation != kStationRDTResult) return;
  m_bSingleSlotResult = true;
  OnBnClickedStart();
}

// Returns true when the window may close now. During a run the answer is false even after a Yes:
// the stop is requested, closeAfterRun_ is set, and RefreshSlotDisplays closes the window once the
// run has ended. A second attempt in between is refused without asking again.
bool CPropertyPage_QXMP::OnQueryClose() {
  if (scanning_) return false;  // the Scan's worker ends first (its waits are bounded)
  if (!runActive_ && !startRun_->Running()) return true;
  if (closeAfterRun_) return false;  // already stopping; the window closes at the run's end
  // No is the default: a Return meant for the run must not end it.
  if (plat::MessageBox(kCloseDuringRunQuestion, "Close",
                       plat::MB_YESNO | plat::MB_ICONQUESTION | plat::MB_DEFBUTTON2) != plat::IDYES)
    return false;
  closeAfterRun_ = true;
  startRun_->RequestStop();
  ShowStopping();
  return false;
}

void CPropertyPage_QXMP::ShowStopping() {
  // A slot still under test says that it is stopping; the verdict its worker sets
  // when it ends replaces that (never the other way round).
  // The slot's own text comes first ("3*Testing").
  for (ctl::CColorEdit* box : status_)
    if (box) box->Model()->ReplaceTextEnd(kSlotTestingText, kSlotStoppingText);
}

void CPropertyPage_QXMP::OnBnClickedReset() {
  if (runActive_) return;
  const std::string failure = bookkeeping_.Reset();
  ShowCounts();
  ShowSaveFailure(failure);
}

void CPropertyPage_QXMP::OnSelchangeSlotNumber() {
  // The current number goes in along with the index, and the result replaces it. The slots are
  // configured with the new count before the grid is laid out for it.
  m_nSlotNumber = SelectSlotNumber(slotNumber_->currentIndex(), m_nSlotNumber);
  slots_->Configure(g_bU2AMode != 0, g_nMappingType, m_nSlotNumber);
  const QRect area = grid_->geometry();
  LayoutSlots(static_cast<unsigned>(m_nSlotNumber), 0, 0, static_cast<unsigned>(area.width()),
              static_cast<unsigned>(area.height()));
}

void CPropertyPage_QXMP::StartDeviceWatch() {
  watcher_ = std::make_unique<plat::DeviceChangeWatcher>();
  QPointer<CPropertyPage_QXMP> self(this);
  // The event is passed to the page through a queued call, so it is handled in the page's own
  // thread from its event loop, whichever thread the watcher calls from. The QPointer is tested
  // again at that moment, since the page may be gone by then.
  watcher_->Start([self](const plat::DeviceChangeEvent& event) {
    QMetaObject::invokeMethod(self.data(), plat::HandOver([self, event] {
                                if (CPropertyPage_QXMP* page = self.data())
                                  page->OnDeviceChangeEvent(event.change, event.link);
                              }),
                              Qt::QueuedConnection);
  });
}

void CPropertyPage_QXMP::OnDeviceChangeEvent(plat::DeviceChange change, const std::string& link) {
  if (slots_) slots_->OnDeviceChange(change, link);
}

QLabel* CPropertyPage_QXMP::SummaryLabel(int id) const {
  // Ids 1760 to 1764 map to the five summary labels, 1762 to index 2 for example; any other id
  // gives nullptr, which callers must expect.
  return id >= 1760 && id <= 1764 ? summary_[id - 1760] : nullptr;
}

void CPropertyPage_QXMP::SetCombo(QComboBox* combo, const std::string& text) {
  const int index = combo->findText(Q(text), Qt::MatchExactly | Qt::MatchCaseSensitive);
  // A text that is not in the list leaves the current selection alone, so a stored value that no
  // longer exists is passed over quietly.
  if (index >= 0) combo->setCurrentIndex(index);
}

}  // namespace mainpage
