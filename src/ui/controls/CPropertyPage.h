// A page of the program's property sheet. The sheet asks the page shown whether it
// may be left (OnKillActive; false keeps it, e.g. to ask about unsaved edits) and
// tells the page it switches to that it is now shown (OnSetActive). OnInitDialog
// runs once, the first time the page is shown. Before the program's window closes,
// the sheet asks every page (OnQueryClose; false keeps the window open, e.g. while
// a run is under way: the page then closes the window itself when it may).
#pragma once

#include <QWidget>

namespace ctl {

class CPropertyPage : public QWidget {
 public:
  explicit CPropertyPage(QWidget* parent = nullptr) : QWidget(parent) {}

  virtual void OnInitDialog() {}
  virtual bool OnSetActive() { return true; }
  virtual bool OnKillActive() { return true; }
  virtual bool OnQueryClose() { return true; }

  // Set by the sheet once OnInitDialog has run.
  bool Initialised() const { return initialised_; }
  void MarkInitialised() { initialised_ = true; }

 private:
  bool initialised_ = false;
};

}  // namespace ctl
