/*
 * Saves the line after a pass, and decides before a run whether the folder's saved line may be
 * used. The two sides meet through the marker file: a failed save leaves it, a later good save
 * deletes it, and SavedLineFits looks at it before it loads anything.
 */
#include "sim/SavedLineCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/Files.h"
#include "platform/HostFiles.h"
#include "sim/LineState.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"

namespace sim {

std::string UnsavedLineMarker(const std::string& statePath) { return statePath + ".unsaved"; }

bool SaveLineAfterPass(SimLine& line, const std::string& statePath, std::string& error) {
  const std::string marker = UnsavedLineMarker(statePath);
  if (SaveLineStateFile(line, statePath, error)) {
    if (plat::FileExists(marker)) (void)plat::DeleteFile(marker);
    return true;
  }
  // The marker with the reason; on a full disk its text may not fit, but the file
  // itself (no data) still marks the folder.
  if (!plat::detail::WriteHostFile(marker, O_CREAT | O_TRUNC, error.data(), error.size())) {
    // Opened without O_TRUNC, so any part of the reason already in the marker is kept.
    const int fd = plat::detail::OpenPlainFile(marker, O_WRONLY | O_CREAT, 0644);
    if (fd >= 0) ::close(fd);
    else error += "; the marker " + marker + " could not be made either";
  }
  return false;
}

std::string UnsavedLineRefusal(const std::string& statePath) {
  const std::string marker = UnsavedLineMarker(statePath);
  if (const std::string refusal = plat::FolderFileRefusal(marker); !refusal.empty())
    return "the saved simulated line's marker: " + refusal;
  if (!plat::FileExists(marker)) return {};
  std::string why = plat::ReadTextFile(marker, 4096).value_or("");
  while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
  return "the last pass on this folder could not save its drives (" +
         (why.empty() ? std::string("no reason kept") : why) + "), so " + statePath +
         " holds them as they were before that pass; delete " + marker +
         " to go on with the drives as saved (run that station again), or delete both for new drives";
}

bool SavedLineFits(const Scenario& scenario, bool u2a, const std::string& statePath, std::string& error) {
  error = UnsavedLineRefusal(statePath);
  if (!error.empty()) return false;
  // A missing file counts as nothing saved only when NotPlainFileKind reports nothing; otherwise
  // the load below decides.
  if (!plat::FileExists(statePath) && plat::NotPlainFileKind(statePath).empty()) return true;
  // A scratch line, dropped on return: only the load's verdict and its error reach the caller.
  const std::shared_ptr<SimLine> line = SimLine::Create(scenario, u2a);
  bool loaded = false;
  return LoadLineStateFile(*line, statePath, loaded, error);
}

}  // namespace sim
