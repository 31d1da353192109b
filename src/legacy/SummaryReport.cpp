/*
 * Prepares the contents of the summary report: table rows from the run summary log and text lines
 * from the firmware image's header. For the tables, SummaryRunFolder and SummaryPathIn give the
 * log's path, ReadRunSummary loads it, and TotalRows and ErrorCodeRows format the result without
 * touching the file again. For the header, ReadIspHeader finds, descrambles and checks the image,
 * and IspHeaderLines formats the bytes it copied out. No state is kept between calls, so a changed
 * parameter file takes effect at the next one.
 */
#include "legacy/SummaryReport.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "device/StationHelpers.h"
#include "device/layouts/FirmwareHeaderLayout.h"
#include "engine/FormatText.h"
#include "engine/formats/FirmwareImage.h"
#include "platform/Files.h"
#include "platform/Profile.h"

namespace legacy {

namespace {

constexpr const char* kParamIni = ".\\param.ini";

std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.pop_back();
  return text;
}

int64_t Count(const char* section, const char* key, const std::string& path) {
  // A negative stored number is taken as 0, which keeps totals and rates from going below zero.
  return std::max(0, plat::GetPrivateProfileInt(section, key, 0, path.c_str()));
}

std::string Hex(const uint8_t* bytes, size_t count) {
  std::string text;
  // Two lower-case digits per byte in stored order, leading zeros kept: 0x0a, 0x1f gives "0a1f".
  for (size_t i = 0; i < count; ++i) text += FormatText("%02x", bytes[i]);
  return text;
}

// A byte's hex digits read back as a decimal number, as the build time stores
// them (0x17 is 17); reading stops at the first letter.
int HexAsDecimal(const uint8_t* bytes, size_t count) { return std::atoi(Hex(bytes, count).c_str()); }

// A header byte shown as a character; a 0 byte shows nothing.
std::string Char(uint8_t byte) { return byte == 0 ? std::string() : std::string(1, static_cast<char>(byte)); }

}  // namespace

std::string SummaryRunFolder(int station, const std::string& computerName) {
  const std::string folder = TrimText(plat::GetProfileString("Log Path", "SetLogFolderPath", "", kParamIni, 251));
  // A configured folder is returned as it stands, without a station subfolder and perhaps without
  // a closing separator, which SummaryPathIn adds.
  if (!folder.empty()) return folder;
  const std::string workingNo = TrimText(plat::GetProfileString("General Info", "WorkingNo", "", kParamIni, 251));
  return FormatText(".\\%s_%s\\%s\\", workingNo.c_str(), computerName.c_str(), station == kStationQC ? "QC" : "MP");
}

std::string SummaryPathIn(const std::string& runFolder) {
  // An empty folder gets no separator either; "\_Summary.log" would point to the root of the
  // drive.
  const bool separated = !runFolder.empty() && (runFolder.back() == '\\' || runFolder.back() == '/');
  return runFolder + (separated || runFolder.empty() ? "" : "\\") + "_Summary.log";
}

RunSummary ReadRunSummary(const std::string& path) {
  RunSummary summary;
  summary.fail = Count("Results", "TotalErrorCount", path);
  summary.pass = Count("Results", "Pass", path);
  for (const std::string& key : plat::GetProfileKeys("ErrorList", path)) {
    // The template entry is a heading, not an error code, and must not become a row.
    if (key.empty() || strcasecmp(key.c_str(), kSummaryTemplateKey) == 0) continue;
    // A code that appears twice, in whatever case, keeps one row under its first spelling, so its
    // count is not shown twice.
    const bool listed = std::any_of(summary.codes.begin(), summary.codes.end(), [&](const ErrorCodeCount& c) {
      return strcasecmp(c.code.c_str(), key.c_str()) == 0;
    });
    if (!listed) summary.codes.push_back({key, Count("ErrorList", key.c_str(), path)});
  }
  return summary;
}

std::vector<ReportRow> TotalRows(const RunSummary& summary) {
  const int64_t total = summary.fail + summary.pass;
  // The zero tests also keep an empty run from dividing by zero. One fail and 3 passes give 25.00%
  // here and 75.00% below.
  const double failRate =
      summary.fail == 0 || total == 0 ? 0.0 : static_cast<double>(summary.fail) * 100.0 / static_cast<double>(total);
  // Taken as the remainder so that both rates make up 100: 1 fail and 2 passes show 33.33% and
  // 66.67%.
  const double passRate = summary.pass == 0 || total == 0 ? 0.0 : 100.0 - failRate;
  return {
      {"Total Fail Card", std::to_string(summary.fail), FormatText("%2.2f%%", failRate)},
      {"Total Pass Card", std::to_string(summary.pass), FormatText("%2.2f%%", passRate)},
      {"Total Card", std::to_string(total), "100%"},
  };
}

std::vector<ReportRow> ErrorCodeRows(const RunSummary& summary) {
  std::vector<ReportRow> rows;
  for (const ErrorCodeCount& c : summary.codes) {
    // The share is of the failed cards, not of all cards: a count of 3 with 4 fails is 75.00%.
    const double rate =
        summary.fail == 0 ? 0.0 : static_cast<double>(c.count) * 100.0 / static_cast<double>(summary.fail);
    rows.push_back({c.code, std::to_string(c.count), FormatText("%3.2f%%", rate)});
  }
  return rows;
}

std::vector<std::string> IspHeaderLines(const uint8_t (&h)[kImageHeaderSize]) {
  using namespace fwheader;
  const uint8_t* t = h + kBuildTime;  // year (two bytes), month, day, hour, minute, second
  // The build time bytes are read as decimal digits, so 20 24 03 17 in hex shows as 2024-0317. The
  // two IC type bytes appear twice, first as one number and then as plain hex: 01 0a gives 266 and
  // "010a".
  return {
      FormatText("BIN Build Time: %04d-%02d%02d-%02d:%02d:%02d", HexAsDecimal(t, 2), HexAsDecimal(t + 2, 1),
                 HexAsDecimal(t + 3, 1), HexAsDecimal(t + 4, 1), HexAsDecimal(t + 5, 1), HexAsDecimal(t + 6, 1)),
      "Header Mark: " + Char(h[kMagic]) + Char(h[kMagic + 1]),
      FormatText("IC Version: %d", static_cast<int>(std::strtol(Hex(h + kIcType, 2).c_str(), nullptr, 16))) +
          Char(h[kDash]) + Char(h[kDash + 1]),
      "IC Firmware Version: " + Hex(h + kIcType, 2),
      "PRAM Code Size= 0x" + Hex(h + kPramSize, 4),
      "PRAM Code CHKSUM= " + Hex(h + kPramSum, 2),
      "Flash Code Size= 0x" + Hex(h + kNormalSize, 4),
      "Flash Code CHKSUM= " + Hex(h + kNormalSum, 2),
      FormatText("Header Mark: %02x%02x", h[kEndMark], h[kEndMark + 1]),
  };
}

bool ParamControllerSupported() {
  const std::string type = TrimText(plat::GetProfileString("Device Info", "ControllerType", "", kParamIni, 21));
  return type.size() >= 6 && strncasecmp(type.c_str(), "QX7310", 6) == 0;
}

IspHeaderRead ReadIspHeader(bool supported) {
  IspHeaderRead read;
  // An unsupported controller leaves the path empty, as if no image had been set.
  const std::string path =
      supported ? TrimRight(plat::GetProfileString("Device Info", "ISP_MPBINCode", "", kParamIni, 256)) : std::string();
  const size_t slash = path.find_last_of('\\');
  // The fallback is the same file name in the working folder: "D:\fw\mp.bin" becomes ".\mp.bin".
  // It is used only when the set path does not exist.
  const std::string inToolFolder = ".\\" + (slash == std::string::npos ? path : path.substr(slash + 1));
  std::string chosen;
  if (!path.empty() && plat::FileExists(path)) chosen = path;
  else if (plat::FileExists(inToolFolder)) chosen = inToolFolder;
  // No image found is not reported as an error: the result goes back without a message.
  if (chosen.empty()) return read;

  std::optional<std::vector<uint8_t>> data = plat::ReadWholeFile(chosen, fwimage::kMaxFileSize);
  if (!data) {
    read.message = "Read MP BIN Code Failed !!!";
    return read;
  }
  // Caught before the buffer is handed on, so the calls below get at least one byte.
  if (data->empty()) {
    read.message = FormatText("Failed !! MP BIN Code Filesize(%d) =0 ", 0);
    return read;
  }
  // Changes the buffer in place and must run before the header search, which reads the same bytes.
  fwimage::Descramble(data->data(), data->size());
  // On failure the call's own message goes back to the caller; `shown` is set only once a header
  // was found.
  if (!fwimage::FirstImageHeader(data->data(), data->size(), read.header, read.message)) return read;
  read.shown = true;
  return read;
}

}  // namespace legacy
