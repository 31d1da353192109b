// Which disks of the port map are drives under test (U2A mode). A USB disk is
// one only when it answers a question that changes nothing, ATA IDENTIFY DEVICE
// through the bridge's ATA pass-through, as a QX7310 drive behind a bridge does:
// the command goes through and the running code's name (the firmware revision
// of the identify data) is one of the controller's own (boot, burner, firmware
// or burn-in code). A plain USB stick refuses the pass-through; a disk of
// another maker answers with a name of its own. Nothing else is sent to a disk
// before it is proven, and a disk that is not proven is never a slot: its link
// in the port map is blanked ("NULL", a port without a disk), so no mapping,
// probe or engine can reach it, and the slots of the proven drives keep their
// places.
//
// A proof holds as long as the kernel keeps the same disk on the link (its
// sequence number in sysfs): a drive that runs is not asked again at every
// re-enumeration. The simulated transport reaches simulated drives only and
// proves none. Tester mode is left as it is (the boards answer for themselves).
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

// Empty when the disk behind `link` answers as a drive under test; otherwise why not.
std::string ProveBridgeDrive(plat::IDeviceTransport& transport, const std::string& link);

// The first 8 characters of the identify data's firmware revision name one of
// the controller's codes.
bool IsControllerCodeName(const std::string& runningName);

// Blanks the link of every disk entry of `record` that `prove` does not prove
// (its answer is not empty); the entries left alone, in map order.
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
