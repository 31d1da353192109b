/*
 * Shows an RDT log on the shared result page, with one fixed set of columns set in the
 * constructor. BeforeRun builds a starting view, shows it and keeps it in prepared_; Run hands
 * that to RunRdtResult, and TakeOutcome shows the view that comes back. BeforeRun therefore has to
 * precede Run.
 */
#include "ui/results/CPropertyPage_RDTResult.h"

#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

#include "ui/controls/CColorEdit.h"
#include "ui/results/DiskComboBox.h"

namespace results {

CPropertyPage_RDTResult::CPropertyPage_RDTResult(QWidget* parent)
    : CResultPage("CPropertyPage_RDTResult", kPageNumber, "RDTlog", false,
                  {{Field::EraseFail, "Erase      Fail Count:"},
                   {Field::ProgramFail, "Program Fail Count:"},
                   {Field::ReadFail, "Read      Fail Count:"},
                   {Field::RdtTemperature,
                    "Temp.(\xC2\xB0"
                    "C):"},
                   {Field::RdtVersion, "RDT FW:"},
                   {Field::Ecc, "ECC:"},
                   {Field::RdtTotalTime, "Total Time:"}},
                  parent) {
  LoadCaptions("RDT Result", "IDC_STATIC_DISK", "ID_BTN_SHOW_RESULT", "IDC_STATIC_RDT_RESULT");
  SetColumns(kinds_, {"item", "CE", "CH", "Plane0", "Plane1", "Plane2", "Plane3"});
  SetColumns(channels_[0], {"Channel 0", "CE0", "CE1", "CE2", "CE3", "CE4", "CE5", "CE6", "CE7"});
  SetColumns(channels_[1], {"Channel 1", "CE8", "CE9", "CE10", "CE11", "CE12", "CE13", "CE14", "CE15"});
  SetColumns(early_, {"CH", "CE", "Plane", "Physical Address", "Page number", "Total Loop", "Run Loop", "Run Cycle",
                      "Time Stamp", "Fail Type"});
  SetColumns(later_, {"CH", "CE", "Plane", "Physical address", "Page number", "Total Loop", "Run Loop", "Run Cycle",
                      "Time Stamp", "Fail Type"});
  SetListCaption(kinds_, "Bad Block per Plane :");
  SetListCaption(channels_[0], "Total Bad Block :");
  SetListCaption(early_, "Factory Bad :");
  SetListCaption(later_, "Later Bad :");
  LayOut();
}

void CPropertyPage_RDTResult::resizeEvent(QResizeEvent* event) {
  // A resize forgets the chosen drive; the list is built again when it is opened
  // or the page becomes active.
  RawList()->clear();
  StatusBox()->SetWindowText("");
  DiskList()->clear();
  ForgetDrive();
  CResultPage::resizeEvent(event);
}

void CPropertyPage_RDTResult::BeforeRun() {
  // Starting from an empty view keeps the values of an earlier run out of this one.
  prepared_ = ResultView{};
  PrepareRdtPageView(prepared_);
  // Written after PrepareRdtPageView, so these three are blank whatever it put there.
  for (Field f : {Field::Ecc, Field::RdtVersion, Field::RdtTemperature}) prepared_.fields[f] = "";
  // A copy, because Run still needs prepared_.
  view_ = prepared_;
  StatusBox()->SetWindowText("");
  ShowView();
}

ResultPageOutcome CPropertyPage_RDTResult::Run(const PageRunSetup& setup, const std::string& limit,
                                               const std::string& report) {
  return RunRdtResult(setup, limit, report, prepared_);
}

void CPropertyPage_RDTResult::TakeOutcome(ResultPageOutcome& outcome) {
  // Taken without asking whether the run succeeded, so the page shows whatever view the run
  // returned.
  view_ = std::move(outcome.view);
  // The ECC text travels beside the view in the outcome. It is set after the move, which would
  // otherwise overwrite it.
  view_.fields[Field::Ecc] = outcome.ecc;
  ShowView();
}

void CPropertyPage_RDTResult::LoadReport(const std::string& path) {
  // The view is prepared before parsing, as for a run, and replaces view_ only once it is
  // complete, so nothing of the former report remains.
  ResultView view;
  PrepareRdtPageView(view);
  ParseRdtPageReport(path, view);
  view_ = std::move(view);
}

}  // namespace results
