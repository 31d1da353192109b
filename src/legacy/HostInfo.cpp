/*
 * Answers separate questions about the host by reading /proc, the os-release files, uname and the
 * CPU identification instruction. Information that is not available comes back as an empty string
 * or 0, which callers have to check for. The process lookup lists the numeric directories under
 * /proc, then compares each one's executable name with the wanted name.
 */
#include "legacy/HostInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "platform/NetAdapterInfo.h"

namespace legacy {

int g_nOsVersionIndex = 0;

namespace {

namespace fs = std::filesystem;

std::string Upper(std::string text) {
  // The cast to unsigned char is required: toupper is undefined for negative char values, which
  // bytes above 127 can be.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string ReadSmallFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // Copies until end of file instead of asking for a size, since files under /proc report a size
  // of 0. A file that cannot be opened yields an empty string.
  text << in.rdbuf();
  return text.str();
}

// The executable name of process `pid`: the file name its executable link names,
// else the first word of its command line, else its short name.
std::string ProcessName(const fs::path& dir) {
  std::error_code error;
  // Reading this link fails for kernel threads and, without enough rights, for other users'
  // processes; the fallbacks below serve those.
  const fs::path exe = fs::read_symlink(dir / "exe", error);
  if (!error && !exe.empty()) {
    std::string name = exe.filename().string();
    // Linux adds this suffix when the running executable has been removed or replaced on disk.
    // "tool (deleted)" has 14 characters, and dropping 10 leaves "tool".
    const std::string deleted = " (deleted)";
    if (name.size() > deleted.size() && name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0)
      name.resize(name.size() - deleted.size());
    return name;
  }
  const std::string cmdline = ReadSmallFile(dir / "cmdline");
  const std::string first = cmdline.substr(0, cmdline.find('\0'));
  if (!first.empty()) return fs::path(first).filename().string();
  // The kernel cuts this name to 15 characters, so a longer executable name will not match in full
  // here.
  std::string comm = ReadSmallFile(dir / "comm");
  while (!comm.empty() && (comm.back() == '\n' || comm.back() == '\0')) comm.pop_back();
  return comm;
}

}  // namespace

std::string GetMacAddressText() { return plat::PcMacText(); }

std::string GetIpAddressText() { return CNetAdapterInfo().GetIpAddressList(); }

std::string OsReleasePrettyName(std::string_view osRelease) {
  std::istringstream lines{std::string(osRelease)};
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    // 12 is the length of "PRETTY_NAME=". Trailing white space goes first, so that a carriage
    // return cannot hide the closing quote from the test below.
    std::string value = line.substr(12);
    while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back()))) value.pop_back();
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    return value;
  }
  return {};
}

std::string GetOsVersionName() {
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    const std::string name = OsReleasePrettyName(ReadSmallFile(path));
    // An empty result covers both a missing file and one without the key, so either moves on to
    // the next source.
    if (!name.empty()) return name;
  }
  utsname info{};
  if (::uname(&info) != 0) return {};
  return std::string(info.sysname) + " " + info.release;
}

void CpuId(uint32_t leaf, uint32_t subLeaf, uint32_t* regs) {
  if (!regs) return;
  // Zeroed first, so a processor without the instruction reports zeros. The caller must provide
  // room for four values.
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, subLeaf, a, b, c, d);
  regs[0] = a, regs[1] = b, regs[2] = c, regs[3] = d;
#else
  (void)leaf;
  (void)subLeaf;
#endif
}

std::string GetCpuBrandString() {
  uint32_t regs[4] = {};
  CpuId(0x80000000u, 0, regs);
  // Leaf 0x80000000 returns the highest extended leaf. The text needs 0x80000004, so anything
  // lower, including 0, means there is none.
  if (regs[0] <= 0x80000003u) return {};
  // Three leaves of 16 bytes fill offsets 0 to 47; the 49th byte stays 0 and ends the string.
  char brand[49] = {};
  for (uint32_t leaf = 0; leaf < 3; ++leaf) {
    CpuId(0x80000002u + leaf, 0, regs);
    std::memcpy(brand + 16 * leaf, regs, 16);
  }
  return std::string(brand);
}

uint32_t FindProcessIdByName(const std::string& name) {
  if (name.empty() || name.size() > 255) return 0;
  std::error_code error;
  std::vector<uint32_t> pids;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string dir = entry.path().filename().string();
    if (dir.empty() || !std::all_of(dir.begin(), dir.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    pids.push_back(static_cast<uint32_t>(std::strtoul(dir.c_str(), nullptr, 10)));
  }
  // Directory order is not guaranteed, so sorting makes the lowest matching id win.
  std::sort(pids.begin(), pids.end());
  const std::string wanted = Upper(name);
  for (uint32_t pid : pids) {
    // A process that ended since the listing gives an empty name, which cannot equal the non-empty
    // wanted one.
    if (Upper(ProcessName(fs::path("/proc") / std::to_string(pid))) == wanted) return pid;
  }
  return 0;
}

}  // namespace legacy
