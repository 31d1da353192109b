#include "devenum/layouts/RealLayouts.h"

#include <utility>

namespace tarnel::testing {

namespace {

using sysfstree::BlockDisk;
using sysfstree::Device;
using sysfstree::HostDisk;
using sysfstree::Hub;
using sysfstree::Interface;
using sysfstree::kScsiCdRom;
using sysfstree::kScsiDisk;
using sysfstree::ScsiUnit;
using sysfstree::SysfsTree;
using sysfstree::Unit;
using sysfstree::UsbInterface;
using sysfstree::UsbNode;
using sysfstree::UsbRootHub;

UsbRootHub Root(int bus, int ports, const std::string& controller, std::vector<UsbNode> children) {
  UsbRootHub root;
  root.bus = bus;
  root.ports = ports;
  root.controller = controller;
  root.children = std::move(children);
  return root;
}

// A disk or optical drive on SATA port `port` (SCSI host port - 1).
HostDisk Sata(int port, const std::string& name, const std::string& sg, int type = kScsiDisk) {
  const std::string h = std::to_string(port - 1);
  HostDisk disk;
  disk.parent =
      "pci0000:00/0000:00:17.0/ata" + std::to_string(port) + "/host" + h + "/target" + h + ":0:0/" + h + ":0:0:0";
  disk.disk.name = name;
  disk.disk.sg = sg;
  disk.scsiType = type;
  return disk;
}

HostDisk Nvme() {
  HostDisk disk;
  disk.parent = "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0";
  disk.disk.name = "nvme0n1";
  disk.disk.maxHwSectorsKb = 128;
  return disk;
}

// A storage device with one interface holding `units` on SCSI host `host`.
UsbNode Storage(const std::string& product, int host, std::vector<ScsiUnit> units,
                const std::string& driver = "usb-storage") {
  UsbInterface storage = Interface(0, "08", "06", driver == "uas" ? "62" : "50", driver);
  storage.scsiHost = host;
  storage.units = std::move(units);
  return Device("1b2c", "0f10", product, {storage});
}

UsbNode Mouse() { return Device("1a2b", "0c01", "Optical Mouse", {Interface(0, "03", "01", "02", "usbhid")}); }

UsbNode Keyboard() { return Device("1a2b", "0c02", "Keyboard", {Interface(0, "03", "01", "01", "usbhid")}); }

UsbNode Bluetooth() {
  return Device("1a2b", "0b01", "Bluetooth Adapter",
                {Interface(0, "e0", "01", "01", "btusb"), Interface(1, "e0", "01", "01", "btusb")});
}

UsbNode Camera() {
  return Device("1a2b", "0a01", "Integrated Camera",
                {Interface(0, "0e", "01", "00", "uvcvideo"), Interface(1, "0e", "02", "00", "uvcvideo")});
}

// A phone sharing its network, with debugging on: fourteen interfaces, one of
// them vendor class ff with subclass 08 (the storage class number), which is not
// storage.
UsbNode Phone() {
  std::vector<UsbInterface> interfaces = {
      Interface(0, "e0", "01", "03", "rndis_host"),
      Interface(1, "0a", "00", "00", "rndis_host"),
      Interface(2, "06", "01", "01", ""),
      Interface(3, "ff", "08", "50", ""),
      Interface(4, "ff", "42", "01", ""),
      Interface(5, "02", "02", "01", "cdc_acm"),
      Interface(6, "0a", "00", "00", "cdc_acm"),
      Interface(7, "ff", "ff", "30", "option"),
      Interface(8, "ff", "ff", "30", "option"),
      Interface(9, "ff", "ff", "30", "option"),
      Interface(10, "ff", "ff", "ff", "qmi_wwan"),
      Interface(11, "01", "01", "00", "snd-usb-audio"),
      Interface(12, "01", "02", "00", "snd-usb-audio"),
      Interface(13, "03", "00", "00", "usbhid"),
  };
  return Device("1c3d", "2e01", "Phone", std::move(interfaces));
}

UsbNode RateMatchingHub(int ports, std::vector<UsbNode> children) {
  UsbNode hub = Hub(ports, std::move(children));
  hub.idVendor = "1e4f";
  hub.idProduct = "0024";
  hub.product = "Rate Matching Hub";
  return hub;
}

ScsiUnit Unlinked(ScsiUnit unit) {
  unit.disk.linked = false;
  return unit;
}

// A laptop as recorded: the xHCI controller's USB 2 and USB 3 root hubs, a mouse,
// the built-in camera and Bluetooth adapter, a phone with many interfaces and one
// flash disk; the system disk is NVMe.
RealLayout LaptopWithPhone() {
  const std::string xhci = "pci0000:00/0000:00:14.0";
  UsbRootHub usb2 = Root(1, 12, xhci, {Mouse(), Phone(), {}, {}, Camera(), {}, {}, {}, {}, Bluetooth()});
  UsbRootHub usb3 = Root(2, 6, xhci, {{}, Storage("Flash Disk", 6, {Unit(0, kScsiDisk, "sda", "sg0")})});
  return {"laptop-with-phone", SysfsTree{{usb2, usb3}, {Nvme()}}};
}

// A flash stick that presents a CD-ROM on LUN 0 and its disk on LUN 1, beside a
// modem stick that presents only its CD-ROM; the PC has a SATA disk and a DVD
// drive of its own.
RealLayout CdRomOnLunZero() {
  const std::string xhci = "pci0000:00/0000:00:14.0";
  UsbNode stick = Storage("Flash Disk", 6, {Unit(0, kScsiCdRom, "sr1", "sg2"), Unit(1, kScsiDisk, "sdb", "sg3")});
  UsbNode modem = Storage("Modem", 7, {Unit(0, kScsiCdRom, "sr2", "sg4")});
  UsbRootHub usb2 = Root(1, 4, xhci, {{}, {}, stick, modem});
  UsbRootHub usb3 = Root(2, 4, xhci, {});
  return {"cdrom-on-lun0", SysfsTree{{usb2, usb3}, {Sata(1, "sda", "sg0"), Sata(2, "sr0", "sg1", kScsiCdRom)}}};
}

// A card reader whose one interface has twelve LUNs: two CD-ROMs (its driver
// discs), then ten card slots.
RealLayout TwelveLuns() {
  std::vector<ScsiUnit> units = {Unit(0, kScsiCdRom, "sr0", "sg1"), Unit(1, kScsiCdRom, "sr1", "sg2")};
  for (int lun = 2; lun < 12; ++lun) {
    ScsiUnit slot = Unit(lun, kScsiDisk, std::string("sd") + char('b' + lun - 2), "sg" + std::to_string(lun + 1));
    slot.disk.removable = true;
    slot.disk.sectors = lun == 2 ? 0 : 62333952;  // the first slot holds no card
    units.push_back(slot);
  }
  UsbRootHub usb2 = Root(1, 4, "pci0000:00/0000:00:14.0", {Storage("Card Reader", 6, units)});
  return {"twelve-luns", SysfsTree{{usb2}, {Sata(1, "sda", "sg0")}}};
}

// A desktop whose two EHCI root hubs each have a rate-matching hub on port 1;
// behind the first, two external hubs in a row with a bridge and a stick; the
// xHCI controller's two root hubs beside them.
RealLayout RateMatchingHubs() {
  UsbNode inner = Hub(4, {Storage("USB to ATA Bridge", 7, {Unit(0, kScsiDisk, "sdb", "sg1")}, "uas"),
                          {},
                          {},
                          Storage("Flash Disk", 8, {Unit(0, kScsiDisk, "sdc", "sg2")})});
  UsbNode outer = Hub(4, {{}, {}, inner});
  UsbRootHub ehci1 = Root(1, 2, "pci0000:00/0000:00:1a.0", {RateMatchingHub(6, {{}, outer, {}, {}, Keyboard()})});
  UsbRootHub ehci2 = Root(2, 2, "pci0000:00/0000:00:1d.0",
                          {RateMatchingHub(8, {{}, {}, Storage("Flash Disk", 9, {Unit(0, kScsiDisk, "sdd", "sg3")})})});
  UsbRootHub xhci2 = Root(3, 4, "pci0000:00/0000:00:14.0", {Mouse()});
  UsbRootHub xhci3 = Root(4, 4, "pci0000:00/0000:00:14.0", {});
  return {"rate-matching-hubs", SysfsTree{{ehci1, ehci2, xhci2, xhci3}, {Sata(1, "sda", "sg0")}}};
}

// Three sticks caught while the kernel adds them: one complete, one whose disk has
// no links yet, one whose unit has no block device yet.
RealLayout DiskWithoutLinks() {
  UsbNode complete = Storage("Flash Disk", 6, {Unit(0, kScsiDisk, "sda", "sg0")});
  UsbNode unlinked = Storage("Flash Disk", 7, {Unlinked(Unit(0, kScsiDisk, "sdb", "sg1"))});
  UsbNode noBlock = Storage("Flash Disk", 8, {Unit(0, kScsiDisk, "", "sg2")});
  UsbRootHub usb2 = Root(1, 4, "pci0000:00/0000:00:14.0", {complete, unlinked, noBlock});
  return {"disk-without-links", SysfsTree{{usb2}, {Nvme()}}};
}

}  // namespace

std::vector<RealLayout> RealLayouts() {
  return {LaptopWithPhone(), CdRomOnLunZero(), TwelveLuns(), RateMatchingHubs(), DiskWithoutLinks()};
}

}  // namespace tarnel::testing
