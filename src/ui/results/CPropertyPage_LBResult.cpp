/*
 * Shows a later-bad report in one of two forms, scan or burn-in log, on the lists and fields of
 * the shared result page. A change of form takes two steps: ResetResultView sets starting values
 * and columns, then LayoutResultView sets captions and visibility and records the form in kind_.
 * Results arrive in two ways, as the outcome of a run or as a report read from a path, and both
 * rebuild the form before the new view is stored. The form comes with the result, so the columns
 * can't be chosen until it is known.
 */
#include "ui/results/CPropertyPage_LBResult.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTableWidget>

namespace results {

namespace {

const std::vector<std::string> kChannel0 = {"Channel 0", "CE0", "CE1", "CE2", "CE3", "CE4", "CE5", "CE6", "CE7"};
const std::vector<std::string> kChannel1 = {"Channel 1", "CE8", "CE9", "CE10", "CE11", "CE12", "CE13", "CE14", "CE15"};

}  // namespace

// The degree sign is two UTF-8 bytes written as hex escapes. The literal is split after them
// because C is a hex digit and would be taken into the escape.
CPropertyPage_LBResult::CPropertyPage_LBResult(QWidget* parent)
    : CResultPage("CPropertyPage_LBResult", kPageNumber, "QC", true,
                  {{Field::EraseFail, "Erase      Fail Count:"},
                   {Field::ProgramFail, "Program Fail Count:"},
                   {Field::ReadFail, "Read      Fail Count:"},
                   {Field::ObOlbCount, "OB + OLB    Count:"},
                   {Field::RdtBadCount, "RDT Bad Count:"},
                   {Field::LaterBadCount, "Later Bad Count:"},
                   {Field::GoodBlockCount, "Good Block Count:"},
                   {Field::EarlyBadCount, "Early Bad Count:"},
                   {Field::TotalLaterBadCount, "Total Later Bad Count:"},
                   {Field::RdtLoop, "RDT Loop:"},
                   {Field::Ecc, "ECC:"},
                   {Field::XlcEcc, "XLC ECC:"},
                   {Field::CeMap, "CE Map:"},
                   {Field::MpVersion, "MP Version:"},
                   {Field::EraseMode, "Erase Mode:"},
                   {Field::ProgramMode, "Program Mode:"},
                   {Field::ReadMode, "Read Mode:"},
                   {Field::ReadRetry, "Read Retry:"},
                   {Field::SpareBlock, "Spare Block:"},
                   {Field::MaxBad, "Max Bad:"},
                   {Field::RdtVersion, "RDT FW:"},
                   {Field::RdtTemperature,
                    "Temp.(\xC2\xB0"
                    "C):"},
                   {Field::RdtTotalTime, "Total Time:"}},
                  parent) {
  LoadCaptions("LaterBad Result", "IDC_STATIC_LB_DISK", "ID_BTN_LB_SHOW_RESULT", "IDC_STATIC_LB_RESULT");
  SetListCaption(channels_[0], "Total Bad Block :");
  SetListCaption(later_, "Later Bad :");
  // No report has been read yet, so the page starts in the scan form, the same as kind_'s initial
  // value.
  ResetResultView(kScanForm);
  LayoutResultView(kScanForm);
}

// The texts set here are starting values and come from no report; a mode field reading "Enable"
// says nothing about a drive yet.
void CPropertyPage_LBResult::ResetResultView(ReportKind kind) {
  for (Field f :
       {Field::ObOlbCount, Field::RdtBadCount, Field::LaterBadCount, Field::GoodBlockCount, Field::EarlyBadCount,
        Field::TotalLaterBadCount, Field::RdtLoop, Field::Ecc, Field::XlcEcc, Field::CeMap, Field::SpareBlock,
        Field::MaxBad, Field::RdtVersion, Field::RdtTemperature, Field::RdtTotalTime}) {
    FieldBox(f)->setText("0");
  }
  for (Field f : {Field::EraseFail, Field::ProgramFail, Field::ReadFail}) FieldBox(f)->setText(" 0");
  for (Field f : {Field::EraseMode, Field::ProgramMode, Field::ReadMode, Field::ReadRetry})
    FieldBox(f)->setText("Enable");
  FieldBox(Field::MpVersion)->setText(" ");
  const std::vector<std::string> planes = {"Plane0", "Plane1", "Plane2", "Plane3"};
  // The burn-in form puts CE before CH and has an item column where the scan form has a die; the
  // four plane columns follow in both, giving seven columns either way.
  std::vector<std::string> kindColumns =
      kind == kBurnInForm ? std::vector<std::string>{"item", "CE", "CH"} : std::vector<std::string>{"CH", "CE", "Die"};
  kindColumns.insert(kindColumns.end(), planes.begin(), planes.end());
  SetColumns(kinds_, kindColumns);
  std::vector<std::string> later = {"CH", "CE", "Die"};
  later.insert(later.end(), planes.begin(), planes.end());
  SetColumns(currentLater_, later);
  SetColumns(channels_[0], kChannel0);
  SetColumns(channels_[1], kChannel1);
  // Both block lists share one set: ten columns for burn-in entries, seven for scan entries.
  const std::vector<std::string> blocks =
      kind == kBurnInForm
          ? std::vector<std::string>{"CH",         "CE",       "Plane",     "Physical address", "Page number",
                                     "Total Loop", "Run Loop", "Run Cycle", "Time Stamp",       "Fail Type"}
          : std::vector<std::string>{"CH", "CE", "Die", "Plane", "BadBlock", "Address", "FailType"};
  SetColumns(early_, blocks);
  SetColumns(later_, blocks);
}

void CPropertyPage_LBResult::LayoutResultView(ReportKind kind) {
  kind_ = kind;
  // Lines of the former report must not stay beside the new form.
  RawList()->clear();
  const bool scan = kind == kScanForm;
  SetListCaption(kinds_, scan ? "Early Bad" : "Bad Block(Plane)");
  SetListCaption(early_, scan ? "Early Bad Block :" : "Factory Bad :");
  SetListCaption(currentLater_, "Current Later Bad :");
  SetFieldCaption(Field::TotalLaterBadCount, "Total Later Bad Count:");
  SetFieldCaption(Field::ObOlbCount, scan ? "OB + OLB    Count:" : "OB               Count:");
  // The burn-in form uses neither this list nor the two counts below. They are hidden rather than
  // removed, so a later scan can show them again.
  currentLater_->setVisible(scan);
  for (Field f : {Field::EarlyBadCount, Field::TotalLaterBadCount}) {
    FieldBox(f)->setVisible(scan);
    fieldLabels_[f]->setVisible(scan);
  }
  LayOut();
  update();
}

ResultPageOutcome CPropertyPage_LBResult::Run(const PageRunSetup& setup, const std::string& limit,
                                              const std::string& report) {
  return RunLaterBadResult(setup, limit, report);
}

void CPropertyPage_LBResult::TakeOutcome(ResultPageOutcome& outcome) {
  // A run that succeeds without a report still moves the page to its form with starting values; a
  // failed run with no report leaves the old display and view_ untouched.
  if (outcome.ok || outcome.reportRead) {
    ResetResultView(outcome.kind);
    LayoutResultView(outcome.kind);
  }
  if (outcome.reportRead) {
    view_ = std::move(outcome.view);
    ShowView();
  }
}

void CPropertyPage_LBResult::LoadReport(const std::string& path) {
  ResultView view;
  // Read into a local view first, since the call also yields the form that the reset and the
  // layout need. The view is only stored here, with no call to ShowView.
  const ReportKind kind = ReadResultReport(path, view);
  ResetResultView(kind);
  LayoutResultView(kind);
  view_ = std::move(view);
}

}  // namespace results
