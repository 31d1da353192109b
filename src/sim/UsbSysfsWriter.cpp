/*
 * Builds a sysfs-like folder tree from a description of root hubs and their devices, and returns
 * the disks it contains. Write clears the previous tree, gathers the fixed SCSI host numbers, then
 * calls WriteDevice for each root hub, which recurses through the ports. A Context carries the
 * counters, the disk list and the success flag through that one walk. Root hub folders and links
 * are noted in made_, so that the next Clear can remove them.
 */
#include "sim/UsbSysfsWriter.h"

#include <filesystem>
#include <fstream>
#include <set>

#include "platform/DiskLink.h"

namespace fs = std::filesystem;

namespace sim {

// State of a single Write. Device numbers start at 2 because root hubs take 1, and the counter
// runs on across buses. Once ok turns false it stays false.
struct UsbSysfsWriter::Context {
  std::vector<UsbSysfsDisk> disks;
  std::set<int> hostsTaken;
  int nextHost = 100;
  int nextDevnum = 2;
  bool ok = true;
};

namespace {

// A hub at this depth is still written, but its ports are not walked; root hubs are at depth 0.
constexpr int kMaxDepth = 6;

// SCSI host numbers given in the description, so that automatic ones avoid them.
void CollectHosts(const std::vector<UsbNode>& nodes, std::set<int>& hosts) {
  for (const UsbNode& node : nodes) {
    if (node.scsiHost > 0) hosts.insert(node.scsiHost);
    CollectHosts(node.children, hosts);
  }
}

}  // namespace

// Trailing slashes are dropped because paths are joined with a leading one: "/tmp/sys//" becomes
// "/tmp/sys". A lone "/" is kept.
UsbSysfsWriter::UsbSysfsWriter(std::string sysfsRoot) : root_(std::move(sysfsRoot)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

UsbSysfsWriter::~UsbSysfsWriter() = default;

void UsbSysfsWriter::Clear() {
  std::error_code ec;
  // Going backwards removes the links before the device folders that were recorded ahead of them.
  // remove_all deletes a link itself, not its target. Errors are ignored, and shared parents such
  // as bus/usb/drivers are not recorded and stay.
  for (auto it = made_.rbegin(); it != made_.rend(); ++it) fs::remove_all(*it, ec);
  made_.clear();
}

std::vector<UsbSysfsDisk> UsbSysfsWriter::Write(const std::vector<UsbRootHubSpec>& rootHubs, bool* ok) {
  Clear();
  Context context;
  // All hubs are scanned before anything is written. Otherwise an automatic number could take 100
  // on the first hub when a later hub asks for 100 explicitly.
  for (const UsbRootHubSpec& spec : rootHubs) CollectHosts(spec.children, context.hostsTaken);

  std::error_code ec;
  for (const char* driver : {"hub", "usb-storage", "uas"}) {
    fs::create_directories(root_ + "/bus/usb/drivers/" + driver, ec);
  }
  for (const UsbRootHubSpec& spec : rootHubs) {
    const std::string name = "usb" + std::to_string(spec.bus);
    const std::string folder = root_ + "/devices/" + spec.controller + "/" + name;
    // Recorded before writing, so a tree that was only partly written is removed as well.
    made_.push_back(folder);
    // The root hub is passed as an ordinary hub node; depth 0 is what gives it its special names
    // and device number.
    UsbNode hub;
    hub.kind = UsbNodeKind::Hub;
    hub.ports = spec.ports;
    hub.children = spec.children;
    hub.product = "Simulated Host Controller";
    WriteDevice(context, folder, name, hub, spec.bus, 0);
  }
  if (ok) *ok = context.ok;
  return context.disks;
}

void UsbSysfsWriter::WriteDevice(Context& context, const std::string& folder, const std::string& name,
                                 const UsbNode& node, int bus, int depth) {
  auto write = [&](const std::string& path, const std::string& text) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text << "\n";
    if (!out) context.ok = false;
  };
  // A relative link at `at` to `target` (both below the root), recorded for removal.
  auto link = [&](const std::string& at, const std::string& target) {
    std::error_code ec;
    fs::create_directories(fs::path(at).parent_path(), ec);
    // Creating a link fails if the path exists, so an old one is removed first.
    fs::remove(at, ec);
    // The relative path is computed from the text alone, so a link may be made before its target
    // exists, as happens with the interface link below. For "<root>/block/sdb" it starts with
    // "../devices/".
    fs::create_directory_symlink(fs::path(target).lexically_relative(fs::path(at).parent_path()), at, ec);
    if (ec) context.ok = false;
    made_.push_back(at);
  };

  const bool isHub = node.kind == UsbNodeKind::Hub;
  write(folder + "/bDeviceClass", isHub ? "09" : "00");
  write(folder + "/busnum", std::to_string(bus));
  write(folder + "/devnum", std::to_string(depth == 0 ? 1 : context.nextDevnum++));
  write(folder + "/speed", "480");
  // The leading space copies the kernel's two-column format, so readers of this attribute have to
  // tolerate it.
  write(folder + "/bNumInterfaces", " 1");
  link(root_ + "/bus/usb/devices/" + name, folder);

  // Interface 1.0 (the hub interface of a root hub is "N-0:1.0").
  const std::string interfaceName = (depth == 0 ? std::to_string(bus) + "-0" : name) + ":1.0";
  const std::string interface = folder + "/" + interfaceName;
  link(root_ + "/bus/usb/devices/" + interfaceName, interface);

  if (isHub) {
    write(folder + "/idVendor", "1d6b");
    write(folder + "/idProduct", depth == 0 ? "0002" : "5411");
    write(folder + "/product", node.product.empty() ? "Simulated Hub" : node.product);
    if (node.portCountReadable) write(folder + "/maxchild", std::to_string(node.ports));
    write(interface + "/bInterfaceClass", "09");
    link(interface + "/driver", root_ + "/bus/usb/drivers/hub");
    if (depth >= kMaxDepth) return;
    // The walk stops at the smaller of the port count and the list length, so children listed
    // beyond the port count are not written.
    for (int port = 1; port <= node.ports && port <= static_cast<int>(node.children.size()); ++port) {
      const UsbNode& child = node.children[static_cast<size_t>(port - 1)];
      if (child.kind == UsbNodeKind::Empty) continue;
      // Below the root hub of bus 1, port 2 is "1-2"; port 3 of a hub there is "1-2.3".
      const std::string childName =
          depth == 0 ? std::to_string(bus) + "-" + std::to_string(port) : name + "." + std::to_string(port);
      WriteDevice(context, folder + "/" + childName, childName, child, bus, depth + 1);
    }
    return;
  }

  const bool board = node.kind == UsbNodeKind::TesterBoard;
  const bool uas = node.kind == UsbNodeKind::Uas;
  write(folder + "/idVendor", board ? "0d7d" : "f1a0");
  write(folder + "/idProduct", board ? "144f" : (uas ? "0578" : "0577"));
  write(folder + "/product", !node.product.empty() ? node.product : board ? "SATA Tester" : "USB to ATA Bridge");
  write(folder + "/serial", name);
  write(interface + "/bInterfaceClass", "08");
  write(interface + "/bInterfaceSubClass", "06");
  // These are the USB mass storage protocol codes: 62 for UAS, 50 for bulk-only transport.
  write(interface + "/bInterfaceProtocol", uas ? "62" : "50");
  link(interface + "/driver", root_ + "/bus/usb/drivers/" + (uas ? "uas" : "usb-storage"));
  // A device without a disk keeps its USB entries and driver link but is absent from the returned
  // list.
  if (node.disk.empty()) return;

  int host = node.scsiHost;
  // A given number is used as it stands. An automatic one skips those taken: with 100 and 101
  // reserved, the first free disk gets 102.
  if (host <= 0) {
    while (context.hostsTaken.count(context.nextHost) != 0) ++context.nextHost;
    host = context.nextHost++;
  }
  context.hostsTaken.insert(host);
  const std::string h = std::to_string(host);
  const std::string lun = interface + "/host" + h + "/target" + h + ":0:0/" + h + ":0:0:0";
  write(lun + "/type", "0");
  write(lun + "/vendor", "QX");
  write(lun + "/model", board ? "SATA TESTER" : "QX7310");
  const std::string block = lun + "/block/" + node.disk;
  write(block + "/dev", "8:0");
  // Counted in 512-byte units, so the default of 2048 sectors is 1 MiB.
  write(block + "/size", std::to_string(node.sectors));
  write(block + "/removable", "0");
  write(block + "/queue/logical_block_size", "512");
  write(block + "/queue/max_hw_sectors_kb", "512");
  write(block + "/queue/max_sectors_kb", "512");
  link(block + "/device", lun);
  link(block + "/subsystem", root_ + "/class/block");
  link(root_ + "/block/" + node.disk, block);
  link(root_ + "/class/block/" + node.disk, block);
  if (!node.sg.empty()) {
    write(lun + "/scsi_generic/" + node.sg + "/dev", "21:0");
    link(root_ + "/class/scsi_generic/" + node.sg, lun + "/scsi_generic/" + node.sg);
  }
  // Done last, when the block folder and its links are in place for MakeDiskLink.
  context.disks.push_back({node.disk, node.sg, name, block, plat::MakeDiskLink(block)});
}

}  // namespace sim
