// The watch of the PC's mount and swap tables and of the tool's folders, and the
// kernel's gate that adds the devices' reports to them: what the kernel signals,
// what they cannot watch, and what they never keep.
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "platform/DiskChangeGate.h"
#include "platform/DiskGuard.h"
#include "platform/DiskGuardWatch.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Calls until the watch has nothing to report (swap areas are the whole PC's, so
// another process may add one in between); false if it never quiets down.
bool QuietsDown(plat::IDiskGuardChanges& watch) {
  uint64_t last = watch.Generation();
  for (int i = 0; i < 5; ++i) {
    const uint64_t now = watch.Generation();
    if (now == last) return true;
    last = now;
  }
  return false;
}

// True when the number moved on since `before`.
bool Moved(plat::IDiskGuardChanges& watch, uint64_t& before) {
  const uint64_t now = watch.Generation();
  const bool moved = now != before;
  before = now;
  return moved;
}

struct Maker {
  const char* what;
  std::shared_ptr<plat::IDiskGuardChanges> (*make)();
  // A sandbox may refuse the kernel's device event socket; the transport then
  // checks every open, and there is no gate to test.
  bool mayBeMissing;
};
const Maker kMakers[] = {{"watch", plat::MakeDiskGuardChangeWatch, false},
                         {"gate", plat::MakeKernelDiskChangeGate, true}};

TEST(DiskGuardWatchTest, TheKernelTablesAreWatchedAndEverythingElseSaysChanged) {
  for (const Maker& maker : kMakers) {
    SCOPED_TRACE(maker.what);
    {
      testsupport::TempDir dir;
      dir.write("mountinfo", "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n");
      ::setenv("FERRO_MOUNTTABLE", dir.file("mountinfo").c_str(), 1);
      EXPECT_EQ(maker.make(), nullptr) << "a plain file signals nothing";
      ::unsetenv("FERRO_MOUNTTABLE");
    }
    auto watch = maker.make();
    if (!watch && maker.mayBeMissing) continue;
    ASSERT_NE(watch, nullptr) << "this PC's tables cannot be watched";
    uint64_t generation = 0;  // what a memory that knows nothing yet holds
    EXPECT_TRUE(Moved(*watch, generation)) << "nothing is known at the first call";
    EXPECT_TRUE(QuietsDown(*watch));
    generation = watch->Generation();

    auto previous = plat::SwapDiskGuardFactsSource([] { return plat::DiskGuardFacts{}; });
    EXPECT_TRUE(Moved(*watch, generation));
    EXPECT_TRUE(Moved(*watch, generation)) << "a test's facts have no signal";
    plat::SwapDiskGuardFactsSource(previous);
    EXPECT_TRUE(Moved(*watch, generation)) << "the PC's facts are back";

    testsupport::TempDir elsewhere;
    const fs::path home = fs::current_path();
    generation = watch->Generation();
    fs::current_path(elsewhere.path());
    const bool afterChdir = Moved(*watch, generation);
    fs::current_path(home);
    EXPECT_TRUE(afterChdir) << "the tool's folder moved";
  }
}

TEST(DiskGuardWatchTest, EveryMountAndUnmountIsSignalled) {
  // In a mount namespace of this test's own, nothing of the PC's is touched.
  if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace of its own: " << std::strerror(errno);
  // A container may grant the namespace yet refuse mounts (a security profile).
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "mounts refused here: " << std::strerror(errno);
  for (const Maker& maker : kMakers) {
    SCOPED_TRACE(maker.what);
    auto watch = maker.make();
    if (!watch && maker.mayBeMissing) continue;
    ASSERT_NE(watch, nullptr);
    ASSERT_TRUE(QuietsDown(*watch));
    uint64_t generation = watch->Generation();
    testsupport::TempDir dir;
    if (::mount("none", dir.path().c_str(), "tmpfs", 0, nullptr) != 0)
      GTEST_SKIP() << "tmpfs mounts refused here: " << std::strerror(errno);
    // A thread asking for the first time after the mount sees it, and so does this
    // one, which asked before it.
    uint64_t first = generation;
    std::thread([&] { first = watch->Generation(); }).join();
    EXPECT_NE(first, generation) << "a thread's first question after the mount";
    EXPECT_TRUE(Moved(*watch, generation)) << "mounted";
    ASSERT_TRUE(QuietsDown(*watch));
    generation = watch->Generation();
    ASSERT_EQ(::umount(dir.path().c_str()), 0) << std::strerror(errno);
    EXPECT_TRUE(Moved(*watch, generation)) << "unmounted";
  }
}

// Threads asking at once while the folder and the guard's facts change under them:
// the number each thread gets never goes back, and it settles when they stop.
TEST(DiskGuardWatchTest, ThreadsAskingAtOnceSeeTheNumberOnlyMoveOn) {
  for (const Maker& maker : kMakers) {
    SCOPED_TRACE(maker.what);
    auto watch = maker.make();
    if (!watch && maker.mayBeMissing) continue;
    ASSERT_NE(watch, nullptr);
    std::atomic<bool> stop{false}, wentBack{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i) {
      threads.emplace_back([&] {
        uint64_t last = 0;
        while (!stop.load()) {
          const uint64_t now = watch->Generation();
          if (now < last) wentBack = true;
          last = now;
        }
      });
    }
    testsupport::TempDir elsewhere;
    const fs::path home = fs::current_path();
    for (int round = 0; round < 40; ++round) {
      fs::current_path(round % 2 ? home : fs::path(elsewhere.path()));
      auto previous = plat::SwapDiskGuardFactsSource([] { return plat::DiskGuardFacts{}; });
      watch->Generation();
      plat::SwapDiskGuardFactsSource(previous);
    }
    fs::current_path(home);
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_FALSE(wentBack.load());
    EXPECT_TRUE(QuietsDown(*watch));
  }
}

size_t OpenDescriptors() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// What a thread opened to ask the gate is closed when the thread ends, and what
// it opened for a gate that has ended is closed at its next question.
TEST(DiskGuardWatchTest, TheGateKeepsNothingOpenForThreadsOrGatesThatEnded) {
  auto gate = plat::MakeKernelDiskChangeGate();
  if (!gate) GTEST_SKIP() << "the kernel's device reports and tables cannot be watched here";
  gate->Generation();
  const size_t open = OpenDescriptors();
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) threads.emplace_back([&] { gate->Generation(); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(OpenDescriptors(), open) << "sets of threads that ended";

  auto second = plat::MakeKernelDiskChangeGate();
  ASSERT_NE(second, nullptr);
  second->Generation();
  ASSERT_GT(OpenDescriptors(), open);
  second.reset();
  gate->Generation();
  EXPECT_EQ(OpenDescriptors(), open) << "this thread's set of the gate that ended";
}

}  // namespace
