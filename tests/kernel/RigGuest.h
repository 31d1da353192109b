// What the guest tests of the kernel rig share: whether they run in the rig's
// guest, the disks of the layout the guest was booted with (and where QEMU was
// told to put them), the sysfs facts of a disk found by its serial, and the
// control port through which a test asks the host's QMP monitor to plug and
// unplug devices. Outside the guest every test skips.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace rig {

// The run folder the host shares with the guest (FERRO_KERNEL_RIG); empty
// outside the rig's guest.
std::string RunFolder();
bool InGuest();

// One disk of the layout: its image name, serial, QEMU bus ("xhci", "xhci3",
// "ehci", "ahci") and the port QEMU was told ("1.2").
struct LayoutDisk {
  std::string id;
  std::string serial;
  std::string bus;
  std::string port;
};
std::vector<LayoutDisk> Layout();
std::optional<LayoutDisk> LayoutDiskById(const std::string& id);

// The kernel name ("sdc") of the disk whose serial is `serial` (the USB device's
// serial, or the unit serial number page of the SCSI device); empty when absent.
std::string DiskNameOfSerial(const std::string& serial);
// Waits until `done` holds, checking every 50 ms; false after `limit`.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Sends one QMP command (one-line JSON) through the host and returns QMP's
// answer line; empty when the control port cannot be used.
std::string Qmp(const std::string& json);
// The host path of the run folder (to name images in blockdev-add).
std::string HostRunFolder();

// Runs a command of the host root inside the guest (sh -c); its exit status.
int Shell(const std::string& command);

}  // namespace rig

#define RIG_REQUIRE_GUEST()                                                     \
  do {                                                                          \
    if (!rig::InGuest()) GTEST_SKIP() << "runs only in the kernel rig's guest"; \
  } while (0)
