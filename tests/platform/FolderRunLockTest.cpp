// One run at a time on a tool folder: the holder is named to the run refused, and
// a holder that dies (killed, no release) loses the lock with its process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/FolderRunLock.h"
#include "support/TempDir.h"

namespace {

TEST(FolderRunLockTest, AHolderThatIsKilledLosesTheLockWithItsProcess) {
  testsupport::TempDir dir;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    plat::FolderRunLock lock;
    std::string refusal;
    const char taken = lock.Take(dir.path(), "holder", refusal) ? 'y' : 'n';
    if (::write(ready[1], &taken, 1) != 1) ::_exit(1);
    for (;;) ::pause();  // killed below, the lock never released
  }
  char taken = 0;
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  ASSERT_EQ(taken, 'y');

  plat::FolderRunLock second;
  std::string refusal;
  EXPECT_FALSE(second.Take(dir.path(), "second", refusal));
  EXPECT_EQ(refusal, "the tool folder " + dir.path() + " is in use by pid " + std::to_string(child) +
                         " (holder); one run at a time works on a folder");

  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  EXPECT_TRUE(second.Take(dir.path(), "second", refusal)) << refusal;
  EXPECT_EQ(dir.read(plat::kRunLockFileName), "pid " + std::to_string(::getpid()) + " (second)\n");
  second.Release();
  EXPECT_EQ(dir.read(plat::kRunLockFileName), "") << "emptied when released";
}

}  // namespace
