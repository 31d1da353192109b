// The fail serial-number record of a station: a running four-digit number per
// failure, the failure's mapping entry, and a queue of entries waiting to be
// copied to the upload folder on the line's server drive.
#include <cctype>
#include <cstdlib>
#include <set>

#include "device/FolderHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "run/MPWorker.h"
#include "run/RunFileNames.h"

namespace {

constexpr int kMaxRunningNumber = 9999;
constexpr uint32_t kUploadFolderPauseMs = 500;
// The queue is read as one section of at most this many bytes ("key=value" and a
// terminator per entry); entries beyond it wait for the next call.
constexpr size_t kQueueReadBytes = 1000;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string LastFour(const std::string& text) { return text.size() > 4 ? text.substr(text.size() - 4) : text; }

}  // namespace

void CMPWorker::WriteFailSNRecord(const SlotOutcome& outcome) {
  const std::string record = FailSNRecordPath(m_LogFolder, m_RunMode);
  const char* file = record.c_str();
  const char* what = "fail serial record";
  if (!plat::FileExists(record))
    CheckRecordWrite(
        plat::WritePrivateProfileString("Serial Number", "Last Serial Number", FormatText("%04d", 0).c_str(), file),
        what, record);
  const std::string number = TrimText(plat::GetProfileString("Serial Number", "Last Serial Number", "", record, 5));

  std::string pcName = m_pEngine ? m_pEngine->Slot().pcName : std::string();
  if (pcName.empty()) {
    pcName = "xxxxxxxxxxxx";
    if (m_pEngine) m_pEngine->SetPcName(pcName);
  }
  const std::string& serial = outcome.serial;
  const std::string& code = outcome.code;

  const std::string mappingKey = number + LastFour(pcName);
  const std::string mapping = FormatText("%s,%s", serial.c_str(), code.c_str());
  CheckRecordWrite(plat::WritePrivateProfileString("Fail_SN_Mapping_Table", mappingKey.c_str(), mapping.c_str(), file),
                   what, record);
  AppendStatusText(mapping);

  const int value = std::atoi(number.c_str());
  const int next = value >= kMaxRunningNumber ? 0 : value + 1;
  CheckRecordWrite(
      plat::WritePrivateProfileString("Serial Number", "Last Serial Number", FormatText("%04d", next).c_str(), file),
      what, record);

  // The first free "Wait_nnnn" of the queue takes the mapping key.
  std::set<std::string> taken;
  for (const std::string& key : plat::GetProfileKeys("WaitForUpload", record))
    if (!plat::GetProfileString("WaitForUpload", key, "", record).empty()) taken.insert(Lower(key));
  for (int i = 0; i <= kMaxRunningNumber; ++i) {
    const std::string key = FormatText("Wait_%04d", i);
    if (taken.count(Lower(key))) continue;
    CheckRecordWrite(plat::WritePrivateProfileString("WaitForUpload", key.c_str(), mappingKey.c_str(), file), what,
                     record);
    break;
  }

  const std::string server = recipe::Text("Options", "SetServerPath", 5);
  const std::string folder =
      server.empty() ? std::string("P:\\FailSNLog\\") : FormatText("%s:\\FailSNLog\\", server.c_str());
  MakeDirectoryPath(folder);
  Pause(kUploadFolderPauseMs);
  if (!plat::FolderExists(folder)) return;

  const std::string workingNo = recipe::Text("General Info", "WorkingNo");
  const std::string upload = FormatText("%s%s_%s_%s.log", folder.c_str(), workingNo.c_str(), LastFour(pcName).c_str(),
                                        FailSNRecordTag(m_RunMode).c_str());
  size_t readBytes = 1;  // the section's final terminator
  for (const std::string& key : plat::GetProfileKeys("WaitForUpload", record)) {
    const std::string waiting = plat::GetProfileString("WaitForUpload", key, "", record);
    readBytes += key.size() + 1 + waiting.size() + 1;
    if (readBytes > kQueueReadBytes) break;
    if (waiting.empty()) continue;
    const std::string entry = plat::GetProfileString("Fail_SN_Mapping_Table", waiting, "", record, 30);
    if (plat::WritePrivateProfileString("Fail_SN_Mapping_Table", waiting.c_str(), entry.c_str(), upload.c_str()))
      // An entry left queued would be uploaded twice.
      CheckRecordWrite(plat::WritePrivateProfileString("WaitForUpload", key.c_str(), nullptr, file), what, record);
  }
}
