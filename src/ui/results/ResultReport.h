// Reading a drive's device report back into a result view. The engine's bad-block
// scan and burn-in log readout write their findings as text lines; these parsers
// turn the recognised lines into list rows and field texts. Unrecognised lines, out
// of range channel and CE numbers and rows the report never created are ignored.
#pragma once

#include <string>
#include <vector>

#include "ui/results/ResultView.h"

namespace results {

// The fields of `s` between the separators (an empty text gives one empty field).
std::vector<std::string> SplitFields(const std::string& s, char sep);

enum ReportKind { kScanForm = 0, kBurnInForm = 1 };

// The report's lines as the pages read them: at most 254 characters a piece,
// trailing white space cut. A file that cannot be opened gives no lines. The path
// is a system path text (".\x\D_Reports\..."), translated to the host's.
std::vector<std::string> ReadReportLines(const std::string& path);

// The form of a report: the first of the two marker lines decides; neither is the
// scan form. `marked` tells whether a marker was found.
ReportKind ChooseReportForm(const std::string& path, bool* marked = nullptr);

void ParseRdtLogReport(const std::string& path, ResultView& view);
void ParseScanReport(const std::string& path, ResultView& view);

// The Later Bad Result page's reading: form choice, then the matching parser. A
// report with a marker starts from an emptied view. Returns the form.
ReportKind ReadResultReport(const std::string& path, ResultView& view);

// The RDT Result page's own reading of the burn-in form: the caller prepares the
// view (PrepareRdtPageView), the parser keeps the kind names as written, reads no
// loop or ECC line and sums no counts.
void PrepareRdtPageView(ResultView& view);
void ParseRdtPageReport(const std::string& path, ResultView& view);

}  // namespace results
