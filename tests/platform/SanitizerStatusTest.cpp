// In a sanitizer build every program ends a sanitizer report with status 23
// (cmake/SanitizerOptions.cpp), never with a status a program of ours gives: a
// process that reports and then ends as a test expects (1 for a failed slot)
// still fails that test. The plain build has no report to tell apart.
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <thread>

namespace {

// The status a forked child ends with after `body`, which would end it with 1.
int ChildStatus(const std::function<void()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    body();
    std::exit(1);
  }
  int raw = 0;
  if (pid < 0 || ::waitpid(pid, &raw, 0) != pid) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Kept out of the optimiser's reach, so the faults below really happen.
int* volatile g_escape = nullptr;
volatile int g_sink = 0;

TEST(SanitizerStatusTest, AReportEndsItsProcessWithItsOwnStatus) {
  EXPECT_EQ(ChildStatus([] {}), 1) << "a child that reports nothing keeps its own status";
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(ChildStatus([] {
              int* block = new int[4];
              delete[] block;
              g_escape = block;
              g_sink = g_escape[1];  // read after free
            }),
            23);
  EXPECT_EQ(ChildStatus([] {
              for (int i = 0; i < 16; ++i) g_escape = new int[64];  // each lost by the next: leaks
              g_escape = nullptr;
            }),
            23);
#else
  EXPECT_EQ(ChildStatus([] {
              int shared = 0;
              std::thread writer([&] { shared = 1; });
              shared = 2;  // a race with the writer
              writer.join();
              g_sink = shared;
            }),
            23);
#endif
}

}  // namespace
#endif
