#include "line/LineStop.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

namespace line {

namespace {

constexpr int kSignals[2] = {SIGINT, SIGTERM};

sigset_t StopSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kSignals) sigaddset(&set, s);
  return set;
}

}  // namespace

StopSignals::StopSignals() {
  sigset_t previous;
  const sigset_t set = StopSet();
  if (pthread_sigmask(SIG_BLOCK, &set, &previous) != 0) return;
  for (int i = 0; i < 2; ++i) wasHeld_[i] = sigismember(&previous, kSignals[i]) == 1;
  fd_ = ::signalfd(-1, &set, SFD_CLOEXEC);
  wake_ = fd_ >= 0 ? ::eventfd(0, EFD_CLOEXEC) : -1;
  if (wake_ < 0) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    sigset_t release;
    sigemptyset(&release);
    for (int i = 0; i < 2; ++i)
      if (!wasHeld_[i]) sigaddset(&release, kSignals[i]);
    pthread_sigmask(SIG_UNBLOCK, &release, nullptr);
    return;
  }
  thread_ = std::thread([this] { Watch(); });
}

StopSignals::~StopSignals() {
  if (fd_ < 0) return;
  const uint64_t one = 1;
  if (::write(wake_, &one, sizeof one) != sizeof one) {
    // An eventfd write only fails on overflow; the thread is woken either way.
  }
  thread_.join();
  ::close(wake_);
  ::close(fd_);
  // A signal that came and was not read stays pending, held; the process ends
  // after this, so it is not let go again (it would end the process by its
  // default action instead of the runner's own exit status).
}

void StopSignals::OnStop(std::function<void()> action) {
  std::lock_guard<std::mutex> lock(mutex_);
  action_ = std::move(action);
  if (action_ && signal_.load() != 0) action_();
}

int StopSignals::Arrived() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (signal_.load() != 0 || fd_ < 0) return signal_.load();
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (int s : kSignals)
    if (sigismember(&pending, s) == 1) return s;
  return 0;
}

void StopSignals::Watch() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    if ((fds[0].revents & POLLIN) == 0) continue;
    // Read under the lock: Arrived() finds a signal either still pending or read.
    std::lock_guard<std::mutex> lock(mutex_);
    signalfd_siginfo info{};
    if (::read(fd_, &info, sizeof info) != sizeof info) continue;
    int expected = 0;
    // The first signal stops the run; a second one finds it stopping already.
    if (signal_.compare_exchange_strong(expected, static_cast<int>(info.ssi_signo)) && action_) action_();
  }
}

int StoppedExit(int signal, const std::string& unsaved) {
  const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
  if (unsaved.empty())
    std::fprintf(stderr, "ferrodan-line: stopped by %s; the line's drives were saved as the stop left them\n", name);
  else
    std::fprintf(stderr,
                 "ferrodan-line: stopped by %s; %s; the next run on this folder is refused until it is settled\n", name,
                 unsaved.c_str());
  return 128 + signal;
}

}  // namespace line
