// The kernel side of the gadget server: loading the gadget drivers (the virtual
// host-and-device controller pair with one controller per slot, the composite
// gadget framework and FunctionFS), and the configfs and file-system steps that
// make one USB device per slot.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gadget {

// Loads the modules named, one a line, in `folder`/gadget.list (each after the
// ones it needs), giving the virtual controller driver num=`controllers`. A
// module already loaded is fine. False with the reason in `error`.
bool LoadGadgetModules(const std::string& folder, int controllers, std::string& error);

// Unloads the virtual controller driver (it must have no gadget bound) and loads
// it again from `folder` with num=`controllers`: a driver loaded before with
// fewer controllers than the slots asked for. False with the reason.
bool ReloadControllerModule(const std::string& folder, int controllers, std::string& error);

// The device controllers the kernel has (/sys/class/udc), sorted by their
// number ("dummy_udc.0", "dummy_udc.1", ...).
std::vector<std::string> DeviceControllers();

// Writes `text` to a configfs or sysfs attribute; false with the reason.
bool WriteAttribute(const std::string& path, const std::string& text, std::string& error);

// How one slot's USB device presents itself.
struct DeviceIdentity {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  std::string manufacturer;
  std::string product;
  std::string serial;
};

// One configfs gadget with one FunctionFS function, mounted at a folder of its
// own; it is taken apart again in the reverse order.
class ConfigfsGadget {
 public:
  // `name` names the gadget, the function instance and the mount.
  ConfigfsGadget(std::string name, std::string mountRoot);
  ~ConfigfsGadget();
  ConfigfsGadget(const ConfigfsGadget&) = delete;
  ConfigfsGadget& operator=(const ConfigfsGadget&) = delete;

  // Makes the gadget and its function and mounts the function's file system.
  bool Create(const DeviceIdentity& identity, std::string& error);
  // The folder with ep0 (and, once the descriptors are written, ep1 and ep2).
  const std::string& FunctionFolder() const { return mount_; }
  // Binds the gadget to device controller `udc` (the host then sees it).
  bool Bind(const std::string& udc, std::string& error);
  // false takes the device off the bus (unbinds it from its controller), true
  // puts it back (binds it again).
  bool Connect(bool on, std::string& error);
  void Remove();

 private:
  std::string name_;
  std::string gadget_;
  std::string mount_;
  std::string udc_;
  bool mounted_ = false;
  bool linked_ = false;
};

}  // namespace gadget
