// A small sysfs and /dev tree in a scratch folder, shaped like the kernel's:
//   sys/devices/<parent>/block/<disk>/{size,removable,queue/...}, device -> ../..
//   sys/devices/<parent>/scsi_generic/sgN/
//   sys/block/<disk> -> ../devices/<parent>/block/<disk>
//   dev/sgN (a plain file: opening works, the SG_IO request does not)
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempDir.h"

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
  SysfsTree() {
    fs::create_directories(sys() + "/block");
    fs::create_directories(dev());
  }
  std::string sys() const { return dir_.path() + "/sys"; }
  std::string dev() const { return dir_.path() + "/dev"; }

  // Returns the disk's block directory below devices/.
  std::string Add(const DiskSpec& spec) {
    const std::string parent = spec.hasDevice ? sys() + "/devices/" + spec.parent
                                              : sys() + "/devices/virtual/block";
    const std::string blockDir = spec.hasDevice ? parent + "/block/" + spec.name : parent + "/" + spec.name;
    fs::create_directories(blockDir + "/queue");
    Write(blockDir + "/size", std::to_string(spec.sizeSectors));
    Write(blockDir + "/removable", spec.removable ? "1" : "0");
    Write(blockDir + "/queue/logical_block_size", std::to_string(spec.logicalBlockSize));
    if (spec.maxHwSectorsKb) Write(blockDir + "/queue/max_hw_sectors_kb", std::to_string(spec.maxHwSectorsKb));
    if (spec.maxSectorsKb) Write(blockDir + "/queue/max_sectors_kb", std::to_string(spec.maxSectorsKb));
    if (spec.hasDevice) {
      fs::create_directory_symlink("../..", blockDir + "/device");
      if (!spec.sg.empty()) {
        if (spec.oldSgLayout) {
          fs::create_directories(parent + "/scsi_generic:" + spec.sg);
        } else {
          fs::create_directories(parent + "/scsi_generic/" + spec.sg);
        }
        Write(dev() + "/" + spec.sg, "");
      }
    }
    fs::create_directory_symlink(fs::relative(blockDir, sys() + "/block"), sys() + "/block/" + spec.name);
    return blockDir;
  }

  static void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text << "\n";
  }

 private:
  testsupport::TempDir dir_;
};

}  // namespace sysfsfixture
