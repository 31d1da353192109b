/*
 * Builds the USB topology by reading sysfs folders and attribute files. ReadSysfsTopology resolves
 * the root, picks and orders the root hubs, and hands them to a SysfsReader, whose ReadHub and
 * ReadDevice call each other down the tree. For a device that is not a hub, ReadDevice goes
 * through its interfaces and looks for a disk among their SCSI units. Devices can vanish during
 * the read, so a missing folder or attribute gives an empty result instead of an exception. Paths
 * are read in canonical form but reported under the root as configured.
 */
#include "devenum/SysfsTopology.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "devenum/LocalPath.h"
#include "devenum/MassStorage.h"
#include "platform/DiskLink.h"

namespace fs = std::filesystem;

namespace tarnel {

namespace {

// Bounds the recursion: hubs at depths 1 to 7 are read as hubs, and a hub-class device one level
// further down is treated as an ordinary device.
constexpr size_t kMaxHubDepth = 8;  // USB allows 5 hubs below the root hub
// Caps the size of a hub's port vector, whatever number its attribute holds.
constexpr unsigned kMaxHubPorts = 255;

// Text made up of blanks alone gives an empty string; past that check the last non-blank is sure
// to exist.
std::string Trimmed(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// No value means the file could not be read, which callers can tell apart from an empty attribute.
// Only the first 256 bytes are taken.
std::optional<std::string> ReadAttribute(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  char buffer[256];
  in.read(buffer, sizeof buffer);
  // A file shorter than the buffer sets the end and fail bits as a matter of course, so only the
  // bad bit counts as an error.
  if (in.bad()) return std::nullopt;
  return Trimmed(std::string(buffer, static_cast<size_t>(in.gcount())));
}

std::optional<unsigned> ReadCount(const fs::path& file) {
  const auto text = ReadAttribute(file);
  // At most nine digits, so the conversion cannot overflow or throw. "300" is then capped to 255,
  // while "12a" gives no value.
  if (!text || text->empty() || text->size() > 9) return std::nullopt;
  if (!std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; })) { return std::nullopt; }
  return std::min<unsigned>(static_cast<unsigned>(std::stoul(*text)), kMaxHubPorts);
}

// Does not follow symbolic links, so the links that sysfs places among the real folders are not
// taken for children.
bool IsRealFolder(const fs::path& path) {
  std::error_code ec;
  return fs::symlink_status(path, ec).type() == fs::file_type::directory;
}

// Directory order is unspecified, so the names are sorted as text. That puts "1-2:1.10" before
// "1-2:1.2", which is why callers that need number order sort again. A missing folder gives an
// empty list.
std::vector<std::string> SortedEntries(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The driver's name is the last part of the link's target. An interface with no driver bound has
// no such link and gives an empty string.
std::string DriverOf(const fs::path& interfaceFolder) {
  std::error_code ec;
  const fs::path target = fs::read_symlink(interfaceFolder / "driver", ec);
  return ec ? std::string() : target.filename().string();
}

// The two fixed texts are ones that IsMassStorageDescription accepts, which is how the port table
// later recognises these devices.
std::string DescriptionOfDriver(const std::string& driver) {
  if (driver == "usb-storage") return kUsbStorageDescription;
  if (driver == "uas") return kUasDescription;
  return driver;
}

// The decimal fields of `text` after `prefix`, separated by ":" or "."
// ("6:0:0:10" -> 6 0 0 10, "1.10" -> 1 10); empty unless the rest of the text is
// exactly `count` such fields.
std::vector<unsigned long> DecimalFields(const std::string& text, const std::string& prefix, size_t count) {
  if (text.compare(0, prefix.size(), prefix) != 0) return {};
  std::vector<unsigned long> fields;
  size_t at = prefix.size();
  bool whole = false;
  // With prefix "1-2:" and count 2, "1-2:1.10" gives 1 and 10. "6:0:0" with count 4 ends too early
  // and fails the size check; "6:0:0:0:1" still has text after the fourth field, so whole stays
  // false.
  while (fields.size() < count) {
    const size_t end = std::min(text.find_first_of(":.", at), text.size());
    const std::string field = text.substr(at, end - at);
    if (field.empty() || field.size() > 9 ||
        !std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return {};
    }
    fields.push_back(std::stoul(field));
    if (end == text.size()) {
      whole = true;
      break;
    }
    at = end + 1;
  }
  if (!whole || fields.size() != count) return {};
  return fields;
}

// Peripheral device types a slot's drive can have: direct access and reduced block.
bool IsDiskType(const std::optional<std::string>& type) { return type == "0" || type == "14"; }

// The disk of one SCSI unit folder (H:C:T:L): its block device when the unit is a
// disk and the block device is linked to it. A block device without its device
// link is one the kernel is still adding or already removing.
std::optional<fs::path> DiskOfUnit(const fs::path& unit) {
  // An unreadable type compares unequal to both disk types, so such a unit is skipped.
  if (!IsDiskType(ReadAttribute(unit / "type"))) return std::nullopt;
  for (const std::string& name : SortedEntries(unit / "block")) {
    const fs::path block = unit / "block" / name;
    std::error_code ec;
    // The existence check follows the device link, so a link whose target is gone counts as
    // absent.
    if (IsRealFolder(block) && fs::exists(block / "device", ec)) return block;
  }
  return std::nullopt;
}

// The first disk of a storage interface: its SCSI units are
// hostH/targetH:C:T/H:C:T:L, taken in the order of their numbers (lowest LUN first).
std::optional<fs::path> FirstDiskOfInterface(const fs::path& interfaceFolder) {
  std::vector<std::pair<std::vector<unsigned long>, fs::path>> units;
  for (const std::string& host : SortedEntries(interfaceFolder)) {
    // DecimalFields doubles as a name filter here: other entries of the interface folder do not
    // parse as "host" plus a number.
    if (DecimalFields(host, "host", 1).empty() || !IsRealFolder(interfaceFolder / host)) continue;
    for (const std::string& target : SortedEntries(interfaceFolder / host)) {
      if (DecimalFields(target, "target", 3).empty()) continue;
      const fs::path targetFolder = interfaceFolder / host / target;
      if (!IsRealFolder(targetFolder)) continue;
      for (const std::string& unit : SortedEntries(targetFolder)) {
        std::vector<unsigned long> address = DecimalFields(unit, "", 4);
        if (!address.empty() && IsRealFolder(targetFolder / unit)) units.emplace_back(address, targetFolder / unit);
      }
    }
  }
  // Addresses compare number by number, so unit 6:0:0:2 comes before 6:0:0:10.
  std::sort(units.begin(), units.end());
  for (const auto& [address, unit] : units) {
    // A unit that is no disk does not end the search: with a CD-ROM at LUN 0 and a disk at LUN 1,
    // the disk is returned.
    if (auto disk = DiskOfUnit(unit)) return disk;
  }
  return std::nullopt;
}

// The interfaces of device `name` ("1-2:1.0", "1-2:1.10"), in the order of their
// configuration and interface numbers.
std::vector<std::string> InterfacesOf(const fs::path& folder, const std::string& name) {
  std::vector<std::pair<std::vector<unsigned long>, std::string>> found;
  for (const std::string& entry : SortedEntries(folder)) {
    if (entry.rfind(name + ":", 0) != 0 || !IsRealFolder(folder / entry)) continue;
    // An entry whose numbers do not parse gets an empty list and so sorts ahead of the numbered
    // ones.
    found.emplace_back(DecimalFields(entry, name + ":", 2), entry);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> interfaces;
  for (auto& [numbers, entry] : found) interfaces.push_back(std::move(entry));
  return interfaces;
}

// Port 2 of "usb1" is "1-2", and port 3 of the hub "1-2" is "1-2.3".
std::string ChildDeviceName(const std::string& hubName, unsigned port) {
  if (hubName.rfind("usb", 0) == 0) return hubName.substr(3) + "-" + std::to_string(port);
  return hubName + "." + std::to_string(port);
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values, hence the casts to unsigned char.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// One value of the tool's platform settings file: first match, names compared
// without regard to case, value trimmed and stripped of matching quotes.
std::optional<std::string> PlatformIniValue(const std::string& section, const std::string& key) {
  // If the file cannot be opened the first getline fails, and the result is the same as for a key
  // that is not there.
  std::ifstream in(LocalPath("ferrodan-platform.ini"), std::ios::binary);
  std::string line;
  bool inSection = false;
  while (std::getline(in, line)) {
    line = Trimmed(line);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      inSection = SameText(Trimmed(line.substr(1, line.size() - 2)), section);
      continue;
    }
    const size_t equals = line.find('=');
    // Lines ahead of the first section header are ignored, because inSection starts out false.
    if (!inSection || equals == std::string::npos || !SameText(Trimmed(line.substr(0, equals)), key)) continue;
    std::string value = Trimmed(line.substr(equals + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // A key with nothing after the equals sign returns an empty string, not the absence of a
    // value.
    return value;
  }
  return std::nullopt;
}

// Holds two forms of the same root: the canonical one for comparing real paths, the configured one
// for the texts that leave this reader. Folders passed in should be canonical too, or Shown cannot
// relate them to the root.
class SysfsReader {
 public:
  SysfsReader(fs::path canonicalRoot, std::string shownRoot)
      : root_(std::move(canonicalRoot)), shownRoot_(std::move(shownRoot)) {}

  // A path under the canonical root, shown under the root as configured.
  std::string Shown(const fs::path& path) const {
    const fs::path relative = path.lexically_relative(root_);
    // A path that leads out of the root cannot be expressed under it and is shown in full.
    if (relative.empty() || *relative.begin() == "..") return path.string();
    return shownRoot_ + "/" + relative.string();
  }

  UsbHub ReadHub(const fs::path& folder, const std::string& name, size_t depth) const {
    UsbHub hub;
    hub.path = Shown(folder);
    hub.portCount = ReadCount(folder / "maxchild");
    // The count is left without a value, not set to zero, so that the walk can report the node as
    // unread.
    if (!hub.portCount) return hub;
    hub.ports.resize(*hub.portCount);
    for (unsigned i = 1; i <= *hub.portCount; ++i) {
      const std::string child = ChildDeviceName(name, i);
      // Ports without a child folder keep their default entry, so port i stays at index i - 1.
      if (IsRealFolder(folder / child)) hub.ports[i - 1] = ReadDevice(folder / child, child, depth);
    }
    return hub;
  }

 private:
  UsbPort ReadDevice(const fs::path& folder, const std::string& name, size_t depth) const {
    UsbPort port;
    port.status = kDeviceConnected;
    if (ReadAttribute(folder / "bDeviceClass") == "09" && depth + 1 < kMaxHubDepth) {
      // For a hub only status and hub are filled in; the walk reads no device fields from such a
      // port.
      port.hub = std::make_shared<UsbHub>(ReadHub(folder, name, depth + 1));
      return port;
    }
    port.deviceId = name;
    // The description comes from the device's storage interfaces: the first one
    // that holds a disk, else the first one (a storage device without a disk);
    // a device without one is described by the driver of its first interface.
    std::string firstDriver;
    bool storage = false;
    for (const std::string& entry : InterfacesOf(folder, name)) {
      const fs::path interfaceFolder = folder / entry;
      const std::string driver = DriverOf(interfaceFolder);
      // Interfaces with no driver bound are passed over, so this holds the first driver name
      // actually found.
      if (firstDriver.empty()) firstDriver = driver;
      if (ReadAttribute(interfaceFolder / "bInterfaceClass") != "08") continue;
      const std::optional<fs::path> disk = FirstDiskOfInterface(interfaceFolder);
      // The first storage interface is noted even without a disk, and a later one replaces it only
      // if it has a disk. If 1.0 has none and 1.1 has one, 1.1 wins; if neither has one, 1.0
      // stays.
      if (!storage || disk) {
        port.interfaceId = entry;
        port.description = DescriptionOfDriver(driver);
        storage = true;
      }
      if (disk) {
        port.diskId = disk->filename().string();
        port.link = DiskLink(Shown(*disk));
        return port;
      }
    }
    if (!storage) port.description = firstDriver;
    return port;
  }

  fs::path root_;
  std::string shownRoot_;
};

// Needs a name that IsRootHubName accepted, as it skips the three letters unchecked.
unsigned long BusNumber(const std::string& rootHubName) { return std::strtoul(rootHubName.c_str() + 3, nullptr, 10); }

// bus/usb/devices also lists devices and interfaces such as "1-2" and "1-2:1.0"; these are kept
// out here.
bool IsRootHubName(const std::string& name) {
  return name.size() > 3 && name.rfind("usb", 0) == 0 &&
         std::all_of(name.begin() + 3, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string ConfiguredSysfsRoot() {
  std::string root;
  // A variable that is set but empty still takes precedence over the settings file and leads to
  // "/sys".
  if (const char* value = std::getenv("FERRO_SYSFSROOT")) {
    root = value;
  } else {
    root = PlatformIniValue("Platform", "SysfsRoot").value_or("");
  }
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root.empty() ? "/sys" : root;
}

std::string DiskLink(const std::string& blockDevicePath) { return plat::MakeDiskLink(blockDevicePath); }

UsbTopology ReadSysfsTopology(const std::string& sysfsRoot) {
  UsbTopology topology;
  std::string shownRoot = sysfsRoot;
  while (shownRoot.size() > 1 && shownRoot.back() == '/') shownRoot.pop_back();
  // Stored before the root is resolved, so that an error trace can name the folder even when it
  // does not exist.
  topology.source = shownRoot;
  std::error_code ec;
  const fs::path root = fs::canonical(sysfsRoot, ec);
  if (ec) return topology;
  // Shown adds its own slash, so a root of "/" must become empty or paths would start with two.
  if (shownRoot == "/") shownRoot.clear();
  SysfsReader reader(root, shownRoot);

  const fs::path devices = root / "bus" / "usb" / "devices";
  std::vector<std::string> names;
  for (const std::string& name : SortedEntries(devices)) {
    if (IsRootHubName(name)) names.push_back(name);
  }
  // Numeric order puts usb2 before usb10. The walk numbers root hubs by position, so this order
  // decides the port codes: with only usb1 and usb3 present, usb3 gets prefix 2.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return BusNumber(a) < BusNumber(b); });
  for (const std::string& name : names) {
    // The entries are links into the device tree. Resolving them gives the real folder that holds
    // the child devices and lies under the canonical root.
    const fs::path folder = fs::canonical(devices / name, ec);
    if (ec) continue;
    topology.rootHubs.push_back({name, reader.ReadHub(folder, name, 0)});
  }
  return topology;
}

}  // namespace tarnel
