// The run's results file: one line per tested drive under "Results List" and the
// file's checksum under "Base Info". The caller holds the run-log lock, so the
// line, the checksum read and the checksum write of one worker are never
// interleaved with another's.
#include <cerrno>

#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "platform/Clock.h"
#include "platform/HostFiles.h"
#include "platform/IniDocument.h"
#include "platform/Profile.h"
#include "run/MPWorker.h"
#include "run/ResultsChecksum.h"
#include "run/RunState.h"

namespace {

// The profile functions refuse a value with a line break (it would split into
// lines of its own), so a message holding one would lose the drive's line.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

std::string BinFileName(const std::string& text) {
  std::string path = text;
  while (!path.empty() && (path.back() == ' ' || path.back() == '\t' || path.back() == '\r' || path.back() == '\n'))
    path.pop_back();
  const size_t slash = path.rfind('\\');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The key of a drive's line, "[<start>~<end>,<slot>]". A line of an earlier pass
// may hold the same key (two passes that started and ended in the same seconds);
// it is never written over: the end time steps on one second at a time to the
// first key that is free.
std::string FreeResultsKey(const plat::ini::IniDocument& doc, const std::string& start, const plat::CalendarTime& end,
                           int slotNo) {
  constexpr int kDay = 24 * 3600;
  const int endSecond = end.hour * 3600 + end.minute * 60 + end.second;
  std::string key;
  for (int step = 0; step < kDay; ++step) {
    const int s = (endSecond + step) % kDay;
    key = FormatText("[%s~%02d:%02d:%02d,%02d]", start.c_str(), s / 3600, s / 60 % 60, s % 60, slotNo);
    if (!doc.Get("Results List", key)) break;
  }
  return key;
}

}  // namespace

std::optional<uint16_t> CMPWorker::ComputeResultsChecksum(const std::string& path) {
  return ResultsChecksumOfFile(path);
}

bool CMPWorker::WriteResultsLine(const SlotOutcome& outcome) {
  if (m_SupportedController) m_TextBuffer = recipe::Text("Device Info", "ISP_MPBINCode", 255);
  const std::string binName = BinFileName(m_TextBuffer);

  const plat::CalendarTime now = plat::LocalTime();
  m_EndTime = FormatText("%02d:%02d:%02d", now.hour, now.minute, now.second);
  const bool passed = outcome.Passed();
  const char* result = passed ? "Pass" : "Fail";

  // The verdict, code, message and serial number are the record's; the drive's
  // other facts are the engine's. A slot whose engine could not be made has no
  // drive facts; it still gets its line.
  const CMPEngine* e = m_pEngine.get();
  const std::string testerFw = e ? e->Slot().board.fwVersion : std::string();
  const std::string& serial = outcome.serial;
  const int burnInSeconds = e ? static_cast<int>(e->Drive().rdtTotalSeconds) : 0;
  const std::string standBy = e ? e->Drive().standByCurrentText : std::string("0000");
  const std::string writeRead = e ? e->Drive().wrCurrentText : std::string("0000");

  std::string value = FormatText("%d,Tester_%02d,%s,%s(%s),%s,%s,%d,%s,%s,%s", g_TestCount.load(), m_SlotNo,
                                 testerFw.c_str(), m_ToolVersion.c_str(), "Normal", binName.c_str(), serial.c_str(),
                                 burnInSeconds, standBy.c_str(), writeRead.c_str(), result);
  if (!passed) value += FormatText(",%s,%s", outcome.code.c_str(), outcome.message.c_str());
  const std::string key = FormatText("[%s~%s,%02d]", m_StartTime.c_str(), m_EndTime.c_str(), m_SlotNo);

  const std::string path = g_ResultsFilePath.Get();
  const std::string line = OneLine(value);
  // A line that would read back as a section header cannot be written.
  if (plat::ini::SectionHeaderName(key + "=" + line)) {
    plat::detail::SetLastWriteError(EINVAL);
    return CheckRecordWrite(false, "results", path);
  }
  // The line and the checksum over the file holding it (the checksum key as it
  // was) go in as one replace of the file: the file never holds a line its
  // checksum does not cover, nor a drive's line without its checksum.
  const bool written = plat::EditProfileFile(path, [&](plat::ini::IniDocument& doc) {
    doc.Set("Results List", FreeResultsKey(doc, m_StartTime, now, m_SlotNo), line);
    doc.Set("Base Info", "Checksum", FormatText("%04x", ResultsChecksumOfText(doc.Serialize())));
    return true;
  });
  return CheckRecordWrite(written, "results", path);
}
