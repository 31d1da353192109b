// The slot's block-info file and the dated copies of run logs.
#include <vector>

#include "device/FolderHelpers.h"
#include "device/Globals.h"
#include "engine/MPEngine.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "run/MPWorker.h"
#include "run/RunFileNames.h"

namespace {

// The file is rewritten whole on each append; it holds the records of one run.
constexpr size_t kMaxBlockInfoFileBytes = size_t{1} << 30;

}  // namespace

void CMPWorker::WriteBlockInfoToFile(const BlockInfoRecord& record) {
  std::lock_guard lock(RunLock(kRunLogLock));
  const std::string path = m_BlockInfoFolder + BlockInfoFileName(m_SlotNo);
  if (!plat::FolderExists(m_BlockInfoFolder) && !MakeDirectoryPath(m_BlockInfoFolder)) {
    ReportLine("WriteBlockInfoToFile create folder fail!!");
    CheckRecordWrite(false, "block info", m_BlockInfoFolder);
    return;
  }
  // The records already there, then the new one, replacing the file in one
  // rename: a crash leaves the previous records whole, never half a record.
  std::vector<uint8_t> content;
  if (plat::FileExists(path)) {
    std::optional<std::vector<uint8_t>> old = plat::ReadWholeFile(path, kMaxBlockInfoFileBytes);
    if (!old) {
      ReportLine("WriteBlockInfoToFile create file fail!!");
      CheckRecordWrite(false, "block info", path);
      return;
    }
    content = std::move(*old);
  }
  const auto bytes = record.ToBytes();
  content.insert(content.end(), bytes.begin(), bytes.end());
  if (!CheckRecordWrite(plat::WriteFileAtomic(path, content.data(), content.size()), "block info", path))
    ReportLine("WriteBlockInfoToFile create file fail!!");
}

void CMPWorker::CopyRunLog(const std::string& sourcePath, int station) {
  const std::string folder = g_strToolFolder.Get() + "Log";
  MakeDirectoryPath(folder);
  const std::string target = folder + "\\" + RunLogCopyName(m_Port, station, plat::LocalTime());
  // Two copies of one port in the same millisecond keep both.
  CheckRecordWrite(plat::CopyFileUnderFreeName(sourcePath, target).has_value(), "run log copy", target);
}
