/*
 * Finds the slots of a line that have a drive, either from the tester boards or from the USB
 * mapping table. Both ways fill the same slot list, from which the slots left without a drive are
 * then worked out and named. In U2A mode the table must be filled by the enumerate callback before
 * it is read.
 */
#include "run/SlotDiscovery.h"

#include <algorithm>
#include <cstring>

#include "device/BridgeDriveProof.h"
#include "device/DeviceLibrary.h"
#include "device/Globals.h"
#include "device/SataTester.h"
#include "engine/RunningCodeNames.h"
#include "platform/DiskLink.h"

bool EnumerateRealPorts() {
  // A drive running firmware under the recipe's custom name is a drive of the line.
  SetRunningNameCheck(RunningCodeNameAccepted);
  return ListRootDevice();
}

bool FindLineSlots(bool u2a, int slotCount, CSataTester& tester, const EnumeratePorts& enumerate, LineSlotsFound& found,
                   std::string& error) {
  // Cleared first, so a result object used for an earlier scan carries nothing over, even when
  // this one fails.
  found = {};
  if (!u2a) {
    if (!tester.DetectSATATesters()) {
      error = !tester.Error().empty()
                  ? tester.Error()
                  : "no tester board answered on the PC's disks (or one reported no valid slot number)";
      return false;
    }
    for (int slot = 1; slot <= CSataTester::kMaxSlot; ++slot) {
      if (tester.m_SlotDrive[slot] != 0) found.slots.push_back({slot, tester.m_SlotDrive[slot]});
    }
  } else {
    if (!enumerate()) {
      error = "the device-enumeration library (Configuration/System/libTarnel.so) could not list the USB ports";
      return false;
    }
    found.leftAlone = LeftAloneDiskTexts();
    WithRootDevice([&](ROOT_Device& record) {
      for (uint32_t i = 0; i < record.mapCount && i < kRootMaxPorts; ++i) {
        // A port without a disk holds either the text "NULL" or an empty link.
        if (std::strcmp(record.map[i].link, "NULL") == 0 || record.map[i].link[0] == '\0') continue;
        // Entries count from 1, the table from 0: with 8 slots, index 7 is slot 8 and runs, while
        // index 8 is entry 9 and goes to both leftAlone and notRun.
        const int entry = static_cast<int>(i) + 1;
        if (entry > slotCount) {
          const std::string disk = plat::DiskLinkDiskName(RootText(record.map[i].link));
          found.leftAlone.push_back("slot " + std::to_string(entry) + " (" +
                                    (disk.empty() ? std::string("?") : "/dev/" + disk) + "): beyond the scenario's " +
                                    std::to_string(slotCount) + " slots");
          found.notRun.push_back(found.leftAlone.back());
          continue;
        }
        found.mappedPorts.push_back(entry);
        found.slots.push_back({entry, entry});
      }
    });
  }
  // Only numbers up to slotCount are looked at, so a drive beyond it, noted above, is not named a
  // second time.
  for (int slot = 1; slot <= slotCount; ++slot) {
    const bool runs =
        std::any_of(found.slots.begin(), found.slots.end(), [&](const PassSlot& s) { return s.slotNo == slot; });
    if (!runs)
      found.notRun.push_back("slot " + std::to_string(slot) +
                             (u2a ? ": no drive on its port" : ": no tester board reports it"));
  }
  // The lists of what was left out stay filled on this failure, so the caller can still show why
  // no slot runs.
  if (found.slots.empty()) {
    error = u2a ? "no USB port of the mapping table has a disk" : "no tester board was given a slot";
    return false;
  }
  return true;
}
