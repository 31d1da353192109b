/*
 * Keeps the first failure of a series of writes as one text: Note passes every result through
 * unchanged, and a later failure never replaces the text already held.
 */
#include "run/SaveCheck.h"

#include "engine/MPEngine.h"
#include "platform/MessageBox.h"
#include "run/MPWorker.h"

bool CSaveCheck::Note(bool written, const char* what, const std::string& path) {
  if (!written && failure_.empty())
    failure_ = std::string(CMPWorker::kLostRecordCode) + " " + CMPEngine::RecordWriteMessage(what, path);
  return written;
}

void CSaveCheck::Keep(const std::string& failure) {
  if (failure_.empty()) failure_ = failure;
}

void ShowSaveFailure(const std::string& failure) {
  if (!failure.empty()) plat::MessageBox(failure, "", plat::MB_OK | plat::MB_ICONERROR);
}
