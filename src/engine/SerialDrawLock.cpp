/*
 * Makes the file lock for one serial draw and keeps its outcome for the caller to query.
 */
#include "engine/SerialDrawLock.h"

#include "platform/FileWriteLock.h"
#include "platform/LinuxErrors.h"
#include "platform/Paths.h"

SerialDrawLock::SerialDrawLock(const std::string& systemPath, std::chrono::milliseconds limit) {
  const std::string lockPath = plat::ToHostPath(systemPath) + ".lock";
  lock_ = std::make_unique<plat::detail::FileWriteLock>(lockPath, true, limit);
  locked_ = lock_->status() == plat::detail::FileWriteLock::Status::Locked;
  if (!locked_ && lock_->openError() != 0) openError_ = plat::WindowsErrorFromErrno(lock_->openError());
}

// Defined here because deleting the unique_ptr's FileWriteLock needs the full type, which the
// header only declares.
SerialDrawLock::~SerialDrawLock() = default;
