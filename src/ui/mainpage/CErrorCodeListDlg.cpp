/*
 * Shows the rows of the error code file in a three-column list. The constructor builds the widgets
 * once, while the columns and rows are made in OnInitDialog, which showEvent calls on the first
 * show after construction or after reject. reject empties the list and clears initialised_, which
 * ties the two together.
 */
#include "ui/mainpage/CErrorCodeListDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include "platform/Paths.h"
#include "ui/controls/CReportListCtrl.h"
#include "ui/mainpage/ErrorCodeList.h"

namespace mainpage {

namespace {

// Column widths in tenths of the list's width.
constexpr int kCodeUnits = 1, kDescriptionUnits = 6, kOtherUnits = 3;

}  // namespace

CErrorCodeListDlg::CErrorCodeListDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Error Code List");
  resize(640, 420);
  list_ = new ctl::CReportListCtrl(this);
  list_->setProperty("controlId", kListId);
  list_->SetSortable(false);
  list_->SetCheckboxMode(ctl::kCheckNone);
  cancel_ = new QPushButton("Cancel", this);
  // Without this, Return in the dialog could press Cancel.
  cancel_->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_, 1);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, &CErrorCodeListDlg::reject);
}

void CErrorCodeListDlg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!initialised_) {
    initialised_ = true;
    OnInitDialog();
  }
}

void CErrorCodeListDlg::OnInitDialog() {
  // The pending layout is applied first, because the column widths below are taken from the
  // viewport's real width.
  layout()->activate();
  // Integer division: a viewport of 615 gives a unit of 61 and columns of 61, 366 and 183, so up
  // to 9 pixels stay unused.
  const int unit = list_->viewport()->width() / 10;
  list_->SetReportExStyle(list_->GetReportExStyle() | ctl::CReportListCtrl::kExGridLines);
  list_->setRowCount(0);
  list_->DeleteAllColumns();
  list_->InsertReportColumn(0, "Code", ctl::kAlignLeft, kCodeUnits * unit);
  list_->InsertReportColumn(1, "Description", ctl::kAlignLeft, kDescriptionUnits * unit);
  list_->InsertReportColumn(2, "Other", ctl::kAlignLeft, kOtherUnits * unit);
  int row = 0;
  for (const ErrorCodeRow& r : ReadErrorCodeList(plat::ToHostPath(kListFile))) {
    list_->InsertRowTexts(row, r[0], {r[1], r[2]});
    ++row;
  }
}

void CErrorCodeListDlg::reject() {
  list_->setRowCount(0);
  list_->DeleteAllColumns();
  initialised_ = false;  // shown again, it reads the file again
  QDialog::reject();
}

}  // namespace mainpage
