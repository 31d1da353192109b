// Run logs of the loop path: the total log (counters, end time, last serial
// number), the error log (one key per failed drive) and the run summary (pass and
// error counters, failures per error code). All three are shared by every slot
// and written key by key through the profile functions; the caller's run-log lock
// makes each read-increment-write whole.
#include <algorithm>
#include <optional>

#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/formats/CountSum.h"
#include "platform/Clock.h"
#include "platform/Profile.h"
#include "run/MPWorker.h"
#include "run/RunFileNames.h"
#include "run/TextTarget.h"

namespace {

int ReadCount(const char* section, const char* key, const std::string& file) {
  return plat::GetPrivateProfileInt(section, key, 0, file.c_str());
}

bool WriteCount(const char* section, const char* key, int value, const std::string& file) {
  return plat::WritePrivateProfileString(section, key, FormatText("%d", value).c_str(), file.c_str());
}

bool AddToCount(const char* section, const char* key, const std::string& file) {
  return WriteCount(section, key, CountPlus(ReadCount(section, key, file), 1), file);
}

constexpr const char* kSerialSection = "Serial Number";
constexpr const char* kLastSerialKey = "Last Serial Number";

// The total log's last serial number; nullopt when it has none.
std::optional<std::string> ReadLastSerial(const std::string& file) {
  const std::vector<std::string> keys = plat::GetProfileKeys(kSerialSection, file);
  const bool held = std::any_of(keys.begin(), keys.end(),
                                [](const std::string& key) { return plat::ini::EqualsNoCase(key, kLastSerialKey); });
  if (!held) return std::nullopt;
  return plat::GetProfileString(kSerialSection, kLastSerialKey, "", file, 256);
}

}  // namespace

bool CMPWorker::WriteRunLogs(const SlotOutcome& outcome) {
  const RunLogPaths paths = WorkerRunLogPaths(m_LogFolder, m_RunMode);
  m_TotalLogPath = paths.total;
  m_ErrorLogPath = paths.error;
  const std::string summary = RunSummaryPath(m_LogFolder);
  const bool passed = outcome.Passed();
  const std::string& serial = outcome.serial;
  const std::string& code = outcome.code;

  m_CountedPass = CountedPass{};
  int total = ReadCount("Total Results", "Total", m_TotalLogPath);
  int good = ReadCount("Total Results", "Good", m_TotalLogPath);
  int bad = ReadCount("Total Results", "Bad", m_TotalLogPath);
  const plat::CalendarTime now = plat::LocalTime();
  const std::string stamp = RunLogTimeText(now);

  // Every write is made even after one failed (each is a count of its own); the
  // first failure is the one named.
  bool written = true;
  const auto check = [&](bool ok, const char* what, const std::string& file) {
    written = CheckRecordWrite(ok, what, file) && written;
  };
  total = CountPlus(total, 1);
  m_CountedPass.total = WriteCount("Total Results", "Total", total, m_TotalLogPath);
  check(m_CountedPass.total, "total log", m_TotalLogPath);
  if (passed) {
    good = CountPlus(good, 1);
    m_CountedPass.good = WriteCount("Total Results", "Good", good, m_TotalLogPath);
    check(m_CountedPass.good, "total log", m_TotalLogPath);
    m_CountedPass.lastSerialBefore = ReadLastSerial(m_TotalLogPath);
    m_CountedPass.lastSerial =
        plat::WritePrivateProfileString(kSerialSection, kLastSerialKey, serial.c_str(), m_TotalLogPath.c_str());
    check(m_CountedPass.lastSerial, "total log", m_TotalLogPath);
  } else {
    bad = CountPlus(bad, 1);
    check(WriteCount("Total Results", "Bad", bad, m_TotalLogPath), "total log", m_TotalLogPath);
    // Beside the engine's entry of the same failure and the slot's earlier ones: a
    // second that holds one of the slot's already steps on to a free one.
    const auto key = [&](int n) {
      return FormatText("[%s]   SlotNo:%02d   SN:%s", RunLogTimeText(plat::SecondsLater(now, n)).c_str(), m_SlotNo,
                        serial.c_str());
    };
    check(plat::AddProfileString("Error List", key, "--" + code, m_ErrorLogPath).has_value(), "error log",
          m_ErrorLogPath);
  }
  check(plat::WritePrivateProfileString("Time", "End Time", stamp.c_str(), m_TotalLogPath.c_str()), "total log",
        m_TotalLogPath);
  check(plat::WritePrivateProfileString("Time", "End Time", stamp.c_str(), summary.c_str()), "run summary", summary);

  if (passed) {
    m_CountedPass.pass = AddToCount("Results", "Pass", summary);
    check(m_CountedPass.pass, "run summary", summary);
  } else {
    check(AddToCount("Results", "TotalErrorCount", summary), "run summary", summary);
    if (!code.empty()) check(AddToCount("ErrorList", code.c_str(), summary), "run summary", summary);
  }

  ShowCounts(total, good, bad);
  return written;
}

void CMPWorker::ShowCounts(int total, int good, int bad) {
  const int shown[3] = {total, good, bad};
  for (int i = 0; i < 3; ++i)
    if (m_CountControls[i]) m_CountControls[i]->SetText(FormatText("%d", shown[i]));
}

// A drive the run logs counted as passed whose test then failed (a record of it
// lost, these counts among them): what WriteRunLogs counted of the pass is taken
// back, then the failure is counted, so that the counts tell the verdict the drive
// ended with.
bool CMPWorker::RecountAsFailure(const SlotOutcome& failed) {
  const CountedPass counted = m_CountedPass;
  bool written = true;
  const auto check = [&](bool ok, const char* what, const std::string& file) {
    written = CheckRecordWrite(ok, what, file) && written;
  };
  if (counted.total)
    check(WriteCount("Total Results", "Total", CountPlus(ReadCount("Total Results", "Total", m_TotalLogPath), -1),
                     m_TotalLogPath),
          "total log", m_TotalLogPath);
  if (counted.good)
    check(WriteCount("Total Results", "Good", CountPlus(ReadCount("Total Results", "Good", m_TotalLogPath), -1),
                     m_TotalLogPath),
          "total log", m_TotalLogPath);
  if (counted.lastSerial) {
    const char* before = counted.lastSerialBefore ? counted.lastSerialBefore->c_str() : nullptr;
    check(plat::WritePrivateProfileString(kSerialSection, kLastSerialKey, before, m_TotalLogPath.c_str()), "total log",
          m_TotalLogPath);
  }
  const std::string summary = RunSummaryPath(m_LogFolder);
  if (counted.pass)
    check(WriteCount("Results", "Pass", CountPlus(ReadCount("Results", "Pass", summary), -1), summary), "run summary",
          summary);
  return WriteRunLogs(failed) && written;
}
