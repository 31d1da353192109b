// Writes a sysfs tree (SysfsTreeShape.h) below a root folder, in the kernel's
// shape, so that the device-enumeration library's topology source and the
// platform's sysfs readers run on it unchanged. One writer serves the simulated
// line and every test that needs a tree:
//
//   devices/<controller>/usbN                      root hub (class 09, maxchild)
//     N-P/                                         device on root port P
//       N-P.Q/                                     device on port Q of the hub on P
//         N-P.Q:1.I/                               interface I (class, driver link)
//           hostH/targetH:0:0/H:0:0:L/             SCSI unit L (type, vendor, model)
//             block/sdX/                           its disk (dev, size, queue/, device link)
//             scsi_generic/sgK/                    its generic node
//   devices/<parent>/block/<disk>, devices/virtual/block/<disk>   disks outside USB
//   bus/usb/devices/<every device and interface>   links, as the kernel has them
//   bus/usb/drivers/<every driver named>
//   block/<disk>, class/block/<disk>, class/scsi_generic/sgK
//
// Write replaces what the previous Write made, so a drive that is pulled or
// plugged is one Write of the changed description.
#pragma once

#include <string>
#include <vector>

#include "sysfstree/SysfsTreeShape.h"

namespace sysfstree {

struct WrittenDisk {
  std::string disk;       // "sdb"
  std::string sg;         // "sg2" or empty
  std::string usbDevice;  // kernel name of the USB device it sits on ("1-2.3"); empty outside USB
  std::string blockPath;  // <root>/devices/.../block/sdb, spelled with the root as given
  std::string link;       // the disk link of that block device
};

class SysfsTreeWriter {
 public:
  explicit SysfsTreeWriter(std::string sysfsRoot);
  ~SysfsTreeWriter();  // leaves the tree in place
  SysfsTreeWriter(const SysfsTreeWriter&) = delete;
  SysfsTreeWriter& operator=(const SysfsTreeWriter&) = delete;

  // Replaces everything this writer made with `tree`. Returns the block devices
  // written, the USB tree's in walk order, then the host disks; false in `ok`
  // (when given) if some file could not be written.
  std::vector<WrittenDisk> Write(const SysfsTree& tree, bool* ok = nullptr);

  // Adds one disk outside the USB tree to what is written; returns its block folder.
  std::string Add(const HostDisk& disk, bool* ok = nullptr);

  // Removes everything this writer made.
  void Clear();

  const std::string& Root() const { return root_; }

 private:
  struct Context;
  void WriteUsbDevice(Context& context, const std::string& folder, const std::string& name, const UsbNode& node,
                      int bus, int depth);
  void WriteInterface(Context& context, const std::string& folder, const std::string& device,
                      const UsbInterface& interface);
  std::string AddHostDisk(Context& context, const HostDisk& disk);
  std::string WriteBlock(Context& context, const std::string& parent, const BlockDisk& disk,
                         const std::string& usbDevice);
  void WriteGeneric(Context& context, const std::string& parent, const BlockDisk& disk, bool inUsbTree);
  void WriteFile(Context& context, const std::string& path, const std::string& text);
  void Link(Context& context, const std::string& at, const std::string& target);

  std::string root_;
  std::vector<std::string> made_;  // paths to remove at the next Write
  int nextOtherMinor_ = 0;         // minor numbers of block devices that are not sd or sr
};

}  // namespace sysfstree
