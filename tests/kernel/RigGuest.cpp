/*
 * Gives the guest tests their view of the rig from text files in the run folder, from sysfs, and
 * from lines exchanged with the host over a virtio port. Nothing is cached: each lookup reads the
 * present state, so a caller can repeat DiskNameOfSerial inside WaitUntil while disks come and go.
 */
#include "kernel/RigGuest.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace rig {

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as empty text, which the callers take as absent.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0')) text.pop_back();
  size_t start = text.find_first_not_of(' ');
  return start == std::string::npos ? std::string() : text.substr(start);
}

// The serial of the unit serial number page (0x80): a 4-byte header, then text.
std::string UnitSerial(const fs::path& device) {
  std::string page = ReadText(device / "vpd_pg80");
  return page.size() > 4 ? Trim(page.substr(4)) : std::string();
}

}  // namespace

std::string RunFolder() {
  const char* folder = std::getenv("FERRO_KERNEL_RIG");
  return folder ? folder : "";
}

bool InGuest() { return !RunFolder().empty(); }

std::vector<LayoutDisk> Layout() {
  std::vector<LayoutDisk> disks;
  std::istringstream lines(ReadText(RunFolder() + "/layout.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    LayoutDisk disk;
    // A line with fewer than four fields is dropped; further fields are ignored.
    if (fields >> disk.id >> disk.serial >> disk.bus >> disk.port) disks.push_back(disk);
  }
  return disks;
}

std::optional<LayoutDisk> LayoutDiskById(const std::string& id) {
  for (const LayoutDisk& disk : Layout())
    if (disk.id == id) return disk;
  return std::nullopt;
}

std::string DiskNameOfSerial(const std::string& serial) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/sys/block", ec)) {
    const std::string name = entry.path().filename();
    if (name.rfind("sd", 0) != 0) continue;
    fs::path device = fs::canonical(entry.path() / "device", ec);
    // A disk that leaves between the listing and this step is passed over, and the search goes on.
    if (ec) continue;
    if (UnitSerial(device) == serial) return name;
    // A USB serial is kept in a directory above the SCSI device, one that also has idVendor. The
    // climb ends at the root and compares hubs on the way too, so a hub with the wanted serial
    // would match.
    for (fs::path up = device; up.has_relative_path(); up = up.parent_path()) {
      if (fs::exists(up / "idVendor") && Trim(ReadText(up / "serial")) == serial) return name;
    }
  }
  return {};
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Tested before the clock, so the condition is checked at least once even with a limit of
    // zero.
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string Qmp(const std::string& json) {
  std::string node;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/sys/class/virtio-ports", ec)) {
    if (Trim(ReadText(entry.path() / "name")) == "rig.ctl") node = "/dev/" + entry.path().filename().string();
  }
  if (node.empty()) return {};
  int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return {};
  const std::string line = "qmp " + json + "\n";
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    ::close(fd);
    return {};
  }
  std::string answer;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (answer.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
    // Waiting in slices of one second lets the loop look at its 60 s deadline while the port stays
    // silent.
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) continue;
    char chunk[4096];
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    answer.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  // Without a newline find gives npos, and whatever arrived before the deadline or the end of
  // input is returned.
  return Trim(answer.substr(0, answer.find('\n')));
}

std::string HostRunFolder() { return Trim(ReadText(RunFolder() + "/host-run")); }

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  // A shell ended by a signal, or a failed system call, gives -1, which no exit status from 0 to
  // 255 can equal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace rig
