/*
 * Loads the gadget drivers and turns a slot into a USB device by making configfs folders, writing
 * attributes, linking the function into the configuration and mounting FunctionFS. A
 * ConfigfsGadget goes through Create, then Bind once the descriptors are in ep0, then Connect as
 * needed, and finally Remove. The members linked_, mounted_ and udc_ record how far that got, so
 * teardown undoes those steps only where they were done. Failing steps return false and leave the
 * reason in `error`.
 */
#include "gadget/KernelSetup.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace gadget {
namespace {

constexpr const char* kConfigfsGadgets = "/sys/kernel/config/usb_gadget";
constexpr const char* kControllerModule = "dummy_hcd.ko";

// Pads to four digits, so 0x577 becomes "0x0577"; with the NUL that takes 7 of the 8 bytes.
std::string Hex4(uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04x", value);
  return text;
}

// Takes the number after the last dot, so "dummy_udc.10" gives 10. A name without a dot or without
// a number there gives -1 and sorts ahead of the numbered ones.
int ControllerNumber(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return -1;
  try {
    return std::stoi(name.substr(dot + 1));
  } catch (...) { return -1; }
}

bool LoadModule(const std::string& path, const std::string& params, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open module " + path + ": " + std::strerror(errno);
    return false;
  }
  const long rc = ::syscall(SYS_finit_module, fd, params.c_str(), 0);
  // Saved before close, which may change errno.
  const int err = errno;
  ::close(fd);
  // EEXIST means the module is already loaded, which counts as success; its parameters then stay
  // those of the earlier load.
  if (rc != 0 && err != EEXIST) {
    error = "cannot load module " + path + ": " + std::strerror(err);
    return false;
  }
  return true;
}

}  // namespace

bool LoadGadgetModules(const std::string& folder, int controllers, std::string& error) {
  std::ifstream list(folder + "/gadget.list");
  if (!list) {
    error = "no module list " + folder + "/gadget.list";
    return false;
  }
  std::string module;
  while (std::getline(list, module)) {
    if (module.empty() || module[0] == '#') continue;
    // Only the line that is exactly the controller's file name gets a parameter, for example
    // "num=4" for four controllers.
    const std::string params = module == kControllerModule ? "num=" + std::to_string(controllers) : "";
    if (!LoadModule(folder + "/" + module, params, error)) return false;
  }
  return true;
}

// Unloading goes by module name and loading by file, hence the two forms of the name. ENOENT means
// the driver was not loaded, so the load simply goes ahead.
bool ReloadControllerModule(const std::string& folder, int controllers, std::string& error) {
  std::string name = kControllerModule;
  name.resize(name.size() - 3);  // without ".ko"
  // Without O_NONBLOCK the call would wait for the driver's users to go.
  if (::syscall(SYS_delete_module, name.c_str(), O_NONBLOCK) != 0 && errno != ENOENT) {
    error = "cannot unload " + name + " (" + std::strerror(errno) + ") to load it with " + std::to_string(controllers) +
            " controllers";
    return false;
  }
  return LoadModule(folder + "/" + kControllerModule, "num=" + std::to_string(controllers), error);
}

std::vector<std::string> DeviceControllers() {
  std::vector<std::string> names;
  std::error_code ec;
  // With `ec` passed, a missing folder gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator("/sys/class/udc", ec)) names.push_back(entry.path().filename());
  // Compares numbers first, because plain text order would put "dummy_udc.10" before
  // "dummy_udc.2"; the name decides between equal numbers.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return ControllerNumber(a) != ControllerNumber(b) ? ControllerNumber(a) < ControllerNumber(b) : a < b;
  });
  return names;
}

bool WriteAttribute(const std::string& path, const std::string& text, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // The text goes out in a single write, since the kernel handles each write to an attribute as a
  // complete value. A short write sets no errno, so it is reported as EIO.
  const ssize_t n = ::write(fd, text.data(), text.size());
  const int err = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(text.size())) {
    error = "cannot write \"" + text + "\" to " + path + ": " + std::strerror(n < 0 ? err : EIO);
    return false;
  }
  return true;
}

// Relies on name_ being declared before gadget_ and mount_: it is initialised first, and the other
// two are built from it after the parameter has been moved from.
ConfigfsGadget::ConfigfsGadget(std::string name, std::string mountRoot)
    : name_(std::move(name)), gadget_(std::string(kConfigfsGadgets) + "/" + name_), mount_(mountRoot + "/" + name_) {}

ConfigfsGadget::~ConfigfsGadget() { Remove(); }

bool ConfigfsGadget::Create(const DeviceIdentity& identity, std::string& error) {
  std::error_code ec;
  if (!fs::is_directory(kConfigfsGadgets, ec)) {
    error = std::string("no ") + kConfigfsGadgets + " (configfs not mounted or the gadget framework not loaded)";
    return false;
  }
  const std::string strings = gadget_ + "/strings/0x409";
  const std::string config = gadget_ + "/configs/c.1";
  const std::string function = gadget_ + "/functions/ffs." + name_;
  // Parents come before their children, because mkdir makes one level at a time; configfs itself
  // supplies the "strings", "configs" and "functions" folders in between. EEXIST lets folders left
  // from an earlier run be used again.
  for (const std::string& dir : {gadget_, strings, config, config + "/strings/0x409", function}) {
    if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      error = "cannot make " + dir + ": " + std::strerror(errno);
      return false;
    }
  }
  if (!WriteAttribute(gadget_ + "/idVendor", Hex4(identity.vendorId), error) ||
      !WriteAttribute(gadget_ + "/idProduct", Hex4(identity.productId), error) ||
      !WriteAttribute(gadget_ + "/bcdUSB", "0x0200", error) ||
      !WriteAttribute(strings + "/manufacturer", identity.manufacturer, error) ||
      !WriteAttribute(strings + "/product", identity.product, error) ||
      !WriteAttribute(strings + "/serialnumber", identity.serial, error) ||
      !WriteAttribute(config + "/strings/0x409/configuration", "Bulk-Only", error) ||
      !WriteAttribute(config + "/MaxPower", "100", error))
    return false;
  const std::string link = config + "/ffs." + name_;
  // A link that is already there is accepted too, and linked_ is then set so that Remove takes it
  // away.
  if (::symlink(function.c_str(), link.c_str()) != 0 && errno != EEXIST) {
    error = "cannot link " + link + ": " + std::strerror(errno);
    return false;
  }
  linked_ = true;
  // An error here is not checked, as the mount below fails if the folder is missing.
  fs::create_directories(mount_, ec);
  // The mount source must equal the instance part of "ffs." + name_, because FunctionFS finds its
  // function by that name.
  if (::mount(name_.c_str(), mount_.c_str(), "functionfs", 0, nullptr) != 0) {
    error = "cannot mount FunctionFS " + name_ + " at " + mount_ + ": " + std::strerror(errno);
    return false;
  }
  mounted_ = true;
  return true;
}

bool ConfigfsGadget::Bind(const std::string& udc, std::string& error) {
  if (!WriteAttribute(gadget_ + "/UDC", udc, error)) return false;
  // Kept only after a successful write, so a non-empty udc_ means Connect has a controller to
  // return to. Connect(false) leaves it set for that reason.
  udc_ = udc;
  return true;
}

bool ConfigfsGadget::Connect(bool on, std::string& error) {
  if (udc_.empty()) {
    error = "gadget " + name_ + " is not bound";
    return false;
  }
  // Unbound from its controller the device is off the bus; bound again it is
  // enumerated afresh. (Pulling the controller's pull-up instead left dummy_hcd's
  // device unable to take an address when it came back.)
  return WriteAttribute(gadget_ + "/UDC", on ? udc_ : "\n", error);
}

// Works from the outside in: unbind, unmount, unlink, then remove folders. Failures are ignored so
// that a partly made gadget is cleared as far as possible, and the reset flags let the destructor
// call this again after an explicit call.
void ConfigfsGadget::Remove() {
  std::string ignored;
  if (!udc_.empty()) WriteAttribute(gadget_ + "/UDC", "\n", ignored);
  udc_.clear();
  // MNT_DETACH takes the mount out of the tree even while files in it are still open.
  if (mounted_) ::umount2(mount_.c_str(), MNT_DETACH);
  mounted_ = false;
  if (linked_) ::unlink((gadget_ + "/configs/c.1/ffs." + name_).c_str());
  linked_ = false;
  // Children go before parents, and the function can go only after its link has been removed
  // above.
  for (const std::string& dir : {gadget_ + "/functions/ffs." + name_, gadget_ + "/configs/c.1/strings/0x409",
                                 gadget_ + "/configs/c.1", gadget_ + "/strings/0x409", gadget_})
    ::rmdir(dir.c_str());
}

}  // namespace gadget
