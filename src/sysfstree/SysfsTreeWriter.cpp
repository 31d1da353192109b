/*
 * Turns the description of a sysfs tree into real folders, attribute files and relative links
 * below a root folder. Write removes the previous tree, gathers host numbers and driver names from
 * the whole description, then descends from the root hubs through devices and interfaces to SCSI
 * units and block devices, and adds the disks outside USB last. Add puts one more such disk into
 * the existing tree. A Context lives for one of these calls, while made_ (the paths Clear has to
 * remove) and the minor number counter carry over from call to call until Clear.
 */
#include "sysfstree/SysfsTreeWriter.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/DiskLink.h"

namespace fs = std::filesystem;

namespace sysfstree {

// What one Write or Add call gathers and hands out. `ok` starts true and is only ever lowered, so
// a single failure anywhere shows in the final result.
struct SysfsTreeWriter::Context {
  std::vector<WrittenDisk> disks;
  std::set<int> hostsTaken;
  int nextHost = 100;
  // Root hubs take device number 1, so the others start at 2. The count runs on across buses.
  int nextDevnum = 2;
  bool ok = true;
};

namespace {

// Root hubs are depth 0. A hub at depth 6 is still written, but nothing on its ports, which bounds
// the recursion.
constexpr int kMaxDepth = 6;

// SCSI host numbers given in the description, so that automatic ones avoid them.
void CollectHosts(const std::vector<UsbNode>& nodes, std::set<int>& hosts) {
  for (const UsbNode& node : nodes) {
    for (const UsbInterface& interface : node.interfaces) {
      if (interface.scsiHost > 0) hosts.insert(interface.scsiHost);
    }
    CollectHosts(node.children, hosts);
  }
}

// Collects the driver names so that their folders exist before interfaces link to them; the set
// drops repeats.
void CollectDrivers(const std::vector<UsbNode>& nodes, std::set<std::string>& drivers) {
  for (const UsbNode& node : nodes) {
    for (const UsbInterface& interface : node.interfaces) {
      if (!interface.driver.empty()) drivers.insert(interface.driver);
    }
    CollectDrivers(node.children, drivers);
  }
}

// An empty text is not a number, so "sr" or "sg" without digits does not qualify.
bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The device number ("major:minor") the kernel gives a block device of this name.
std::string BlockDeviceNumber(const std::string& name, int& nextOtherMinor) {
  if (name.size() > 2 && name.compare(0, 2, "sd") == 0 &&
      name.find_first_not_of("abcdefghijklmnopqrstuvwxyz", 2) == std::string::npos) {
    // Reads the letters as base 26 with a=1 to z=26, then shifts to start at 0: "sda" is 0, "sdz"
    // is 25 and "sdaa" is 1 * 26 + 1 - 1 = 26.
    long index = 0;
    for (size_t i = 2; i < name.size(); ++i) index = index * 26 + (name[i] - 'a' + 1);
    --index;
    // sda..sdp on major 8, then the further SCSI disk majors 65..71, 128..135.
    const long group = index / 16;
    // Each major holds 16 disks with 16 minors apiece. "sdaa" (26) is in group 1 at position 10,
    // so it gets 65:160; "sdiv" (255) is in group 15 and gets 135:240.
    const long major = group == 0 ? 8 : group < 8 ? 64 + group : 128 + (group - 8) % 8;
    return std::to_string(major) + ":" + std::to_string((index % 16) * 16);
  }
  if (name.size() > 2 && name.compare(0, 2, "sr") == 0 && AllDigits(name.substr(2))) return "11:" + name.substr(2);
  // Other names, such as "nvme0n1", count up from 259:0. The counter belongs to the writer, so
  // disks added later don't reuse a number.
  return "259:" + std::to_string(nextOtherMinor++);
}

// Takes the minor from the digits after the first two characters: "sg2" gives 21:2. A name without
// such digits gives 21:0.
std::string GenericDeviceNumber(const std::string& sg) {
  return "21:" + (sg.size() > 2 && AllDigits(sg.substr(2)) ? sg.substr(2) : std::string("0"));
}

std::string Hex2(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x", value & 0xFF);
  return text;
}

}  // namespace

UsbNode Bridge(BridgeKind kind, const std::string& disk, const std::string& sg, int scsiHost, uint64_t sectors,
               const std::string& product) {
  const bool board = kind == BridgeKind::TesterBoard;
  const bool uas = kind == BridgeKind::Uas;
  UsbNode node;
  node.kind = UsbNodeKind::Device;
  node.idVendor = board ? "0d7d" : "f1a0";
  node.idProduct = board ? "144f" : (uas ? "0578" : "0577");
  node.product = !product.empty() ? product : board ? "SATA Tester" : "USB to ATA Bridge";
  UsbInterface storage;
  storage.protocol = uas ? "62" : "50";
  storage.driver = uas ? "uas" : "usb-storage";
  // Without a disk the interface keeps no units, so no SCSI host is written and `sg`, `scsiHost`
  // and `sectors` have no effect.
  if (!disk.empty()) {
    storage.scsiHost = scsiHost;
    ScsiUnit unit = Unit(0, kScsiDisk, disk, sg);
    unit.model = board ? "SATA TESTER" : "QX7310";
    unit.disk.sectors = sectors;
    storage.units.push_back(unit);
  }
  node.interfaces.push_back(storage);
  return node;
}

UsbNode Hub(int ports, std::vector<UsbNode> children) {
  UsbNode node;
  node.kind = UsbNodeKind::Hub;
  node.ports = ports;
  node.children = std::move(children);
  return node;
}

UsbNode Device(const std::string& idVendor, const std::string& idProduct, const std::string& product,
               std::vector<UsbInterface> interfaces) {
  UsbNode node;
  node.kind = UsbNodeKind::Device;
  node.idVendor = idVendor;
  node.idProduct = idProduct;
  node.product = product;
  node.interfaces = std::move(interfaces);
  return node;
}

// The interface has no units, so WriteInterface stops before the SCSI part.
UsbInterface Interface(int number, const std::string& interfaceClass, const std::string& subClass,
                       const std::string& protocol, const std::string& driver) {
  UsbInterface interface;
  interface.number = number;
  interface.interfaceClass = interfaceClass;
  interface.subClass = subClass;
  interface.protocol = protocol;
  interface.driver = driver;
  return interface;
}

ScsiUnit Unit(int lun, int type, const std::string& block, const std::string& sg) {
  ScsiUnit unit;
  unit.lun = lun;
  unit.type = type;
  unit.disk.name = block;
  unit.disk.sg = sg;
  return unit;
}

// Trailing slashes go because paths are built as root_ + "/..."; a root of "/" alone is kept.
SysfsTreeWriter::SysfsTreeWriter(std::string sysfsRoot) : root_(std::move(sysfsRoot)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

// Does not call Clear, so the written tree stays on disk.
SysfsTreeWriter::~SysfsTreeWriter() = default;

void SysfsTreeWriter::Clear() {
  std::error_code ec;
  // Newest first, so links go before the folder that was recorded ahead of them. remove_all
  // deletes a link and not its target, and a path that is already gone is no error. Unrecorded
  // parent folders, such as the driver folders, remain.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) fs::remove_all(*it, ec);
  made_.clear();
  nextOtherMinor_ = 0;
}

void SysfsTreeWriter::WriteFile(Context& context, const std::string& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text << "\n";
  // A failed open also leaves the stream in a failed state, so this check covers both opening and
  // writing.
  if (!out) context.ok = false;
}

// A relative link at `at` to `target` (both below the root), recorded for removal.
void SysfsTreeWriter::Link(Context& context, const std::string& at, const std::string& target) {
  std::error_code ec;
  fs::create_directories(fs::path(at).parent_path(), ec);
  // An existing entry would make the link creation below fail.
  fs::remove(at, ec);
  ec.clear();
  // The relative path is computed from the text alone, so the target need not exist yet. A link at
  // /t/class/block/sdb to /t/devices/a becomes "../../devices/a".
  fs::create_directory_symlink(fs::path(target).lexically_relative(fs::path(at).parent_path()), at, ec);
  if (ec) context.ok = false;
  made_.push_back(at);
}

std::vector<WrittenDisk> SysfsTreeWriter::Write(const SysfsTree& tree, bool* ok) {
  Clear();
  Context context;
  // These exist even if no interface names them. "hub" has to be listed because WriteUsbDevice
  // adds the hub interfaces itself, where CollectDrivers doesn't see them.
  std::set<std::string> drivers = {"hub", "usb-storage", "uas"};
  // All buses are read before anything is written: a host number fixed on a later bus must be
  // known before an automatic one is handed out on an earlier bus.
  for (const UsbRootHub& spec : tree.rootHubs) {
    CollectHosts(spec.children, context.hostsTaken);
    CollectDrivers(spec.children, drivers);
  }
  std::error_code ec;
  for (const std::string& driver : drivers) fs::create_directories(root_ + "/bus/usb/drivers/" + driver, ec);
  fs::create_directories(root_ + "/block", ec);

  for (const UsbRootHub& spec : tree.rootHubs) {
    const std::string name = "usb" + std::to_string(spec.bus);
    const std::string folder = root_ + "/devices/" + spec.controller + "/" + name;
    // Recording the top folder covers the files below it; links are recorded by Link.
    made_.push_back(folder);
    // A root hub is recast as an ordinary hub node so that one recursive function writes both;
    // depth 0 marks the difference.
    UsbNode hub = Hub(spec.ports, spec.children);
    hub.portCountReadable = spec.portCountReadable;
    hub.idProduct = "0002";
    hub.product = "Host Controller";
    WriteUsbDevice(context, folder, name, hub, spec.bus, 0);
  }
  for (const HostDisk& disk : tree.hostDisks) AddHostDisk(context, disk);
  if (ok) *ok = context.ok;
  return context.disks;
}

// Does not clear first. The new paths join made_, so the next Clear or Write removes them with the
// rest.
std::string SysfsTreeWriter::Add(const HostDisk& disk, bool* ok) {
  Context context;
  const std::string block = AddHostDisk(context, disk);
  if (ok) *ok = context.ok;
  return block;
}

std::string SysfsTreeWriter::AddHostDisk(Context& context, const HostDisk& disk) {
  std::string parent;
  if (!disk.parent.empty()) {
    parent = root_ + "/devices/" + disk.parent;
    if (disk.scsiType >= 0) {
      WriteFile(context, parent + "/type", std::to_string(disk.scsiType));
      // The file is recorded by itself because the parent folder is not.
      made_.push_back(parent + "/type");
    }
  }
  // The empty USB device name tells WriteBlock that no root hub folder covers this disk.
  return WriteBlock(context, parent, disk.disk, {});
}

void SysfsTreeWriter::WriteUsbDevice(Context& context, const std::string& folder, const std::string& name,
                                     const UsbNode& node, int bus, int depth) {
  const bool isHub = node.kind == UsbNodeKind::Hub;
  WriteFile(context, folder + "/bDeviceClass", !node.deviceClass.empty() ? node.deviceClass : isHub ? "09" : "00");
  WriteFile(context, folder + "/busnum", std::to_string(bus));
  // Numbers follow the depth-first walk: a hub gets its number before the devices on its ports.
  WriteFile(context, folder + "/devnum", std::to_string(depth == 0 ? 1 : context.nextDevnum++));
  WriteFile(context, folder + "/speed", "480");
  WriteFile(context, folder + "/idVendor", !node.idVendor.empty() ? node.idVendor : isHub ? "1d6b" : "f1a0");
  WriteFile(context, folder + "/idProduct", !node.idProduct.empty() ? node.idProduct : isHub ? "5411" : "0001");
  WriteFile(context, folder + "/product", !node.product.empty() ? node.product : isHub ? "Hub" : "USB Device");
  Link(context, root_ + "/bus/usb/devices/" + name, folder);

  if (isHub) {
    WriteFile(context, folder + "/bNumInterfaces", " 1");
    if (node.portCountReadable) WriteFile(context, folder + "/maxchild", std::to_string(node.ports));
    // The hub interface (a root hub's is "N-0:1.0").
    const std::string device = depth == 0 ? std::to_string(bus) + "-0" : name;
    WriteInterface(context, folder, device, Interface(0, "09", "00", "00", "hub"));
    if (depth >= kMaxDepth) return;
    // Stops at the shorter of the two, so children beyond the port count are not written. Empty
    // ports are skipped but keep their place in the numbering.
    for (int port = 1; port <= node.ports && port <= static_cast<int>(node.children.size()); ++port) {
      const UsbNode& child = node.children[static_cast<size_t>(port - 1)];
      if (child.kind == UsbNodeKind::Empty) continue;
      // Port 2 of bus 1 is "1-2", and port 3 of a hub there is "1-2.3".
      const std::string childName =
          depth == 0 ? std::to_string(bus) + "-" + std::to_string(port) : name + "." + std::to_string(port);
      WriteUsbDevice(context, folder + "/" + childName, childName, child, bus, depth + 1);
    }
    return;
  }

  char count[8];
  // Padded to width two like the hub's " 1" above, so two interfaces give " 2".
  std::snprintf(count, sizeof count, "%2zu", node.interfaces.size());
  WriteFile(context, folder + "/bNumInterfaces", count);
  WriteFile(context, folder + "/serial", !node.serial.empty() ? node.serial : name);
  for (const UsbInterface& interface : node.interfaces) WriteInterface(context, folder, name, interface);
}

void SysfsTreeWriter::WriteInterface(Context& context, const std::string& folder, const std::string& device,
                                     const UsbInterface& interface) {
  const std::string interfaceName = device + ":1." + std::to_string(interface.number);
  const std::string path = folder + "/" + interfaceName;
  WriteFile(context, path + "/bInterfaceNumber", Hex2(interface.number));
  WriteFile(context, path + "/bInterfaceClass", interface.interfaceClass);
  WriteFile(context, path + "/bInterfaceSubClass", interface.subClass);
  WriteFile(context, path + "/bInterfaceProtocol", interface.protocol);
  if (!interface.driver.empty()) Link(context, path + "/driver", root_ + "/bus/usb/drivers/" + interface.driver);
  Link(context, root_ + "/bus/usb/devices/" + interfaceName, path);
  if (interface.units.empty()) return;

  int host = interface.scsiHost;
  // Skips numbers that are taken: with 100 and 101 fixed in the description, the first automatic
  // host is 102.
  if (host <= 0) {
    while (context.hostsTaken.count(context.nextHost) != 0) ++context.nextHost;
    host = context.nextHost++;
  }
  context.hostsTaken.insert(host);
  const std::string h = std::to_string(host);
  const std::string target = path + "/host" + h + "/target" + h + ":0:0";
  for (const ScsiUnit& unit : interface.units) {
    const std::string lun = target + "/" + h + ":0:0:" + std::to_string(unit.lun);
    WriteFile(context, lun + "/type", std::to_string(unit.type));
    WriteFile(context, lun + "/vendor", unit.vendor);
    WriteFile(context, lun + "/model", unit.model);
    if (!unit.disk.name.empty()) {
      WriteBlock(context, lun, unit.disk, device);
    } else {
      // A unit without a block device can still have a generic node, but gets no entry in the list
      // of written disks.
      WriteGeneric(context, lun, unit.disk, true);
    }
  }
}

// The block device `disk` of the device folder `parent` (empty: a virtual device).
std::string SysfsTreeWriter::WriteBlock(Context& context, const std::string& parent, const BlockDisk& disk,
                                        const std::string& usbDevice) {
  const std::string folder =
      parent.empty() ? root_ + "/devices/virtual/block/" + disk.name : parent + "/block/" + disk.name;
  // Disks in the USB tree vanish with their root hub's folder; others must be recorded here.
  if (usbDevice.empty()) made_.push_back(folder);
  WriteFile(context, folder + "/dev", BlockDeviceNumber(disk.name, nextOtherMinor_));
  WriteFile(context, folder + "/size", std::to_string(disk.sectors));
  WriteFile(context, folder + "/removable", disk.removable ? "1" : "0");
  WriteFile(context, folder + "/queue/logical_block_size", std::to_string(disk.logicalBlockSize));
  if (disk.maxHwSectorsKb) WriteFile(context, folder + "/queue/max_hw_sectors_kb", std::to_string(disk.maxHwSectorsKb));
  if (disk.maxSectorsKb) WriteFile(context, folder + "/queue/max_sectors_kb", std::to_string(disk.maxSectorsKb));
  if (disk.linked) {
    if (!parent.empty()) Link(context, folder + "/device", parent);
    // class/block may not exist yet at this point; the last link of this block creates it.
    Link(context, folder + "/subsystem", root_ + "/class/block");
    Link(context, root_ + "/block/" + disk.name, folder);
    Link(context, root_ + "/class/block/" + disk.name, folder);
  }
  // Comes after the block folder but outside the `linked` test: an unlinked disk still gets its
  // generic node's folder, and WriteGeneric leaves out the class link.
  WriteGeneric(context, parent, disk, !usbDevice.empty());
  context.disks.push_back({disk.name, disk.sg, usbDevice, folder, plat::MakeDiskLink(folder)});
  return folder;
}

// The SCSI generic node of the device folder `parent` (none for a virtual device).
void SysfsTreeWriter::WriteGeneric(Context& context, const std::string& parent, const BlockDisk& disk, bool inUsbTree) {
  if (disk.sg.empty() || parent.empty()) return;
  // For "sg2" this is scsi_generic:sg2 in the old layout and scsi_generic/sg2 otherwise.
  const std::string sg = disk.oldSgLayout ? parent + "/scsi_generic:" + disk.sg : parent + "/scsi_generic/" + disk.sg;
  if (!inUsbTree) made_.push_back(sg);
  WriteFile(context, sg + "/dev", GenericDeviceNumber(disk.sg));
  if (disk.linked) Link(context, root_ + "/class/scsi_generic/" + disk.sg, sg);
}

}  // namespace sysfstree
