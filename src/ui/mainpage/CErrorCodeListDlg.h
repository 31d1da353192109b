// CErrorCodeListDlg: the "Error Code List" dialog of the main page's "Error List"
// button. It shows ".\Configuration\System\ErrorCodeList.txt" (ErrorCodeList.h) in
// a three-column report list, read once when the dialog opens; a missing file
// gives an empty list. It only reads: the codes the runs use come from the
// error-code table, not from this file.
#pragma once

#include <QDialog>

class QPushButton;
class QShowEvent;

namespace ctl {
class CReportListCtrl;
}

namespace mainpage {

class CErrorCodeListDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kListId = 1811;
  static constexpr const char* kListFile = ".\\Configuration\\System\\ErrorCodeList.txt";

  explicit CErrorCodeListDlg(QWidget* parent = nullptr);

  ctl::CReportListCtrl* List() const { return list_; }
  QPushButton* CancelButton() const { return cancel_; }

 public Q_SLOTS:
  void reject() override;  // OnCancel: the list is emptied, then the dialog closes

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnInitDialog();

  ctl::CReportListCtrl* list_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool initialised_ = false;
};

}  // namespace mainpage
