// Which disks of the port map are drives under test (U2A mode). A USB disk is
// one only when it answers a question that changes nothing, ATA IDENTIFY DEVICE
// through the bridge's ATA pass-through, as a QX7310 drive behind a bridge does:
// the command goes through and the running code's name (the firmware revision
// of the identify data) is one the running-code check takes in its strictest
// mode that takes firmware (the controller's boot, burner, firmware or burn-in
// code, or the recipe's custom firmware name: SetRunningNameCheck), never any
// name as the checks of EraseAll and UpdateFW do. A plain USB stick refuses the
// pass-through; a disk of another maker answers with a name of its own. A disk behind a bridge of the
// line (by the USB identity of the device that carries it) whose drive gives no
// answer at all is a drive under test too: a dead or hung drive, which its slot
// fails as the line's stations fail one. Nothing else is sent to a disk before
// it is proven, and a disk that is not proven is never a slot: its link in the
// port map is blanked ("NULL", a port without a disk), so no mapping, probe or
// engine can reach it, and the map then starts where the enumeration would have
// started it without the disk (devenum/MapStart.h): a disk left alone moves no
// slot number.
//
// A proof holds as long as the kernel keeps the same disk on the link (its
// sequence number in sysfs): a drive that runs is not asked again at every
// re-enumeration. On the window's thread no disk is asked (it would wait on the
// drive): a disk not proven before is left alone there until a worker's
// enumeration proves it. The simulated transport reaches simulated drives only
// and proves none. Tester mode is left as it is (the boards answer for
// themselves).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devenum/RootDevice.h"
#include "platform/Transport.h"

struct LeftAloneDisk {
  std::string link;
  std::string why;  // "not a drive under test: ..."
};

// The USB identity of the bridges of the line: vendor f1a0, product 0577
// (bulk-only) or 0578 (UAS).
inline constexpr uint16_t kLineBridgeVendor = 0xF1A0;
inline constexpr uint16_t kLineBridgeProduct = 0x0577;
inline constexpr uint16_t kLineBridgeUasProduct = 0x0578;

// "f1a0:0577": idVendor and idProduct of the USB device that carries the disk of
// `link` (the nearest folder above its block device in sysfs with both); empty
// when there is none.
std::string DiskUsbIdentity(const std::string& link);
bool IsLineBridgeIdentity(const std::string& usbIdentity);

// Empty when the disk behind `link` answers as a drive under test, or is behind a
// bridge of the line and gives no answer; otherwise why not.
std::string ProveBridgeDrive(plat::IDeviceTransport& transport, const std::string& link);

// The running code's name is one of the controller's codes (its first 3
// characters, any case).
bool IsControllerCodeName(const std::string& runningName);
// The running names the proof takes: the controller's codes, and whatever
// `accepted` takes (the running-code check's rule, installed by the layer that
// knows the recipe). An empty function leaves the controller's codes only.
void SetRunningNameCheck(std::function<bool(const std::string&)> accepted);
bool RunningNameProvesDrive(const std::string& runningName);

// Blanks the link of every disk entry of `record` that `prove` does not prove
// (its answer is not empty), then starts the map again where the enumeration
// would start it without them (the first port of the hub that carries the first
// disk still there, or that disk on a root port), rebuilt from the port table;
// the entries left alone, in map order.
std::vector<LeftAloneDisk> BlankUnprovenDisks(ROOT_Device& record,
                                              const std::function<std::string(const std::string&)>& prove);

// What ListRootDevice does to a fresh enumeration in U2A mode over a real
// transport: the proof through the installed transport, kept per disk.
std::vector<LeftAloneDisk> KeepProvenDisksOnly(ROOT_Device& record);

// The disks the last enumeration left alone (ListRootDevice), as
// "/dev/sdX (not a drive under test: ...)".
std::vector<std::string> LeftAloneDiskTexts();
// The last enumeration left the disk of `link` alone (compared case-insensitively).
bool LeftAloneByLastEnumeration(const std::string& link);
// Forgets every kept proof (tests).
void ForgetBridgeProofs();
