// The device side of the Later Bad Result and RDT Result pages: one worker run on
// one drive, whose engine steps write the slot's device report, then the report
// read back into a ResultView. Qt-free.
//
// The page's bad-block limit goes to the run's own engine only (never to a
// process-wide value), so a page run changes nothing of the production runs on
// other slots, during it or after it.
#pragma once

#include <string>

#include "ui/results/PageRun.h"
#include "ui/results/ResultReport.h"
#include "ui/results/ResultView.h"

namespace results {

struct ResultPageOutcome {
  bool ok = false;
  bool reportRead = false;      // the report existed and was parsed into `view`
  ReportKind kind = kScanForm;  // Later Bad Result: the form the report was read in
  ResultView view;
  std::string ecc;  // RDT Result: the TLC ECC of a "QXRT" record, else ""
};

inline constexpr const char* kDetectErrorText = "Detect Error Please Re-Plug!!";
inline constexpr const char* kNotRomModeText = "Not Rom mode!";

// The Later Bad Result page: running-code check, then the burn-in log readout
// (burn-in firmware) or the later-bad scan (ROM mode, or boot code after the MP
// image into program RAM) with `limitText` as the scan's per-plane limit; the
// report is read whether or not a step failed.
ResultPageOutcome RunLaterBadResult(const PageRunSetup& setup, const std::string& limitText,
                                    const std::string& reportPath);

// The RDT Result page: running-code check and the burn-in log readout with
// `limitText` as its per-plane limit; `view` is the page's prepared view, which
// the report's burn-in lines fill.
ResultPageOutcome RunRdtResult(const PageRunSetup& setup, const std::string& limitText, const std::string& reportPath,
                               ResultView view);

}  // namespace results
