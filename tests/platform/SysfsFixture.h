// A small sysfs and /dev tree in a scratch folder, written by the shared sysfs
// tree writer in the kernel's shape:
//   sys/devices/<parent>/block/<disk>/{size,removable,queue/...}, device -> ../..
//   sys/devices/<parent>/scsi_generic/sgN/
//   sys/block/<disk> -> ../devices/<parent>/block/<disk>
//   dev/sgN, a link to a character device of the PC that has no SG_IO request
//   (/dev/null, /dev/zero or /dev/full by N), whose device number the fixture
//   gives as the generic node's: opening works and passes the node check, the
//   request reaches the kernel and fails with ENOTTY
#pragma once

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/DiskGuard.h"
#include "platform/VolumeTable.h"
#include "support/TempDir.h"
#include "sysfstree/SysfsTreeWriter.h"

namespace sysfsfixture {

namespace fs = std::filesystem;

// The device folder of a USB-to-ATA bridge's disk on root-hub port `port` of
// bus 1, behind SCSI host `host`.
inline std::string UsbBridgePort(int port, int host) {
  const std::string p = std::to_string(port);
  const std::string h = std::to_string(host);
  return "pci0000:00/0000:00:14.0/usb1/1-" + p + "/1-" + p + ":1.0/host" + h + "/target" + h + ":0:0/" + h + ":0:0:0";
}

struct DiskSpec {
  std::string name;
  std::string parent = "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0/host6/target6:0:0/6:0:0:0";
  std::string sg;            // "" for none
  bool hasDevice = true;     // false: a virtual device (loop, dm-, ...)
  bool oldSgLayout = false;  // device/scsi_generic:sgN instead of device/scsi_generic/sgN
  long long sizeSectors = 2048;
  long long maxHwSectorsKb = 0;  // 0: no file
  long long maxSectorsKb = 0;    // 0: no file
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
    if (!disk.disk.sg.empty()) StandInNode(blockDir, spec.sg, spec.oldSgLayout);
    return blockDir;
  }

  // dev/<sg> becomes a link to a character device without SG_IO, and sysfs gives
  // that device's number for the node.
  void StandInNode(const std::string& blockDir, const std::string& sg, bool oldLayout) {
    static const char* const kStandIns[] = {"/dev/null", "/dev/zero", "/dev/full"};
    const int number = std::atoi(sg.c_str() + 2);
    const char* target = kStandIns[number % 3];
    struct stat st {};
    ::stat(target, &st);
    const std::string sgDir = blockDir + "/device/" + (oldLayout ? "scsi_generic:" + sg : "scsi_generic/" + sg);
    Write(sgDir + "/dev", std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev)));
    std::error_code error;
    fs::remove(dev() + "/" + sg, error);
    fs::create_symlink(target, dev() + "/" + sg);
  }

  static void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text << "\n";
  }

 private:
  testsupport::TempDir dir_;
  sysfstree::SysfsTreeWriter writer_;
};

// What an unmount does to a fixture mount table: the latest line mounted on
// `mountPoint` goes. False when none is.
inline bool RemoveMount(const std::string& mountTable, const std::string& mountPoint) {
  std::ifstream in(mountTable);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  for (size_t i = lines.size(); i-- > 0;) {
    std::vector<plat::MountEntry> entry = plat::ParseMountTable(lines[i]);
    if (entry.size() == 1 && entry[0].mountPoint == mountPoint) {
      lines.erase(lines.begin() + static_cast<long>(i));
      std::ofstream out(mountTable, std::ios::trunc);
      for (const std::string& kept : lines) out << kept << "\n";
      return true;
    }
  }
  return false;
}

// The disk guard's facts taken from a fixture in place of the PC's: the mount
// table file (read at each use), the swap areas given, and "/" as the one folder
// the tool runs from.
class ScopedGuardFacts {
 public:
  explicit ScopedGuardFacts(std::string mountTable, std::vector<std::string> swaps = {})
      : previous_(plat::SwapDiskGuardFactsSource([mountTable, swaps] {
          plat::DiskGuardFacts facts;
          facts.mounts = plat::ReadMountTable(mountTable);
          facts.swaps = swaps;
          facts.keepPaths = {"/"};
          return facts;
        })) {}
  ~ScopedGuardFacts() { plat::SwapDiskGuardFactsSource(previous_); }
  ScopedGuardFacts(const ScopedGuardFacts&) = delete;
  ScopedGuardFacts& operator=(const ScopedGuardFacts&) = delete;

 private:
  std::function<plat::DiskGuardFacts()> previous_;
};

}  // namespace sysfsfixture
