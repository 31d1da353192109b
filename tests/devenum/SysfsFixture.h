// Writes small sysfs trees for the topology-source tests, shaped like the kernel's:
// devices under devices/pci..., bus/usb/devices links, interface driver links,
// SCSI host/target/LUN folders with block and scsi_generic children.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace tarnel::testing {

// Builds a sysfs tree on disk from the root down: each builder takes the folder its parent
// returned, writes its attribute files and symlinks there, and returns its own folder for the next
// call. A root hub's folder goes to Hub or Device, a device's to Interface and an interface's to
// Disk. The root path is the only state held in memory, and the class does not remove what it
// wrote.
class SysfsFixture {
 public:
  explicit SysfsFixture(std::string root) : root_(std::move(root)) {}

  const std::string& root() const { return root_; }

  // A root hub usb<bus>; no `ports` leaves out its maxchild attribute.
  std::string RootHub(int bus, std::optional<int> ports) {
    const std::string name = "usb" + std::to_string(bus);
    const std::string folder = root_ + "/devices/pci0000:00/0000:00:14." + std::to_string(bus) + "/" + name;
    HubAttributes(folder, ports);
    // The target is relative to the folder that holds the link: three steps up from
    // bus/usb/devices is the root, so the tree works wherever the root lies.
    Link(root_ + "/bus/usb/devices/" + name, "../../../devices/pci0000:00/0000:00:14." + std::to_string(bus) + "/" + name);
    return folder;
  }

  std::string Hub(const std::string& parent, const std::string& name, std::optional<int> ports) {
    const std::string folder = parent + "/" + name;
    HubAttributes(folder, ports);
    return folder;
  }

  std::string Device(const std::string& parent, const std::string& name) {
    const std::string folder = parent + "/" + name;
    Write(folder + "/bDeviceClass", "00");
    Write(folder + "/product", "Bridge");
    return folder;
  }

  std::string Interface(const std::string& device, const std::string& name, const std::string& interfaceClass,
                        const std::string& driver) {
    const std::string folder = device + "/" + name;
    Write(folder + "/bInterfaceClass", interfaceClass);
    // Nothing here creates bus/usb/drivers, so the link dangles, but its last part still carries
    // the driver name. An empty name leaves the link out.
    if (!driver.empty()) Link(folder + "/driver", "../../../../../../bus/usb/drivers/" + driver);
    return folder;
  }

  // hostH/targetH:0:0/H:0:0:lun/block/<block>; returns the block device folder.
  std::string Disk(const std::string& interface, int host, const std::string& block, int lun = 0) {
    const std::string h = std::to_string(host);
    const std::string lunFolder = interface + "/host" + h + "/target" + h + ":0:0/" + h + ":0:0:" + std::to_string(lun);
    Write(lunFolder + "/type", "0");
    Write(lunFolder + "/scsi_generic/sg" + h + "/dev", "21:" + h);
    const std::string folder = lunFolder + "/block/" + block;
    Write(folder + "/dev", "8:16");
    // Eleven steps up reach the root for a device directly on a root hub: six folders down to the
    // interface, then host, target, LUN, block and disk.
    Link(folder + "/subsystem", "../../../../../../../../../../../class/block");
    Link(folder + "/device", "../../../" + h + ":0:0:" + std::to_string(lun));  // back up: never followed
    return folder;
  }

  static void Write(const std::string& file, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file) << text << "\n";
  }

  static void Link(const std::string& at, const std::string& target) {
    std::filesystem::create_directories(std::filesystem::path(at).parent_path());
    // This overload throws when the path already exists, so a link can be made only once per tree.
    std::filesystem::create_directory_symlink(target, at);
  }

 private:
  static void HubAttributes(const std::string& folder, std::optional<int> ports) {
    Write(folder + "/bDeviceClass", "09");
    if (ports) Write(folder + "/maxchild", std::to_string(*ports));
    else std::filesystem::create_directories(folder);
  }

  std::string root_;
};

}  // namespace tarnel::testing
