// The program's one window: a modal property sheet whose tabs fill the screen. It
// writes its own tab captions (whatever the pages' titles), has no OK, Cancel,
// Apply or Help button, opens maximised and stretches the tab bar and the page
// shown over itself on every size change. A tab change asks the page shown first
// (CPropertyPage::OnKillActive) and is refused when the page says no. An optional
// one-line logo text is painted engraved in the row below the pages.
// Escape never closes the sheet (an operator's stray key press must not end the
// program during a run); a close asks every page first (OnQueryClose) and is
// refused when one says no.
#pragma once

#include <QDialog>
#include <QFont>
#include <string>
#include <vector>

class QTabBar;

namespace ctl {
class CPropertyPage;
}

namespace app {

inline constexpr int kSheetTabs = 5;
inline constexpr const char* kSheetTabCaptions[kSheetTabs] = {"Main Function", "Set Param", "RDT Result",
                                                              "Later Bad Result", "Bad Table"};
// Outer margin of the tab bar and height of the row below the pages.
inline constexpr int kSheetMargin = 7;
inline constexpr int kLogoRowHeight = 25;

class CPropertySheetWithLogoDlg : public QDialog {
  Q_OBJECT

 public:
  CPropertySheetWithLogoDlg(const std::string& caption, QWidget* parent, int selectPage);
  ~CPropertySheetWithLogoDlg() override;

  // Adds a page as the next tab. `owned`: the sheet deletes it in DestroyPages;
  // otherwise the page is handed back (unparented) there.
  void AddPage(ctl::CPropertyPage* page, bool owned);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  ctl::CPropertyPage* GetPage(int index) const;
  ctl::CPropertyPage* GetActivePage() const;
  int GetActiveIndex() const { return active_; }
  // Switches to tab `index` as a click on the tab would; false when the page shown
  // refused to be left (or the index is out of range).
  bool SetActivePage(int index);
  QTabBar* TabBar() const { return tabs_; }
  // True when every page allows the program to close now.
  bool QueryClose();
  // Ends the sheet only when the pages allow it (or a close they allowed is under way).
  void reject() override;

  // The sheet's own initialisation (runs when it is first shown): logo font, tab
  // captions, the first page, then the layout.
  void OnInitDialog();
  // Shows the sheet maximised and runs it until it is closed.
  int DoModal();
  // Deletes the owned pages in reverse order of adding and unparents the others.
  void DestroyPages();

  void SetLogoText(const std::string& text);
  void SetLogoFont(const std::string& face, int height, int weight, bool italic, bool underline);
  const std::string& LogoText() const { return logoText_; }
  const QFont& LogoFont() const { return logoFont_; }
  // Where the logo text is drawn (left of the place the hidden OK button would take).
  QRect LogoRect() const;
  bool LayoutReady() const { return layoutReady_; }

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Page {
    ctl::CPropertyPage* page;
    bool owned;
  };
  void OnTabChanged(int index);
  void LayoutChildren();
  void ShowPage(int index);

  QTabBar* tabs_ = nullptr;
  std::vector<Page> pages_;
  int selectPage_ = 0;
  int active_ = -1;
  bool layoutReady_ = false;
  bool inited_ = false;
  bool switching_ = false;
  bool closeApproved_ = false;
  std::string logoText_;
  QFont logoFont_;
};

}  // namespace app
