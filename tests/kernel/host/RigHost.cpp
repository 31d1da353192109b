// The host side of the kernel rig: starts QEMU with the arguments it is given,
// connects to the guest's QMP monitor and to the guest's control port, and passes
// each request line the guest writes to QMP, answering with QMP's reply. Ends
// when QEMU ends (the guest powers off after its command) or when the time runs
// out (QEMU is killed). The guest's exit status is the file "rc" that the guest
// writes into the run folder; the rig's exit status is that number, 1 when the
// guest wrote none, 2 for a usage error.
//
//   kernel_rig_host --run DIR --timeout SECONDS [--boot-timeout SECONDS] -- qemu-system-x86_64 ARGS...
//
// With --boot-timeout, a guest that has not written DIR/booted within that time
// is stopped: the host writes DIR/boot-timeout and ends with status 1 (the
// script boots it once more). The boot time counts from QEMU's making the guest's
// console, DIR/console.log (QEMU opens it as it starts the machine): QEMU's own
// start, slow on a loaded machine, is no part of it, and a QEMU that ends before
// it starts the machine (a command line it refuses) is never taken for a boot
// that timed out. QEMU's own exit status goes to DIR/qemu-status
// ("exit N" or "signal N"), so that the script can tell QEMU refusing its
// command line from a guest that ended before it booted.
//
// QEMU must be given "-qmp unix:DIR/qmp.sock,server=on,wait=off" and the control
// port's chardev "socket,id=rigctl,path=DIR/ctl.sock,server=on,wait=off"
// (scripts/kernel-test.sh does). A control line is "qmp <one-line JSON>"; the
// answer is one line: QMP's "return" or "error" object as QMP wrote it. Events
// QMP sends meanwhile are written to DIR/events.log.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int ConnectUnix(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    close(fd);
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// A line reader over a socket, with a deadline for each line.
class Lines {
 public:
  explicit Lines(int fd) : fd_(fd) {}
  // false on end of stream or when `deadline` passed.
  bool Next(std::string& line, Clock::time_point deadline) {
    for (;;) {
      size_t at = buffer_.find('\n');
      if (at != std::string::npos) {
        line = buffer_.substr(0, at);
        buffer_.erase(0, at + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return true;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd p{fd_, POLLIN, 0};
      int r = poll(&p, 1, static_cast<int>(left));
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      if (!Fill()) return false;
    }
  }
  bool HasLine() const { return buffer_.find('\n') != std::string::npos; }
  // Reads what is there; false on end of stream.
  bool Fill() {
    char chunk[4096];
    ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }
  int fd() const { return fd_; }

 private:
  int fd_;
  std::string buffer_;
};

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text << "\n";
}

void NoteQemuStatus(const std::string& run, int status) {
  if (WIFSIGNALED(status)) WriteFile(run + "/qemu-status", "signal " + std::to_string(WTERMSIG(status)));
  else if (WIFEXITED(status)) WriteFile(run + "/qemu-status", "exit " + std::to_string(WEXITSTATUS(status)));
}

bool IsEvent(const std::string& line) { return line.find("\"event\"") != std::string::npos; }

int ReadRc(const std::string& run) {
  std::ifstream in(run + "/rc");
  int rc = 1;
  if (!(in >> rc)) {
    std::cerr << "kernel rig: the guest left no exit status\n";
    return 1;
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::string run;
  int timeout = 600;
  int bootTimeout = 0;
  int i = 1;
  for (; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--run" && i + 1 < argc) {
      run = argv[++i];
    } else if (a == "--timeout" && i + 1 < argc) {
      timeout = std::atoi(argv[++i]);
    } else if (a == "--boot-timeout" && i + 1 < argc) {
      bootTimeout = std::atoi(argv[++i]);
    } else if (a == "--") {
      ++i;
      break;
    } else {
      std::cerr << "kernel rig: unknown argument " << a << "\n";
      return 2;
    }
  }
  if (run.empty() || i >= argc || timeout <= 0 || bootTimeout < 0) {
    std::cerr << "usage: kernel_rig_host --run DIR --timeout SECONDS [--boot-timeout SECONDS] -- qemu ARGS...\n";
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const Clock::time_point end = Clock::now() + std::chrono::seconds(timeout);
  // Set once the guest's console is there.
  std::optional<Clock::time_point> bootEnd;

  pid_t qemu = fork();
  if (qemu < 0) {
    std::perror("fork");
    return 1;
  }
  if (qemu == 0) {
    setpgid(0, 0);
    execvp(argv[i], argv + i);
    std::perror("exec qemu");
    _exit(127);
  }

  auto qemuEnded = [&](int& status) { return waitpid(qemu, &status, WNOHANG) == qemu; };
  int status = 0;
  bool ended = false;
  bool booted = false;
  // True (and QEMU stopped) when the guest has not booted within the boot time.
  auto bootTimedOut = [&]() {
    if (bootTimeout == 0 || booted) return false;
    if (Exists(run + "/booted")) {
      booted = true;
      return false;
    }
    if (!bootEnd) {
      if (!Exists(run + "/console.log")) return false;
      bootEnd = Clock::now() + std::chrono::seconds(bootTimeout);
    }
    if (Clock::now() < *bootEnd) return false;
    std::cerr << "kernel rig: the guest did not boot within " << bootTimeout << " s; QEMU is stopped\n";
    kill(-qemu, SIGKILL);
    kill(qemu, SIGKILL);
    waitpid(qemu, &status, 0);
    WriteFile(run + "/boot-timeout", std::to_string(bootTimeout));
    return true;
  };

  // QEMU makes its sockets while it starts; both are tried until they answer.
  int qmpFd = -1, ctlFd = -1;
  while ((qmpFd < 0 || ctlFd < 0) && Clock::now() < end) {
    if (qemuEnded(status)) {
      ended = true;
      break;
    }
    if (bootTimedOut()) return 1;
    if (qmpFd < 0) qmpFd = ConnectUnix(run + "/qmp.sock");
    if (ctlFd < 0) ctlFd = ConnectUnix(run + "/ctl.sock");
    if (qmpFd < 0 || ctlFd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::ofstream events(run + "/events.log");
  Lines qmp(qmpFd), ctl(ctlFd);
  if (!ended && qmpFd >= 0) {
    std::string line;
    // QMP answers as soon as QEMU runs, whether the guest boots or not.
    qmp.Next(line, end);  // the greeting
    WriteAll(qmpFd, "{\"execute\":\"qmp_capabilities\"}\n");
    while (qmp.Next(line, end) && IsEvent(line)) events << line << "\n";
  }

  while (!ended) {
    if (qemuEnded(status)) {
      ended = true;
      break;
    }
    if (bootTimedOut()) return 1;
    if (Clock::now() >= end) {
      std::cerr << "kernel rig: the guest did not finish within " << timeout << " s; QEMU is stopped\n";
      kill(-qemu, SIGKILL);
      kill(qemu, SIGKILL);
      waitpid(qemu, &status, 0);
      return 1;
    }
    std::vector<pollfd> fds;
    if (ctlFd >= 0) fds.push_back({ctlFd, POLLIN, 0});
    if (qmpFd >= 0) fds.push_back({qmpFd, POLLIN, 0});
    int r = poll(fds.data(), fds.size(), 100);
    if (r <= 0) continue;
    for (const pollfd& p : fds) {
      if (!(p.revents & (POLLIN | POLLHUP))) continue;
      if (p.fd == qmpFd) {
        if (!qmp.Fill()) {
          close(qmpFd);
          qmpFd = -1;
          continue;
        }
        std::string line;
        while (qmp.HasLine() && qmp.Next(line, end)) events << line << "\n";
        events.flush();
        continue;
      }
      if (!ctl.Fill()) {
        close(ctlFd);
        ctlFd = -1;
        continue;
      }
      std::string request;
      while (ctl.HasLine() && ctl.Next(request, end)) {
        std::string answer = "{\"error\":{\"desc\":\"unknown request\"}}";
        if (request.rfind("qmp ", 0) == 0 && qmpFd >= 0) {
          WriteAll(qmpFd, request.substr(4) + "\n");
          std::string line;
          answer = "{\"error\":{\"desc\":\"no answer from QMP\"}}";
          while (qmp.Next(line, Clock::now() + std::chrono::seconds(30))) {
            if (IsEvent(line)) {
              events << line << "\n";
              continue;
            }
            answer = line;
            break;
          }
          events.flush();
        }
        WriteAll(ctlFd, answer + "\n");
      }
    }
  }
  NoteQemuStatus(run, status);
  if (WIFSIGNALED(status)) std::cerr << "kernel rig: QEMU ended by signal " << WTERMSIG(status) << "\n";
  else if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
    std::cerr << "kernel rig: QEMU ended with status " << WEXITSTATUS(status) << "\n";
  return ReadRc(run);
}
