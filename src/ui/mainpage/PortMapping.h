// Port-to-slot mapping of U2A mode: which hub port (by the location code the
// device-enumeration library gives it) belongs to which slot, kept across runs in
// "C:\MP_SSD_NODE\AutoMapping.ini" (rows "Port0".."Port23", row r for slot r + 1,
// keys PortNode, SymbolicLink and Symbolic_temp).
//
// Policies ("MappingType"):
//   0 none        disks take slots in enumeration order; each arrival is noted
//                 in Symbolic_temp of the first free row;
//   1 by hub      the slot is the port's position in the enumeration;
//   2 by drive no a port keeps the first free row it ever got, as long as the
//                 file is kept.
//
// Every operation works on a copy of the mapping entries (taken by the caller
// under the root device's lock) and returns whole new tables for the caller to
// publish; nothing here touches the shared tables. Rows are bounded: more than 24
// disks, or slots beyond the tables, are skipped with a debug trace.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "device/Globals.h"
#include "ui/mainpage/SlotTables.h"

namespace mainpage {

inline constexpr int kMappingRows = 24;
inline constexpr const char* kMappingFolder = "C:\\MP_SSD_NODE";
inline constexpr const char* kAutoMappingPath = "C:\\MP_SSD_NODE\\AutoMapping.ini";
inline constexpr const char* kNoDiskLink = "NULL";

struct PortRow {
  std::string node;  // port location code
  std::string link;  // disk link
};
using PortRowTable = std::array<PortRow, kMappingRows>;

// The mapping entries of a root device record (name and link of each of the
// first mapCount entries).
using MapEntries = std::vector<MapEntryText>;
MapEntries CopyMapEntries(const ROOT_Device& record);
// A copy of g_RootDevice's entries, taken under its lock.
MapEntries CopyRootMapEntries();
// An entry with a disk: its link is neither empty nor "NULL".
bool IsDiskEntry(const MapEntryText& entry);

struct MappingTables {
  SlotTable::Values slotTable{};
  SlotPortTable::Values slotPort{};
};

// The rebuild of a Scan: rewrites the file by the policy and gives the tables.
// A file that cannot be made or read maps nothing (all tables empty, false).
bool RebuildPortMapping(const MapEntries& map, int policy, MappingTables& tables,
                        const std::string& file = kAutoMappingPath);

// The placing of one arrived disk (its link `arrived`).
struct ArrivalPlacement {
  MappingTables tables;
  int row = -1;         // the row (slot - 1) whose identify starts; -1 for none
  int arrivalPort = 0;  // the disk's drive index (mapping index + 1); 0 when not in the map
};
ArrivalPlacement PlaceArrivedDisk(const MapEntries& map, int policy, std::string arrived,
                                  const std::string& file = kAutoMappingPath);

// The removal of the disk `departed` from the file: policy 1 or 2 empties the
// SymbolicLink of the first row holding it, policy 0 deletes the first matching
// Symbolic_temp. Returns the timer the page restarts: 4 (mapping) or 5 (none).
int RemoveDepartedDisk(int policy, const std::string& departed, const std::string& file = kAutoMappingPath);
// The timer a removal restarts under `policy`, as RemoveDepartedDisk returns it.
int RemovalTimer(int policy);

// Rows whose SymbolicLink (timer 4) or Symbolic_temp (timer 5) names no disk
// (empty, or "NULL" as a placing by hub writes for a port without one): the slots
// a removal greys.
std::array<bool, kMappingRows> RowsWithoutDisk(bool tempKey, const std::string& file = kAutoMappingPath);

// Writes a port row table: every row's keys emptied, then link and location code
// of each row whose link is not "NULL".
bool WritePortTable(const std::string& file, const PortRowTable& rows);

// The page's clean-up when it closes: no row keeps Symbolic_temp; the file goes
// unless the mapping is locked; the parameter file loses Current_DeviceSize.
void CleanUpMappingOnClose(bool mappingLock, const std::string& file = kAutoMappingPath);

// The drive the settings page's Detect and Detect ID read: a slot table (entries 1
// to 24, each the 1-based index of a mapping entry with a disk) from the file when
// it exists - a row with a stored link gets the disk whose location code (Node) or
// link (Link) equals the row's, any case - else by `mappingType`: 0 packs the disks
// into slots 1, 2, 3 ...; 2 packs only the disks `hasDeviceNumber` accepts; any
// other value gives disk j slot j + 1. Nothing is written.
enum class PortMatch { Node, Link };
SlotTable::Values MapDetectSlots(const MapEntries& map, PortMatch match, int mappingType,
                                 const std::function<bool(const std::string& link)>& hasDeviceNumber,
                                 const std::string& file = kAutoMappingPath);

// The operator's mapping controls (U2A mode only; the caller checks the mode).
// Each stores the new setting in MPToolSetting.ini (and the policy in
// g_nMappingType) and returns the new policy.
int CheckMappingByHub(bool checked);      // 1 or 0
int CheckMappingByDriveNo(bool checked);  // 2 or 0
// Unchecking deletes AutoMapping.ini at once.
void CheckMappingLock(bool checked, const std::string& file = kAutoMappingPath);
// Combo selection 0, 1, 2 -> 8, 16, 24 slots (anything else 8); writes SlotNumber
// when it differs from `current`. Returns the new count.
int SelectSlotNumber(int selection, int current);

}  // namespace mainpage
