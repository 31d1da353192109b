// The "Later Bad Result" page: one drive's later bad blocks. "Show Result" reads the
// drive (burn-in logs when it runs its burn-in firmware, else a later-bad scan with
// the page's bad-block limit) and shows the report per plane, channel and CE; the
// lists and fields follow the form the report was read in (scan or burn-in log).
#pragma once

#include "ui/results/CResultPage.h"

namespace results {

class CPropertyPage_LBResult : public CResultPage {
  Q_OBJECT

 public:
  static constexpr int kPageNumber = 4;
  explicit CPropertyPage_LBResult(QWidget* parent = nullptr);

  ReportKind Kind() const { return kind_; }
  // Columns, count and mode fields back to their start for `kind`.
  void ResetResultView(ReportKind kind);
  // The lists and fields `kind` shows, and their captions.
  void LayoutResultView(ReportKind kind);

 protected:
  ResultPageOutcome Run(const PageRunSetup& setup, const std::string& limit, const std::string& report) override;
  void LoadReport(const std::string& path) override;
  void TakeOutcome(ResultPageOutcome& outcome) override;

 private:
  ReportKind kind_ = kScanForm;
};

}  // namespace results
