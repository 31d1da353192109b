// The description of a sysfs tree as the kernel lays out USB devices and disks:
// root hubs, hubs and devices on their ports, the interfaces of a device, the
// SCSI units below a storage interface and their block devices, and the disks of
// the PC outside the USB tree. SysfsTreeWriter writes it; the simulated line and
// the tests describe their trees with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sysfstree {

// SCSI peripheral device types (the "type" attribute of a SCSI unit).
inline constexpr int kScsiDisk = 0;
inline constexpr int kScsiProcessor = 3;
inline constexpr int kScsiCdRom = 5;
inline constexpr int kScsiReducedBlock = 14;

// A block device and its SCSI generic node.
struct BlockDisk {
  std::string name;               // "sdb", "sr1", "nvme0n1"; empty: no block device
  std::string sg;                 // "sg2"; empty: none
  bool oldSgLayout = false;       // device/scsi_generic:sgN instead of device/scsi_generic/sgN
  uint64_t sectors = 2048;        // the "size" attribute (512-byte sectors)
  uint64_t maxHwSectorsKb = 512;  // 0: no queue/max_hw_sectors_kb
  uint64_t maxSectorsKb = 512;    // 0: no queue/max_sectors_kb
  uint32_t logicalBlockSize = 512;
  bool removable = false;
  // false: the block device's folder is there but none of its links (device,
  // subsystem, block/<name>, class/block/<name>), as for a disk the kernel is
  // still adding or already removing.
  bool linked = true;
};

// One logical unit of the SCSI host below a storage interface:
// hostH/targetH:0:0/H:0:0:<lun>.
struct ScsiUnit {
  int lun = 0;
  int type = kScsiDisk;
  std::string vendor = "QX";
  std::string model = "QX7310";
  BlockDisk disk;
};

struct UsbInterface {
  int number = 0;                     // "<device>:1.<number>"
  std::string interfaceClass = "08";  // two hexadecimal digits, as sysfs shows them
  std::string subClass = "06";
  std::string protocol = "50";
  std::string driver = "usb-storage";  // empty: no driver bound
  int scsiHost = 0;                    // 0: the next free host number from 100 on
  std::vector<ScsiUnit> units;         // none: no SCSI host below the interface
};

enum class UsbNodeKind {
  Empty,   // nothing on the port
  Hub,     // a hub with `ports` ports
  Device,  // any other device, with its interfaces
};

struct UsbNode {
  UsbNodeKind kind = UsbNodeKind::Empty;
  std::string idVendor;  // empty: a made-up value for the kind
  std::string idProduct;
  std::string product;      // the USB product text; empty: a made-up one
  std::string serial;       // empty: the device's kernel name
  std::string deviceClass;  // empty: "09" for a hub, "00" otherwise

  // Hub: its port count and what sits on its ports (index = port - 1; ports beyond
  // the list are empty). Without a readable port count it has no maxchild.
  int ports = 0;
  bool portCountReadable = true;
  std::vector<UsbNode> children;

  // Device: its interfaces.
  std::vector<UsbInterface> interfaces;
};

struct UsbRootHub {
  int bus = 1;    // usb<bus>
  int ports = 4;  // maxchild
  bool portCountReadable = true;
  std::vector<UsbNode> children;                       // index = port - 1
  std::string controller = "pci0000:00/0000:00:14.0";  // folder below devices/
};

// A disk outside the USB tree (the PC's own disks, optical drives, virtual block
// devices).
struct HostDisk {
  // The folder below devices/ whose block/ holds the disk ("pci0000:00/0000:00:17.0/
  // ata1/host0/target0:0:0/0:0:0:0"); empty: a virtual device in devices/virtual/block
  // with no device link.
  std::string parent;
  BlockDisk disk;
  int scsiType = -1;  // written to <parent>/type when 0 or more
};

struct SysfsTree {
  std::vector<UsbRootHub> rootHubs;
  std::vector<HostDisk> hostDisks;
};

// The devices the simulated line puts on its ports.
enum class BridgeKind {
  UsbStorage,   // a USB-to-ATA bridge bound to usb-storage
  Uas,          // a USB-to-ATA bridge bound to uas
  TesterBoard,  // a tester board, a usb-storage device of its own
};

// A bridge or tester board with one unit (LUN 0) holding disk `disk` (empty: no
// disk below it) and generic node `sg`, on SCSI host `scsiHost` (0: automatic).
UsbNode Bridge(BridgeKind kind, const std::string& disk, const std::string& sg = {}, int scsiHost = 0,
               uint64_t sectors = 2048, const std::string& product = {});

UsbNode Hub(int ports, std::vector<UsbNode> children = {});

// A device with the given interfaces.
UsbNode Device(const std::string& idVendor, const std::string& idProduct, const std::string& product,
               std::vector<UsbInterface> interfaces);

// An interface that is not storage: class, subclass, protocol and driver.
UsbInterface Interface(int number, const std::string& interfaceClass, const std::string& subClass,
                       const std::string& protocol, const std::string& driver);

// A unit holding block device `block` with generic node `sg`.
ScsiUnit Unit(int lun, int type, const std::string& block, const std::string& sg = {});

}  // namespace sysfstree
