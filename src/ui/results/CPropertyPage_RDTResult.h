// The "RDT Result" page: one drive's burn-in (RDT) result. "Show Result" reads the
// drive's burn-in logs with the page's bad-block limit and shows the report per
// plane, channel and CE, the bad block lists, fail counts, temperature, firmware
// version, total time and the TLC ECC of the burn-in info record.
#pragma once

#include "ui/results/CResultPage.h"

namespace results {

class CPropertyPage_RDTResult : public CResultPage {
  Q_OBJECT

 public:
  static constexpr int kPageNumber = 3;
  explicit CPropertyPage_RDTResult(QWidget* parent = nullptr);

 protected:
  void BeforeRun() override;
  ResultPageOutcome Run(const PageRunSetup& setup, const std::string& limit, const std::string& report) override;
  void LoadReport(const std::string& path) override;
  void TakeOutcome(ResultPageOutcome& outcome) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  ResultView prepared_;
};

}  // namespace results
