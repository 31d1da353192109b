// Writers in many threads and processes share one settings file: nothing may be
// lost, and a writer that dies mid-write leaves the previous file whole.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/Files.h"
#include "platform/HostFiles.h"
#include "platform/PlatformFixture.h"
#include "platform/Profile.h"

using namespace plat;

namespace {

using ProfileConcurrencyTest = PlatformTest;

std::string Key(const char* who, int i, int j) {
  return std::string(who) + "_" + std::to_string(i) + "_" + std::to_string(j);
}

// Waits for a child and returns its exit status (-1 when it did not exit normally).
int Reap(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(ProfileConcurrencyTest, ThirtyTwoThreadsLoseNoKey) {
  constexpr int kThreads = 32, kKeys = 20;
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &failures] {
      for (int j = 0; j < kKeys; ++j) {
        std::string value = std::to_string(t * 1000 + j);
        if (!WritePrivateProfileString("Total", Key("slot", t, j).c_str(), value.c_str(), ".\\Total_A.log")) failures++;
        // Readers run alongside the writers.
        if (GetProfileString("Total", Key("slot", t, j), "", ".\\Total_A.log") != value) failures++;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  InvalidateProfileCache();
  EXPECT_EQ(GetProfileKeys("Total", ".\\Total_A.log").size(), size_t{kThreads * kKeys});
  for (int t = 0; t < kThreads; ++t)
    for (int j = 0; j < kKeys; ++j)
      ASSERT_EQ(GetPrivateProfileInt("Total", Key("slot", t, j).c_str(), -1, ".\\Total_A.log"), t * 1000 + j);
  EXPECT_EQ(ListFolder(".", "*"), std::vector<std::string>{"Total_A.log"}) << "no temporary or lock files left";
}

TEST_F(ProfileConcurrencyTest, ReadersNeverSeeAValueGoBackWhileWritersCount) {
  // Each writer counts its own key up; readers on other threads read all keys
  // until the writers are done. A reader that got a stale parse after a newer one
  // would see a count go back; a lost write would leave a count short.
  constexpr int kWriters = 4, kReaders = 8, kCount = 40;
  ASSERT_TRUE(WritePrivateProfileString("Other", "Filler", "x", ".\\Counts.ini"));
  std::atomic<int> writersLeft{kWriters};
  std::atomic<int> wentBack{0}, failures{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w)
    threads.emplace_back([w, &writersLeft, &failures] {
      for (int n = 1; n <= kCount; ++n)
        if (!WritePrivateProfileString("Counts", Key("w", w, 0).c_str(), std::to_string(n).c_str(), ".\\Counts.ini"))
          failures++;
      writersLeft--;
    });
  for (int r = 0; r < kReaders; ++r)
    threads.emplace_back([&writersLeft, &wentBack] {
      int seen[kWriters] = {};
      for (bool last = false; !last;) {
        last = writersLeft.load() == 0;  // one full pass after the writers ended
        for (int w = 0; w < kWriters; ++w) {
          int v = GetPrivateProfileInt("Counts", Key("w", w, 0).c_str(), 0, ".\\Counts.ini");
          if (v < seen[w]) wentBack++;
          seen[w] = v;
        }
        if (last)
          for (int w = 0; w < kWriters; ++w)
            if (seen[w] != kCount) wentBack++;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(wentBack.load(), 0);
  EXPECT_EQ(GetProfileString("Other", "Filler", "", ".\\Counts.ini"), "x");
}

TEST_F(ProfileConcurrencyTest, AnotherProcessWritingAtTheSameTimeLosesNoKey) {
  constexpr int kKeys = 150;
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int bad = 0;
    for (int j = 0; j < kKeys; ++j)
      if (!WritePrivateProfileString("Record", Key("child", 0, j).c_str(), "c", ".\\Shared.ini")) ++bad;
    ::_exit(bad == 0 ? 0 : 1);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int j = 0; j < kKeys / 4; ++j)
        WritePrivateProfileString("Record", Key("parent", t, j).c_str(), "p", ".\\Shared.ini");
    });
  for (auto& th : threads) th.join();
  ASSERT_EQ(Reap(child), 0);
  InvalidateProfileCache();
  auto keys = GetProfileKeys("Record", ".\\Shared.ini");
  EXPECT_EQ(keys.size(), size_t{kKeys + 4 * (kKeys / 4)});
  for (int j = 0; j < kKeys; ++j)
    EXPECT_EQ(GetProfileString("Record", Key("child", 0, j), "", ".\\Shared.ini"), "c") << j;
}

TEST_F(ProfileConcurrencyTest, WriterDyingBeforeTheRenameLeavesTheOldFile) {
  const std::string original = "[S]\r\nkept=1\r\n; note\r\n";
  dir.write("Crash.ini", original);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    detail::SetBeforeRenameHook([](const std::string&) { ::_exit(7); });
    WritePrivateProfileString("S", "new", "2", ".\\Crash.ini");
    ::_exit(0);  // not reached when the hook fires
  }
  ASSERT_EQ(Reap(child), 7);
  EXPECT_EQ(dir.read("Crash.ini"), original);
  EXPECT_EQ(ListFolder(".", "*.ini"), std::vector<std::string>{"Crash.ini"});
  // The dead writer's lock went with it: the next write goes through.
  ASSERT_TRUE(WritePrivateProfileString("S", "new", "3", ".\\Crash.ini"));
  EXPECT_EQ(dir.read("Crash.ini"), "[S]\r\nkept=1\r\n; note\r\nnew=3\r\n");
}

TEST_F(ProfileConcurrencyTest, WriterKilledAtRandomNeverLeavesAPartialFile) {
  // Each write replaces a large value with another of the same length; a partial
  // file would show as a value of another length or a missing key.
  const std::string a(20000, 'a'), b(20000, 'b');
  ASSERT_TRUE(WritePrivateProfileString("S", "big", a.c_str(), ".\\Kill.ini"));
  for (int round = 0; round < 5; ++round) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) WritePrivateProfileString("S", "big", (i % 2 ? a : b).c_str(), ".\\Kill.ini");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 15 * round));
    ::kill(child, SIGKILL);
    EXPECT_EQ(Reap(child), -1);
    InvalidateProfileCache();
    std::string v = GetProfileString("S", "big", "missing", ".\\Kill.ini", 30000);
    ASSERT_TRUE(v == a || v == b) << "round " << round << ": value of length " << v.size();
  }
}

}  // namespace
