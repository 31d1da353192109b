// A small sysfs and /dev tree in a scratch folder, written by the shared sysfs
// tree writer in the kernel's shape:
//   sys/devices/<parent>/block/<disk>/{size,removable,queue/...}, device -> ../..
//   sys/devices/<parent>/scsi_generic/sgN/
//   sys/block/<disk> -> ../devices/<parent>/block/<disk>
//   dev/sgN (a plain file: opening works, the SG_IO request does not)
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempDir.h"
#include "sysfstree/SysfsTreeWriter.h"

namespace sysfsfixture {

namespace fs = std::filesystem;

struct DiskSpec {
  std::string name;
  std::string parent = "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/host6/target6:0:0/6:0:0:0";
  std::string sg;                  // "" for none
  bool hasDevice = true;           // false: a virtual device (loop, dm-, ...)
  bool oldSgLayout = false;        // device/scsi_generic:sgN instead of device/scsi_generic/sgN
  long long sizeSectors = 2048;
  long long maxHwSectorsKb = 0;    // 0: no file
  long long maxSectorsKb = 0;      // 0: no file
  int logicalBlockSize = 512;
  bool removable = false;
};

class SysfsTree {
 public:
  SysfsTree() : writer_(sys()) {
    fs::create_directories(sys() + "/block");
    fs::create_directories(dev());
  }
  std::string sys() const { return dir_.path() + "/sys"; }
  std::string dev() const { return dir_.path() + "/dev"; }

  // Returns the disk's block directory below devices/.
  std::string Add(const DiskSpec& spec) {
    sysfstree::HostDisk disk;
    if (spec.hasDevice) disk.parent = spec.parent;
    disk.disk.name = spec.name;
    disk.disk.sg = spec.hasDevice ? spec.sg : std::string();
    disk.disk.oldSgLayout = spec.oldSgLayout;
    disk.disk.sectors = static_cast<uint64_t>(spec.sizeSectors);
    disk.disk.maxHwSectorsKb = static_cast<uint64_t>(spec.maxHwSectorsKb);
    disk.disk.maxSectorsKb = static_cast<uint64_t>(spec.maxSectorsKb);
    disk.disk.logicalBlockSize = static_cast<uint32_t>(spec.logicalBlockSize);
    disk.disk.removable = spec.removable;
    const std::string blockDir = writer_.Add(disk);
    if (!disk.disk.sg.empty()) Write(dev() + "/" + spec.sg, "");
    return blockDir;
  }

  static void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text << "\n";
  }

 private:
  testsupport::TempDir dir_;
  sysfstree::SysfsTreeWriter writer_;
};

}  // namespace sysfsfixture
