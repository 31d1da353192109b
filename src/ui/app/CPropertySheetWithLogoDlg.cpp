/*
 * Keeps a tab bar and a list of pages in step by index, with active_ naming the page shown. A
 * user's tab click and SetActivePage both go through the bar's signal to OnTabChanged, which asks
 * the old page before ShowPage swaps in the new one. The first show runs OnInitDialog, and until
 * that has finished LayoutChildren does nothing. Closing passes through QueryClose, whether it
 * starts in closeEvent or in reject.
 */
#include "ui/app/CPropertySheetWithLogoDlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabBar>

#include "ui/controls/CPropertyPage.h"

namespace app {

CPropertySheetWithLogoDlg::CPropertySheetWithLogoDlg(const std::string& caption, QWidget* parent, int selectPage)
    : QDialog(parent), selectPage_(selectPage) {
  setWindowTitle(QString::fromStdString(caption));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  tabs_ = new QTabBar(this);
  tabs_->setExpanding(false);
  tabs_->setDrawBase(true);
  connect(tabs_, &QTabBar::currentChanged, this, &CPropertySheetWithLogoDlg::OnTabChanged);
}

CPropertySheetWithLogoDlg::~CPropertySheetWithLogoDlg() { DestroyPages(); }

void CPropertySheetWithLogoDlg::AddPage(ctl::CPropertyPage* page, bool owned) {
  page->setParent(this);
  page->hide();
  pages_.push_back({page, owned});
  const int index = static_cast<int>(pages_.size()) - 1;
  // The first tab added becomes current and would signal OnTabChanged, showing and initialising
  // its page before the sheet itself is initialised.
  const QSignalBlocker block(tabs_);
  tabs_->addTab(index < kSheetTabs ? kSheetTabCaptions[index] : page->windowTitle());
}

ctl::CPropertyPage* CPropertySheetWithLogoDlg::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[index].page : nullptr;
}

ctl::CPropertyPage* CPropertySheetWithLogoDlg::GetActivePage() const { return GetPage(active_); }

// Unparenting a page that is not owned keeps QWidget's destructor from deleting it along with the
// sheet. The list ends empty, so the destructor may call this again.
void CPropertySheetWithLogoDlg::DestroyPages() {
  for (auto it = pages_.rbegin(); it != pages_.rend(); ++it) {
    if (it->owned) {
      delete it->page;
    } else {
      it->page->hide();
      it->page->setParent(nullptr);
    }
  }
  pages_.clear();
  active_ = -1;
}

void CPropertySheetWithLogoDlg::SetLogoText(const std::string& text) {
  logoText_ = text;
  update();
}

void CPropertySheetWithLogoDlg::SetLogoFont(const std::string& face, int height, int weight, bool italic,
                                            bool underline) {
  QFont font(QString::fromStdString(face));
  font.setPixelSize(height);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setItalic(italic);
  font.setUnderline(underline);
  logoFont_ = font;
}

void CPropertySheetWithLogoDlg::OnInitDialog() {
  if (inited_) return;
  inited_ = true;
  SetLogoFont("Arial", 24, 700, true, false);
  {
    // With signals blocked, selecting the start tab does not reach OnTabChanged; the ShowPage call
    // below shows the page exactly once, even when tab 0 was current already.
    const QSignalBlocker block(tabs_);
    for (int i = 0; i < tabs_->count() && i < kSheetTabs; ++i) tabs_->setTabText(i, kSheetTabCaptions[i]);
    if (selectPage_ >= 0 && selectPage_ < tabs_->count()) tabs_->setCurrentIndex(selectPage_);
  }
  ShowPage(tabs_->currentIndex());
  layoutReady_ = true;
  LayoutChildren();
}

int CPropertySheetWithLogoDlg::DoModal() {
  setModal(true);
  showMaximized();
  return exec();
}

void CPropertySheetWithLogoDlg::showEvent(QShowEvent* event) {
  OnInitDialog();
  QDialog::showEvent(event);
}

bool CPropertySheetWithLogoDlg::SetActivePage(int index) {
  if (index < 0 || index >= GetPageCount()) return false;
  if (!inited_) OnInitDialog();
  // The signal runs OnTabChanged before this call returns, so active_ already tells whether the
  // old page agreed.
  tabs_->setCurrentIndex(index);
  return active_ == index;
}

void CPropertySheetWithLogoDlg::OnTabChanged(int index) {
  if (switching_ || index == active_) return;
  ctl::CPropertyPage* shown = GetActivePage();
  if (shown && !shown->OnKillActive()) {
    // The bar has already moved when its signal arrives, so a refusal moves it back: leaving page
    // 0 for 2 sets it to 0 again, and switching_ keeps that from asking the page twice.
    switching_ = true;
    tabs_->setCurrentIndex(active_);
    switching_ = false;
    return;
  }
  ShowPage(index);
}

void CPropertySheetWithLogoDlg::ShowPage(int index) {
  ctl::CPropertyPage* next = GetPage(index);
  if (!next) return;
  if (ctl::CPropertyPage* shown = GetActivePage(); shown && shown != next) shown->hide();
  // Set before the layout, which places whichever page is active.
  active_ = index;
  LayoutChildren();
  next->show();
  if (!next->Initialised()) {
    // Marked first, so that a page shown again from within its own OnInitDialog is not initialised
    // twice.
    next->MarkInitialised();
    next->OnInitDialog();
  }
  next->OnSetActive();
}

// Asks in tab order and stops at the first refusal; later pages are then not asked.
bool CPropertySheetWithLogoDlg::QueryClose() {
  for (const Page& entry : pages_) {
    if (!entry.page->OnQueryClose()) return false;
  }
  return true;
}

void CPropertySheetWithLogoDlg::keyPressEvent(QKeyEvent* event) {
  // QDialog would reject (close) on Escape.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CPropertySheetWithLogoDlg::closeEvent(QCloseEvent* event) {
  if (!QueryClose()) {
    event->ignore();
    return;
  }
  // QDialog::closeEvent calls reject, which would put the question to the pages a second time
  // without this flag.
  closeApproved_ = true;
  QDialog::closeEvent(event);  // rejects, which ends the sheet
  closeApproved_ = false;
}

void CPropertySheetWithLogoDlg::reject() {
  // Every way of ending the sheet other than a close the pages allowed asks them.
  if (!closeApproved_ && !QueryClose()) return;
  QDialog::reject();
}

void CPropertySheetWithLogoDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayoutChildren();
}

// In a 1000 by 700 sheet with a 30 pixel tab bar, the page starts at (7, 37) and measures 986 by
// 631, ending where the logo row begins, at 668.
void CPropertySheetWithLogoDlg::LayoutChildren() {
  if (!layoutReady_) return;
  const QRect r = rect();
  const int m = kSheetMargin;
  const int tabHeight = tabs_->sizeHint().height();
  tabs_->setGeometry(r.left() + m, r.top() + m, r.width() - 2 * m, tabHeight);
  tabs_->raise();
  tabs_->show();
  if (ctl::CPropertyPage* page = GetActivePage()) {
    page->setGeometry(r.left() + m, r.top() + m + tabHeight, r.width() - 2 * m,
                      r.height() - 2 * m - tabHeight - kLogoRowHeight);
  }
}

QRect CPropertySheetWithLogoDlg::LogoRect() const {
  // The row below the pages, from the tab bar's left edge to where the hidden OK
  // button would start (the last quarter of the row is the button row's).
  const int left = tabs_->geometry().left();
  const int okLeft = width() - kSheetMargin - width() / 4;
  // A QRect made from two points includes both, hence the -1: at height 700 the row covers 668 to
  // 692, which is kLogoRowHeight pixels.
  return QRect(QPoint(left, height() - kSheetMargin - kLogoRowHeight), QPoint(okLeft, height() - kSheetMargin - 1));
}

void CPropertySheetWithLogoDlg::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  if (logoText_.empty()) return;
  QPainter painter(this);
  painter.setFont(logoFont_);
  const QRect box = LogoRect();
  painter.setClipRect(box);
  const QString text = QString::fromStdString(logoText_);
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
  // The light copy, one pixel right and down, goes first so that the dark text covers it and
  // leaves only an edge.
  painter.setPen(palette().color(QPalette::Light));
  painter.drawText(box.translated(1, 1), flags, text);
  painter.setPen(palette().color(QPalette::Dark));
  painter.drawText(box, flags, text);
}

}  // namespace app
