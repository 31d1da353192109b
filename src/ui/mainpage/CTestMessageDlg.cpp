/*
 * Shows one slot's result and follows its report file from a second thread. Each show starts over:
 * OnInitDialog() fills the texts and the channel lists, creates a new ReportFollower and then
 * starts the reader. The reader touches no widget; PollAndPost() queues each change to the UI
 * thread, where Apply() puts it into the list. The follower and the stop flag are shared between
 * the threads under mutex_. Every way out goes through StopReader(), which joins the thread before
 * the dialog closes or is destroyed.
 */
#include "ui/mainpage/CTestMessageDlg.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>
#include <chrono>

#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "platform/Paths.h"
#include "platform/ThreadHandOver.h"
#include "run/RunFileNames.h"
#include "ui/controls/CReportListCtrl.h"
#include "ui/mainpage/BlockInfoView.h"
#include "ui/mainpage/DialogCaptions.h"

namespace mainpage {

namespace {

constexpr auto kReportPollPeriod = std::chrono::milliseconds(100);
constexpr const char* kCaptionSection = "Result Dialog";
// CE 0 to 7 belong to the list of channel 0, CE 8 to 15 to that of channel 1.
constexpr int kCesPerChannel = 8;
// Column widths of the channel lists in elevenths of the list's width.
constexpr int kListUnits = 11;

QString Local(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// The text can be selected with the mouse, so the operator can copy an error code or message.
QLabel* SunkenText(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

ctl::CReportListCtrl* ChannelListWidget(QWidget* parent) {
  auto* list = new ctl::CReportListCtrl(parent);
  list->SetSortable(false);
  list->SetCheckboxMode(ctl::kCheckNone);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A first height for eight rows and a header, needed while the list is still empty;
  // PrepareChannelLists() replaces it with the measured one. With both scroll bars off, a row that
  // does not fit would be out of sight.
  list->setFixedHeight(list->verticalHeader()->defaultSectionSize() * (kCesPerChannel + 1) + 2 * list->frameWidth());
  list->setMinimumWidth(400);
  return list;
}

}  // namespace

CTestMessageDlg::CTestMessageDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Test Message");
  stateCaption_ = new QLabel("State :", this);
  codeCaption_ = new QLabel("Error Code :", this);
  messageCaption_ = new QLabel("Error Message:", this);
  state_ = SunkenText(this);
  errorCode_ = SunkenText(this);
  messageHead_ = SunkenText(this);
  messageTail_ = SunkenText(this);
  report_ = new QListWidget(this);
  report_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  report_->setUniformItemSizes(true);
  report_->setMinimumHeight(150);

  rdtGroup_ = new QGroupBox("RDT Result", this);
  channel0_ = ChannelListWidget(rdtGroup_);
  channel1_ = ChannelListWidget(rdtGroup_);
  viewLabel_ = new QLabel("All Bad Spec :", rdtGroup_);
  overLimit_ = new QLabel(rdtGroup_);
  overLimit_->setWordWrap(true);
  overLimit_->setMinimumWidth(400);
  auto* group = new QGridLayout(rdtGroup_);
  group->addWidget(new QLabel("Channel 0", rdtGroup_), 0, 0);
  group->addWidget(new QLabel("Channel 1", rdtGroup_), 0, 1);
  group->addWidget(channel0_, 1, 0);
  group->addWidget(channel1_, 1, 1);
  auto* spec = new QHBoxLayout;
  spec->addWidget(viewLabel_);
  spec->addWidget(overLimit_, 1);
  group->addLayout(spec, 2, 0, 1, 2);

  viewButton_ = new QPushButton("Bad", this);
  openFile_ = new QPushButton("Open File", this);
  openFolder_ = new QPushButton("Open Folder", this);
  cancel_ = new QPushButton("Cancel", this);
  // With auto-default off and no default button set, Enter clicks none of these unasked.
  for (QPushButton* b : {viewButton_, openFile_, openFolder_, cancel_}) b->setAutoDefault(false);

  auto* top = new QGridLayout;
  top->addWidget(stateCaption_, 0, 0);
  top->addWidget(state_, 0, 1);
  top->addWidget(codeCaption_, 0, 2);
  top->addWidget(errorCode_, 0, 3);
  top->addWidget(messageCaption_, 1, 0);
  top->addWidget(messageHead_, 1, 1, 1, 3);
  top->addWidget(messageTail_, 2, 1, 1, 3);
  top->setColumnStretch(1, 1);
  top->setColumnStretch(3, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(viewButton_);
  buttons->addWidget(openFile_);
  buttons->addWidget(openFolder_);
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(report_, 1);
  layout->addWidget(rdtGroup_);
  layout->addLayout(buttons);

  // By default the verb is ignored: the desktop picks the program for a file and for a folder
  // alike. The handlers below read the path members at the click, so the caller can set them after
  // construction.
  shellOpen = [](const char*, const QString& hostPath) { QDesktopServices::openUrl(QUrl::fromLocalFile(hostPath)); };
  connect(viewButton_, &QPushButton::clicked, this, &CTestMessageDlg::FillBlockInfoView);
  connect(openFile_, &QPushButton::clicked, this,
          [this] { shellOpen("open", QString::fromStdString(plat::ToHostPath(m_strReportFile))); });
  connect(openFolder_, &QPushButton::clicked, this,
          [this] { shellOpen("explore", QString::fromStdString(plat::ToHostPath(m_strReportFolder))); });
  connect(cancel_, &QPushButton::clicked, this, &CTestMessageDlg::reject);

  // The accelerator comes before any control sees the key.
  installEventFilter(this);
  // findChildren() returns just the widgets that exist now, at any depth, so this has to stay
  // behind the creation of the last control; one added later would keep Space for itself.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// The dialog may be destroyed without reject() having run, and destroying a std::thread that is
// still joinable ends the program.
CTestMessageDlg::~CTestMessageDlg() { StopReader(); }

// The flag is raised before the work, so a show event arriving during OnInitDialog() cannot start
// a second reader. A restored window also gets a show event and must not start over; only reject()
// lowers the flag.
void CTestMessageDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
}

// The order matters. Activating the layout gives the lists their real width, from which
// PrepareChannelLists() computes the columns, and FillBlockInfoView() needs the rows made there.
// The reader comes last, when stop_ is false again and the follower exists; with stop_ left over
// from an earlier close its loop would end at once.
void CTestMessageDlg::OnInitDialog() {
  setWindowTitle(QString::fromStdString(FormatText("Result :  Tester [ %d ]", m_nSlot)));
  report_->clear();
  LoadCaptions();
  state_->setText(Local(m_strState));
  errorCode_->setText(Local(m_strErrorCode));
  const MessageSplit message = SplitErrorMessage(m_strErrorMessage);
  messageHead_->setText(Local(message.head));
  messageTail_->setText(Local(message.tail));
  // The button's caption selects the view that FillBlockInfoView() shows next, so at this station
  // the dialog opens with the "RDT" view.
  if (GetTestStation() == kStationRDTResult) viewButton_->setText("RDT");
  layout()->activate();
  PrepareChannelLists();
  FillBlockInfoView();
  channel0_->setEnabled(m_bRdtResult);
  channel1_->setEnabled(m_bRdtResult);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
    follower_ = std::make_unique<ReportFollower>(m_strReportFile);
  }
  reader_ = std::thread([this] { ReaderThreadProc(); });
}

void CTestMessageDlg::LoadCaptions() {
  ApplyCaptions(kCaptionSection, {
                                     {openFile_, "IDC_BTN_OPEN_FILE"},
                                     {openFolder_, "IDC_BTN_OPEN_FOLDER"},
                                     {stateCaption_, "IDC_STATIC_STATE"},
                                     {codeCaption_, "IDC_STATIC_ERR_CODE"},
                                     {messageCaption_, "IDC_STATIC_ERR_MSG"},
                                     {rdtGroup_, "IDC_STATIC_RDT_LOG"},
                                 });
}

// Rebuilds both lists from nothing, as the dialog can be shown more than once. The last column
// takes what the integer division leaves over: a width of 400 gives units of 36, so 36 + 4 * 72 =
// 324 and 76 for P3.
void CTestMessageDlg::PrepareChannelLists() {
  const int unit = channel0_->viewport()->width() / kListUnits;
  const int client = channel0_->viewport()->width();
  for (ctl::CReportListCtrl* list : {channel0_, channel1_}) {
    list->setRowCount(0);
    list->DeleteAllColumns();
    list->InsertReportColumn(0, "CE", ctl::kAlignCenter, unit);
    list->InsertReportColumn(1, "All", ctl::kAlignCenter, 2 * unit);
    list->InsertReportColumn(2, "P0", ctl::kAlignCenter, 2 * unit);
    list->InsertReportColumn(3, "P1", ctl::kAlignCenter, 2 * unit);
    list->InsertReportColumn(4, "P2", ctl::kAlignCenter, 2 * unit);
    list->InsertReportColumn(5, "P3", ctl::kAlignCenter, client - 9 * unit);
  }
  // The zeros stand until FillBlockInfoView() writes the counts. Row 3 is CE 3 in the first list
  // and CE 11 in the second.
  for (int row = 0; row < kCesPerChannel; ++row) {
    channel0_->InsertRowTexts(row, std::to_string(row), {"0", "0", "0", "0", "0"});
    channel1_->InsertRowTexts(row, std::to_string(row + kCesPerChannel), {"0", "0", "0", "0", "0"});
  }
  // Eight rows below the header, without scrolling.
  for (ctl::CReportListCtrl* list : {channel0_, channel1_})
    list->setFixedHeight(list->verticalHeader()->length() + list->horizontalHeader()->sizeHint().height() +
                         2 * list->frameWidth());
}

// The caption is both input and state: it names the view to show now and is then replaced by the
// name of the next one. The block-info file is read anew at each call, so a click also picks up
// new counts.
void CTestMessageDlg::FillBlockInfoView() {
  const BlockInfoViewChoice choice = ChooseBlockInfoView(viewButton_->text().toStdString());
  viewLabel_->setText(choice.label);
  viewButton_->setText(choice.nextCaption);
  const std::string file = plat::ToHostPath(BlockInfoFolder() + BlockInfoFileName(m_nSlot));
  const BlockInfoViewTexts view = ReadBlockInfoView(file, choice.kind);
  // CE 11 goes to channel 1, row 11 % 8 = 3. The five counts go to columns 1 to 5, as column 0
  // holds the CE number.
  for (int ce = 0; ce < 2 * kCesPerChannel; ++ce) {
    ctl::CReportListCtrl* list = ce < kCesPerChannel ? channel0_ : channel1_;
    for (int column = 0; column < 5; ++column)
      list->SetCellText(ce % kCesPerChannel, column + 1,
                        view.rows[static_cast<size_t>(ce)][static_cast<size_t>(column)]);
  }
  overLimit_->setText(QString::fromStdString(view.overLimit));
}

// Polls first and waits afterwards, so the existing report appears without a delay. The lock is
// released around PollAndPost(), which takes the same non-recursive mutex itself. The wait ends
// early once stop_ is set, so closing does not have to sit out the period.
void CTestMessageDlg::ReaderThreadProc() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    lock.unlock();
    PollAndPost();
    lock.lock();
    wake_.wait_for(lock, kReportPollPeriod, [this] { return stop_; });
  }
}

// Runs on the reader thread and, through RefreshReport(), on the caller's thread; the mutex keeps
// the two from using the follower at once. Before the first show there is no follower and nothing
// happens. The queued call owns its change, so the next poll cannot alter it.
void CTestMessageDlg::PollAndPost() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!follower_) return;
  ReportListChange change = follower_->Poll();
  // Posted while the follower is held, so changes reach the list in the order
  // they were read.
  if (!change.Empty())
    QMetaObject::invokeMethod(this, plat::HandOver([this, change = std::move(change)] { Apply(change); }),
                              Qt::QueuedConnection);
}

void CTestMessageDlg::RefreshReport() { PollAndPost(); }

// Runs on the UI thread. Clearing comes before adding, so lines that arrive together with a
// restart of the list survive. The selection then moves to the newest line, also when the operator
// had picked an older one; an empty list has no row to select.
void CTestMessageDlg::Apply(const ReportListChange& change) {
  if (change.clear) report_->clear();
  for (const std::string& line : change.add) report_->addItem(Local(line));
  if (report_->count() > 0) {
    report_->setCurrentRow(report_->count() - 1);
    report_->scrollToBottom();
  }
}

// Called from reject() and again from the destructor; the second call finds no joinable thread and
// just sets the flag once more.
void CTestMessageDlg::StopReader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex, so the reader cannot miss the wake-up between testing the flag and
    // starting to wait.
    stop_ = true;
    wake_.notify_all();
  }
  // The reader sees the flag within one poll of the file; it never waits for the
  // UI thread (its changes are posted), so joining here cannot block on it.
  if (reader_.joinable()) reader_.join();
}

// The thread must be joined before the flag is lowered: the next show assigns a new thread to
// reader_, and assigning over a joinable one ends the program.
void CTestMessageDlg::reject() {
  StopReader();
  initialised_ = false;  // shown again, it starts over
  QDialog::reject();
}

// Space ends the dialog with Rejected just as Cancel does, so m_nGoOn is how the caller tells them
// apart. It is set before closing and not reset here; a caller that reuses the dialog has to clear
// it.
void CTestMessageDlg::OnGoOn() {
  if (GetTestStation() != kStationRDTResult) return;
  m_nGoOn = 1;
  reject();
}

bool CTestMessageDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is masked out, so it does not matter, while Space with Shift, Ctrl or Alt
    // passes through. Plain Space is consumed at every station, also where OnGoOn() does nothing,
    // so it does not press a focused button.
    if (key->key() == Qt::Key_Space && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      OnGoOn();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace mainpage
