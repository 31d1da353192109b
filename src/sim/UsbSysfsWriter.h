// Writes the USB part of a sysfs tree for the simulated line, in the kernel's
// shape, so that the device-enumeration library's topology source and the
// platform's sysfs readers run on it unchanged:
//
//   devices/<controller>/usbN                      root hub (class 09, maxchild)
//     N-P/                                         device on root port P
//       N-P.Q/                                     device on port Q of the hub on P
//         N-P.Q:1.0/                               its interface (class 08, driver link)
//           hostH/targetH:0:0/H:0:0:0/block/sdX    the disk (dev, size, queue/, device link)
//           hostH/targetH:0:0/H:0:0:0/scsi_generic/sgK
//   bus/usb/devices/<every device and interface>   links, as the kernel has them
//   bus/usb/drivers/{hub,usb-storage,uas}
//   block/sdX, class/block/sdX, class/scsi_generic/sgK
//
// A rewrite first removes what the previous Write of the same writer made, so a
// drive that is pulled or plugged is one Write of the changed description.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

enum class UsbNodeKind {
  Empty,        // nothing on the port
  Hub,          // an external hub with `ports` ports
  UsbStorage,   // a USB-to-ATA bridge bound to usb-storage
  Uas,          // a USB-to-ATA bridge bound to uas
  TesterBoard,  // a tester board: a usb-storage device of its own
};

struct UsbNode {
  UsbNodeKind kind = UsbNodeKind::Empty;

  // Hub: its port count and what sits on its ports (index = port - 1; ports
  // beyond the list are empty). Without a readable port count the hub has no
  // maxchild attribute.
  int ports = 0;
  bool portCountReadable = true;
  std::vector<UsbNode> children;

  // Bridge or tester board: its disk ("sdb"; empty: no disk below it), its SCSI
  // generic node ("sg2"; empty: none), the SCSI host number (0: the next free one
  // from 100 on), the disk size in 512-byte sectors and the USB product text.
  std::string disk;
  std::string sg;
  int scsiHost = 0;
  uint64_t sectors = 2048;
  std::string product;
};

struct UsbRootHubSpec {
  int bus = 1;                                          // usb<bus>
  int ports = 4;                                        // maxchild
  std::vector<UsbNode> children;                        // index = port - 1
  std::string controller = "pci0000:00/0000:00:14.0";   // folder below devices/
};

struct UsbSysfsDisk {
  std::string disk;        // "sdb"
  std::string sg;          // "sg2" or empty
  std::string usbDevice;   // kernel name of the bridge or board ("1-2.3")
  std::string blockPath;   // <root>/devices/.../block/sdb, spelled with the root as given
  std::string link;        // the disk link the library reports for it
};

class UsbSysfsWriter {
 public:
  explicit UsbSysfsWriter(std::string sysfsRoot);
  ~UsbSysfsWriter();  // leaves the tree in place
  UsbSysfsWriter(const UsbSysfsWriter&) = delete;
  UsbSysfsWriter& operator=(const UsbSysfsWriter&) = delete;

  // Replaces the tree of the previous Write with this one. Returns the disks
  // written, in walk order; false in `ok` (when given) if some file could not be
  // written.
  std::vector<UsbSysfsDisk> Write(const std::vector<UsbRootHubSpec>& rootHubs, bool* ok = nullptr);

  // Removes everything this writer made.
  void Clear();

  const std::string& Root() const { return root_; }

 private:
  struct Context;
  void WriteDevice(Context& context, const std::string& folder, const std::string& name, const UsbNode& node,
                   int bus, int depth);

  std::string root_;
  std::vector<std::string> made_;  // paths to remove at the next Write
};

}  // namespace sim
