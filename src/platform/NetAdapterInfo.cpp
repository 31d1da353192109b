#include "platform/NetAdapterInfo.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/DriveNumbering.h"

namespace {

namespace fs = std::filesystem;

constexpr long kLoopbackType = 772;  // ARPHRD_LOOPBACK

std::string ReadFirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  return line;
}

// "02:fc:00:00:00:01" -> "02:FC:00:00:00:01"; empty unless six hex pairs that are
// not all zero.
std::string MacText(const std::string& address) {
  if (address.size() != 17) return {};
  std::string text;
  bool nonZero = false;
  for (size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    if (i % 3 == 2) {
      if (c != ':') return {};
    } else {
      if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
      if (c != '0') nonZero = true;
    }
    text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return nonZero ? text : std::string();
}

struct Candidate {
  bool physical = false;
  long index = 0;
  std::string name;
  std::string mac;
};

}  // namespace

CNetAdapterInfo::CNetAdapterInfo() : CNetAdapterInfo(plat::ConfiguredSysfsRoot()) {}

CNetAdapterInfo::CNetAdapterInfo(const std::string& sysfsRoot) {
  std::error_code error;
  std::vector<Candidate> candidates;
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(sysfsRoot) / "class" / "net", error)) {
    const fs::path dir = entry.path();
    const std::string type = ReadFirstLine(dir / "type");
    if (type.empty() || std::strtol(type.c_str(), nullptr, 10) == kLoopbackType) continue;
    Candidate c;
    c.name = dir.filename().string();
    c.mac = MacText(ReadFirstLine(dir / "address"));
    if (c.mac.empty()) continue;
    c.index = std::strtol(ReadFirstLine(dir / "ifindex").c_str(), nullptr, 10);
    c.physical = fs::exists(dir / "device", error);
    candidates.push_back(c);
  }
  if (candidates.empty()) return;
  auto before = [](const Candidate& a, const Candidate& b) {
    if (a.physical != b.physical) return a.physical;
    if (a.index != b.index) return a.index < b.index;
    return a.name < b.name;
  };
  const Candidate& first = *std::min_element(candidates.begin(), candidates.end(), before);
  name_ = first.name;
  mac_ = first.mac;
  for (const std::string& ip : plat::InterfaceIpv4Addresses(name_)) ipList_ += (ipList_.empty() ? "" : "\r\n") + ip;
}

namespace plat {

std::vector<std::string> InterfaceIpv4Addresses(const std::string& name) {
  std::vector<std::string> result;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return result;
  for (const ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_name || name != a->ifa_name) continue;
    char text[INET_ADDRSTRLEN] = {};
    sockaddr_in in{};
    std::memcpy(&in, a->ifa_addr, sizeof in);
    if (::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text)) result.emplace_back(text);
  }
  ::freeifaddrs(list);
  return result;
}

}  // namespace plat
