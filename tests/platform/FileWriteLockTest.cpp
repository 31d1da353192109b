// The cross-process lock of shared files is a record lock of the whole file held by
// the open file description: the kind a network file system hands to its server,
// so another PC's process (here: another open of the same file) is excluded.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "platform/FileWriteLock.h"
#include "support/TempDir.h"

namespace {

using plat::detail::FileWriteLock;

// A write lock of the whole file through its own open file description; -1 when
// another holder has one.
int TakeRecordLock(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (fd < 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

TEST(FileWriteLockTest, HoldsARecordLockThatOtherHoldersSee) {
  testsupport::TempDir dir;
  const std::string path = dir.file("SATA_Setting.ini");
  {
    FileWriteLock lock(path, true);
    ASSERT_EQ(lock.status(), FileWriteLock::Status::Locked);
    EXPECT_EQ(TakeRecordLock(path), -1);
  }
  const int fd = TakeRecordLock(path);
  EXPECT_GE(fd, 0) << "released with the writer";
  if (fd >= 0) ::close(fd);
}

TEST(FileWriteLockTest, WaitsForAnotherHolderWithinItsBound) {
  testsupport::TempDir dir;
  const std::string path = dir.file("SATA_Setting.ini.lock");
  const int other = TakeRecordLock(path);
  ASSERT_GE(other, 0);
  {
    FileWriteLock blocked(path, true, std::chrono::milliseconds(50));
    EXPECT_EQ(blocked.status(), FileWriteLock::Status::Failed);
  }
  ::close(other);
  FileWriteLock granted(path, true, std::chrono::milliseconds(50));
  EXPECT_EQ(granted.status(), FileWriteLock::Status::Locked);
}

}  // namespace
