// The topology source on Linux: reads the USB buses from sysfs under a root
// folder (the real /sys, or a tree written for tests or the simulated line).
//   - root hubs are the usbN devices of bus/usb/devices, in bus-number order;
//   - a hub's port count is its maxchild attribute (unreadable: unknown);
//   - port i of hub D is connected when D's child device (N-i, or D.i) exists;
//   - hubs are devices of class 09;
//   - mass storage is an interface of class 08 (interfaces in number order),
//     described by its driver: usb-storage and uas give the two mass-storage
//     descriptions, any other driver gives its own name;
//   - the disk of such an interface is the block device of its first SCSI unit
//     (hostH/targetH:C:T/H:C:T:L, lowest numbers first) whose type is direct
//     access (0) or reduced block (14) and whose block device is linked to it;
//     CD-ROMs and other units are never a port's disk. Its link is the block
//     device's sysfs path under the root followed by the disk marker. A device
//     with a storage interface but no disk is storage without a disk.
#pragma once

#include <string>

#include "devenum/UsbTopology.h"

namespace tarnel {

// The sysfs root the tool is configured with, read the way the tool reads its
// platform setting "SysfsRoot": the environment variable FERRO_SYSFSROOT when set,
// else key SysfsRoot of section [Platform] in ferrodan-platform.ini in the current
// folder, else "/sys". An empty value means "/sys"; trailing "/" are removed.
std::string ConfiguredSysfsRoot();

UsbTopology ReadSysfsTopology(const std::string& sysfsRoot);

// The disk link of a block device folder given as a path under the root.
std::string DiskLink(const std::string& blockDevicePath);

}  // namespace tarnel
