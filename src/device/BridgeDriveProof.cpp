#include "device/BridgeDriveProof.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "devenum/MapStart.h"
#include "device/CommandBlocks.h"
#include "device/DriveCommand.h"
#include "device/Globals.h"
#include "device/layouts/IdentifyLayout.h"
#include "platform/DiskLink.h"
#include "platform/WindowThread.h"

namespace {

constexpr uint32_t kIdentifyTimeoutSeconds = 10;
constexpr uint8_t kAtaIdentify = 0xEC;
// The running code's names: boot code, burner code, firmware, burn-in firmware.
constexpr const char* kControllerCodes[] = {"SBR", "SBB", "SBF", "SBS", "RBS", "RDT"};

std::mutex& NameCheckMutex() {
  static std::mutex m;
  return m;
}
std::function<bool(const std::string&)>& NameCheck() {
  static std::function<bool(const std::string&)> check;
  return check;
}

std::string ReadLine(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return line;
}

struct Kept {
  std::map<std::string, std::string> proven;  // link -> the disk's sequence number when proven
  std::vector<std::string> leftAlone;
  std::vector<std::string> leftAloneLinks;
};

std::mutex& KeptMutex() {
  static std::mutex m;
  return m;
}
Kept& KeptProofs() {
  static Kept kept;
  return kept;
}

// The kernel's sequence number of the disk behind a link (a new one for every
// disk it sets up); empty when sysfs has none.
std::string DiskSequence(const std::string& link) {
  const std::string path = plat::DiskLinkBlockPath(link);
  if (path.empty()) return {};
  std::ifstream in(path + "/diskseq");
  std::string seq;
  std::getline(in, seq);
  return seq;
}

bool IsDiskEntry(const ROOT_MapEntry& entry) { return entry.link[0] != '\0' && std::strcmp(entry.link, "NULL") != 0; }

// The port entries of `link` become ports without a disk.
void ForgetPortDisk(ROOT_Device& record, const std::string& link) {
  for (uint32_t i = 0; i < record.portCount && i < kRootMaxPorts; ++i) {
    ROOT_PortEntry& port = record.ports[i];
    if (::strcasecmp(port.link, link.c_str()) != 0) continue;
    port.massStorage = 0;
    SetRootText(port.link, "");
  }
}

// Starts the map again where the enumeration would have started it without the
// disks left alone (devenum/MapStart.h: at the first port of the hub that
// carries the first disk still there, or at that disk on a root port): every
// port entry from there on that is no hub, with its map entry, or as a port
// without a disk where the map had none (the ports before the enumeration's
// start held no disk). Without the port table, the entries before the first
// disk go. Recounts the disks.
void StartMapAgain(ROOT_Device& record) {
  const uint32_t count = std::min<uint32_t>(record.mapCount, kRootMaxPorts);
  const uint32_t ports = std::min<uint32_t>(record.portCount, kRootMaxPorts);
  uint32_t first = 0;
  while (first < count && !IsDiskEntry(record.map[first])) ++first;
  uint32_t port = 0;
  while (first < count && port < ports &&
         std::strncmp(record.ports[port].name, record.map[first].name, kRootTextSize) != 0)
    ++port;
  std::vector<ROOT_MapEntry> entries;
  if (first < count && port < ports) {
    for (uint32_t p = rootmap::MapStartPort(record, port); p < ports; ++p) {
      if (record.ports[p].isHub == 1) continue;
      ROOT_MapEntry entry{};
      std::memcpy(entry.name, record.ports[p].name, kRootTextSize);
      SetRootText(entry.link, "NULL");
      for (uint32_t m = 0; m < count; ++m) {
        if (std::strncmp(record.map[m].name, entry.name, kRootTextSize) == 0) entry = record.map[m];
      }
      entries.push_back(entry);
    }
  } else {
    entries.assign(record.map + first, record.map + count);
  }
  entries.resize(std::min<size_t>(entries.size(), kRootMaxPorts));
  std::memset(record.map, 0, sizeof record.map);
  std::copy(entries.begin(), entries.end(), record.map);
  record.mapCount = static_cast<uint32_t>(entries.size());
  record.diskCount = 0;
  for (uint32_t i = 0; i < record.mapCount; ++i)
    if (IsDiskEntry(record.map[i])) ++record.diskCount;
}

}  // namespace

std::string DiskUsbIdentity(const std::string& link) {
  namespace fs = std::filesystem;
  const std::string block = plat::DiskLinkBlockPath(link);
  if (block.empty()) return {};
  std::error_code ec;
  for (fs::path dir = fs::path(block).parent_path(); !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    if (!fs::exists(dir / "idVendor", ec) || !fs::exists(dir / "idProduct", ec)) continue;
    const std::string vendor = ReadLine(dir / "idVendor"), product = ReadLine(dir / "idProduct");
    if (vendor.empty() || product.empty()) return {};
    return vendor + ":" + product;
  }
  return {};
}

bool IsLineBridgeIdentity(const std::string& usbIdentity) {
  char text[16];
  for (const uint16_t product : {kLineBridgeProduct, kLineBridgeUasProduct}) {
    std::snprintf(text, sizeof text, "%04x:%04x", kLineBridgeVendor, product);
    if (::strcasecmp(usbIdentity.c_str(), text) == 0) return true;
  }
  return false;
}

bool IsControllerCodeName(const std::string& runningName) {
  for (const char* code : kControllerCodes) {
    if (runningName.size() >= 3 && ::strncasecmp(runningName.c_str(), code, 3) == 0) return true;
  }
  return false;
}

void SetRunningNameCheck(std::function<bool(const std::string&)> accepted) {
  std::lock_guard<std::mutex> lock(NameCheckMutex());
  NameCheck() = std::move(accepted);
}

bool RunningNameProvesDrive(const std::string& runningName) {
  if (IsControllerCodeName(runningName)) return true;
  std::function<bool(const std::string&)> check;
  {
    std::lock_guard<std::mutex> lock(NameCheckMutex());
    check = NameCheck();
  }
  return check && check(runningName);
}

std::string ProveBridgeDrive(plat::IDeviceTransport& transport, const std::string& link) {
  uint32_t error = 0;
  std::unique_ptr<plat::IDeviceHandle> handle = transport.Open(link, error);
  if (!handle) return "not a drive under test: cannot be opened (error " + std::to_string(error) + ")";
  AtaTunnelCdb tunnel;
  tunnel.protocol = kTunnelPioIn;
  tunnel.command = kAtaIdentify;
  tunnel.count = 1;
  tunnel.transferCount = 1;
  plat::ScsiRequest request;
  std::memcpy(request.cdb, tunnel.Bytes(), sizeof request.cdb);
  CDriveCommand::ConvertCdbForU2A(request.cdb);
  uint8_t page[identify::kBytes] = {};
  request.direction = plat::DataDirection::In;
  request.data = page;
  request.length = sizeof page;
  request.timeoutSeconds = kIdentifyTimeoutSeconds;
  const plat::ScsiResult result = handle->Send(request);
  handle.reset();
  if (!result.succeeded || result.osError != 0 || result.scsiStatus != 0 || result.residual != 0) {
    // A drive of the line that is dead or hung still sits in its slot: the slot
    // runs and fails it, with its code and records, instead of leaving it untested.
    if (IsLineBridgeIdentity(DiskUsbIdentity(link))) return {};
    return "not a drive under test: no ATA identity through a bridge";
  }
  const std::string name = identify::Text(page, identify::kFwRevision);
  if (!RunningNameProvesDrive(name))
    return "not a drive under test: runs \"" + name + "\", not a code of the QX7310 controller";
  return {};
}

std::vector<LeftAloneDisk> BlankUnprovenDisks(ROOT_Device& record,
                                              const std::function<std::string(const std::string&)>& prove) {
  std::vector<LeftAloneDisk> left;
  for (uint32_t i = 0; i < record.mapCount && i < kRootMaxPorts; ++i) {
    ROOT_MapEntry& entry = record.map[i];
    if (!IsDiskEntry(entry)) continue;
    const std::string link = RootText(entry.link);
    std::string why = prove(link);
    if (why.empty()) continue;
    left.push_back({link, std::move(why)});
    SetRootText(entry.link, "NULL");
    ForgetPortDisk(record, link);
  }
  if (!left.empty()) StartMapAgain(record);
  return left;
}

std::vector<LeftAloneDisk> KeepProvenDisksOnly(ROOT_Device& record) {
  std::shared_ptr<plat::IDeviceTransport> transport = plat::CurrentTransport();
  if (g_bU2AMode == 0 || !transport || transport->Simulated()) return {};
  std::map<std::string, std::string> stillProven;
  const bool windowThread = plat::OnWindowThread();
  std::vector<LeftAloneDisk> left = BlankUnprovenDisks(record, [&](const std::string& link) {
    const std::string seq = DiskSequence(link);
    {
      std::lock_guard<std::mutex> lock(KeptMutex());
      auto kept = KeptProofs().proven.find(link);
      if (!seq.empty() && kept != KeptProofs().proven.end() && kept->second == seq) {
        stillProven[link] = seq;
        return std::string();
      }
    }
    // The window's thread never waits on a drive: the disk is asked by the next
    // enumeration on a worker (the Scan's, a device change's).
    if (windowThread) return std::string("not a drive under test: not proven yet (Scan proves it)");
    std::string why = ProveBridgeDrive(*transport, link);
    if (why.empty() && !seq.empty()) stillProven[link] = seq;
    return why;
  });
  std::vector<std::string> texts, links;
  for (const LeftAloneDisk& disk : left) {
    links.push_back(disk.link);
    const std::string name = plat::DiskLinkDiskName(disk.link);
    texts.push_back((name.empty() ? disk.link : "/dev/" + name) + " (" + disk.why + ")");
  }
  std::lock_guard<std::mutex> lock(KeptMutex());
  KeptProofs().proven = std::move(stillProven);
  KeptProofs().leftAlone = std::move(texts);
  KeptProofs().leftAloneLinks = std::move(links);
  return left;
}

std::vector<std::string> LeftAloneDiskTexts() {
  std::lock_guard<std::mutex> lock(KeptMutex());
  return KeptProofs().leftAlone;
}

bool LeftAloneByLastEnumeration(const std::string& link) {
  std::lock_guard<std::mutex> lock(KeptMutex());
  for (const std::string& left : KeptProofs().leftAloneLinks) {
    if (::strcasecmp(left.c_str(), link.c_str()) == 0) return true;
  }
  return false;
}

void ForgetBridgeProofs() {
  std::lock_guard<std::mutex> lock(KeptMutex());
  KeptProofs() = Kept{};
}
