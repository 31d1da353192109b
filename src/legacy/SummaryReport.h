// What the summary report page shows, without the page: the run's summary file
// (failed and passed cards, failures by error code) with their rates, and the
// header of the MP firmware image named in the parameter file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace legacy {

inline constexpr const char* kSummaryTemplateKey = "ErrorCode";  // "ErrorCode=count" shows the form

// The run folder of the summary: [Log Path] SetLogFolderPath of ".\param.ini" when
// set, else ".\<WorkingNo>_<computer>\QC\" at the QC station (6) and
// ".\<WorkingNo>_<computer>\MP\" at every other one.
std::string SummaryRunFolder(int station, const std::string& computerName);
// "<folder>_Summary.log" inside the folder (a separator is put between when the
// folder text does not end in one).
std::string SummaryPathIn(const std::string& runFolder);

struct ErrorCodeCount {
  std::string code;
  int64_t count = 0;
};
struct RunSummary {
  int64_t fail = 0;                   // [Results] TotalErrorCount
  int64_t pass = 0;                   // [Results] Pass
  std::vector<ErrorCodeCount> codes;  // [ErrorList], in file order
};
// Reads the summary through the profile functions. The codes are the keys of
// [ErrorList] in file order, each once (the first of keys equal but for case),
// without the template key. Missing and negative counts read as 0.
RunSummary ReadRunSummary(const std::string& path);

struct ReportRow {
  std::string item;
  std::string counter;
  std::string rate;
};
// "Total Fail Card", "Total Pass Card" and "Total Card" with their counts and
// rates ("%2.2f%%" of the share of all cards; 0.00% when there are none).
std::vector<ReportRow> TotalRows(const RunSummary& summary);
// One row per code: the code, its count and its share of the failed cards
// ("%3.2f%%"; 0.00% when no card failed).
std::vector<ReportRow> ErrorCodeRows(const RunSummary& summary);

inline constexpr size_t kImageHeaderSize = 512;
// The header lines of the summary page, from the 512-byte image header: build
// time, header mark, IC version and firmware, code sizes and sums, end mark.
std::vector<std::string> IspHeaderLines(const uint8_t (&header)[kImageHeaderSize]);

// Reads the header of the MP image named by [Device Info] ISP_MPBINCode of
// ".\param.ini" (a supported controller only), or of the file of that name in the
// current folder. `shown` is false, with no message, when neither file exists;
// false with `message` set when the image cannot be read.
struct IspHeaderRead {
  bool shown = false;
  std::string message;
  uint8_t header[kImageHeaderSize] = {};
};
IspHeaderRead ReadIspHeader(bool supported);

// True when [Device Info] ControllerType of ".\param.ini" (up to 20 characters,
// trimmed) begins with the controller model, whatever its case.
bool ParamControllerSupported();

}  // namespace legacy
