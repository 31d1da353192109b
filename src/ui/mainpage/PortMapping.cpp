/*
 * Turns a copy of the enumerated ports into slot tables, with the mapping file as the memory
 * between calls. Four numbers run through the code: entry k of the copy has drive index k + 1, and
 * row r of the file belongs to slot r + 1. RebuildPortMapping and PlaceArrivedDisk fill a row
 * table by the policy and finish with AssignSlots, which joins disks and rows by location code.
 * RemoveDepartedDisk clears what an arrival stored, and RowsWithoutDisk reads the result. File
 * writes that fail during device changes are traced and do not stop the mapping.
 */
#include "ui/mainpage/PortMapping.h"

#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "platform/Debug.h"
#include "platform/Files.h"
#include "platform/IniDocument.h"
#include "platform/Profile.h"
#include "run/SaveCheck.h"
#include "ui/mainpage/ToolSettings.h"

namespace mainpage {

namespace {

using plat::ini::EqualsNoCase;
using plat::ini::IniDocument;

std::string RowSection(int row) { return FormatText("Port%d", row); }

std::string ReadRowKey(const std::string& file, int row, const char* key) {
  return TrimText(plat::GetProfileString(RowSection(row), key, "", file, 260));
}

void SetRowKey(IniDocument& doc, int row, const char* key, const std::string& value) {
  doc.Set(RowSection(row), key, value);
}

bool EditFile(const std::string& file, const std::function<void(IniDocument&)>& edit) {
  return plat::EditProfileFile(file, [&](IniDocument& doc) {
    edit(doc);
    return true;
  });
}

// Entry `slot` of a table, skipped with a trace when the slot is beyond it.
template <size_t N>
void SetSlot(std::array<int, N>& table, int slot, int value) {
  // Tables are indexed by slot number, so entry 0 is refused. Testing for less than 1 first also
  // keeps a negative slot from turning into a huge size_t.
  if (slot < 1 || static_cast<size_t>(slot) >= N) {
    plat::DebugPrintf("port mapping: slot %d is beyond the table, skipped", slot);
    return;
  }
  table[static_cast<size_t>(slot)] = value;
}

bool RowInRange(int row) {
  if (row >= 0 && row < kMappingRows) return true;
  plat::DebugPrintf("port mapping: row %d is beyond the %d rows, skipped", row, kMappingRows);
  return false;
}

// Every disk k and every row r holding a link that names the disk (by the row's
// location code or its link, any case): `assign`(slot r + 1, drive index k + 1).
// A later disk that also matches a row overwrites an earlier one.
template <typename Assign>
void MatchRows(const MapEntries& map, const PortRowTable& rows, PortMatch match, Assign assign) {
  for (size_t k = 0; k < map.size(); ++k) {
    if (!IsDiskEntry(map[k])) continue;
    for (int r = 0; r < kMappingRows; ++r) {
      const PortRow& row = rows[static_cast<size_t>(r)];
      // A row that knows its port but has no link gets no slot, which is how a port without a disk
      // stays unmapped. For a match, entry 2 and row 4 give slot 5 drive index 3.
      if (row.link.empty()) continue;
      const bool same =
          match == PortMatch::Node ? EqualsNoCase(row.node, map[k].name) : EqualsNoCase(row.link, map[k].link);
      if (same) assign(r + 1, static_cast<int>(k) + 1);
    }
  }
}

void AssignSlots(const MapEntries& map, const PortRowTable& rows, MappingTables& tables) {
  MatchRows(map, rows, PortMatch::Node, [&](int slot, int index) {
    SetSlot(tables.slotTable, slot, index);
    SetSlot(tables.slotPort, slot, index);
  });
}

// Rows 0.. take the disks in enumeration order; each one's slot gets its index + 1.
void FillInEnumerationOrder(const MapEntries& map, PortRowTable& rows, MappingTables& tables) {
  rows = PortRowTable{};
  int row = 0;
  for (size_t k = 0; k < map.size(); ++k) {
    if (!IsDiskEntry(map[k])) continue;
    if (RowInRange(row)) {
      rows[static_cast<size_t>(row)] = {map[k].name, map[k].link};
      SetSlot(tables.slotTable, row + 1, static_cast<int>(k) + 1);
    }
    // Counts on past the last row so that each disk too many leaves its own trace. Entries without
    // a disk use no row: disks at entries 0 and 2 give slot 1 index 1 and slot 2 index 3.
    ++row;
  }
}

// A tool setting the operator changed with a check box or the slot list; a write
// that failed is shown.
void SaveToolInt(const char* key, int value) {
  CSaveCheck check;
  check.Note(WriteToolInt(key, value), "tool settings", kToolSettingPath);
  ShowSaveFailure(check.Failure());
}

// A mapping-table write made for a device change (no one to ask): one that
// failed goes to the debug output with the file and the system error. The
// tables in memory hold the mapping either way.
bool TraceMappingWrite(bool written, const std::string& file) {
  CSaveCheck check;
  if (!check.Note(written, "mapping", file)) plat::DebugPrintf("port mapping: %s", check.Failure().c_str());
  return written;
}

// An existing file keeps its contents; an empty one is written only when there is none.
bool EnsureFile(const std::string& file) { return plat::FileExists(file) || plat::WriteNewFile(file, std::string()); }

}  // namespace

MapEntries CopyMapEntries(const ROOT_Device& record) {
  MapEntries entries;
  const size_t count = std::min<size_t>(record.mapCount, kRootMaxPorts);
  // Entries without a disk are copied too, because the position in this list is what later becomes
  // the drive index. Filtering here would shift the index of each disk behind the gap.
  for (size_t i = 0; i < count; ++i) entries.push_back({RootText(record.map[i].name), RootText(record.map[i].link)});
  return entries;
}

MapEntries CopyRootMapEntries() {
  MapEntries entries;
  WithRootDevice([&](ROOT_Device& record) { entries = CopyMapEntries(record); });
  return entries;
}

bool IsDiskEntry(const MapEntryText& entry) { return !entry.link.empty() && entry.link != kNoDiskLink; }

bool RebuildPortMapping(const MapEntries& map, int policy, MappingTables& tables, const std::string& file) {
  // Cleared before anything can fail, so a return of false leaves no old mapping in the caller's
  // tables.
  tables = MappingTables{};
  PortRowTable rows{};
  TraceMappingWrite(EnsureFile(file), file);
  if (!plat::FileExists(file)) return false;

  // Only the location codes are loaded. A row's link in memory stays empty until a disk of the
  // current map fills it, so an old link in the file cannot give a slot to an absent disk.
  for (int r = 0; r < kMappingRows; ++r) rows[static_cast<size_t>(r)].node = ReadRowKey(file, r, "PortNode");
  const bool written = EditFile(file, [&](IniDocument& doc) {
    for (int r = 0; r < kMappingRows; ++r) {
      PortRow& row = rows[static_cast<size_t>(r)];
      if (row.node.empty()) {
        SetRowKey(doc, r, "SymbolicLink", "");
        SetRowKey(doc, r, "PortNode", "");
        continue;
      }
      for (const MapEntryText& entry : map) {
        if (IsDiskEntry(entry) && entry.name == row.node) {
          row.link = entry.link;
          SetRowKey(doc, r, "SymbolicLink", row.link);
          break;
        }
      }
      // A row whose port has no disk now keeps the link it had in the file.
    }

    switch (policy) {
      case kMappingNone:
        // Replaces the rows matched above, so under this policy the stored location codes do not
        // decide the slots. The order of the disks does, and only Symbolic_temp is written from
        // it.
        FillInEnumerationOrder(map, rows, tables);
        for (int r = 0; r < kMappingRows; ++r) {
          const PortRow& row = rows[static_cast<size_t>(r)];
          if (!row.link.empty() && !row.node.empty()) SetRowKey(doc, r, "Symbolic_temp", row.link);
        }
        break;
      case kMappingByHub:
        rows = PortRowTable{};
        for (int r = 0; r < kMappingRows; ++r) {
          SetRowKey(doc, r, "SymbolicLink", "");
          SetRowKey(doc, r, "PortNode", "");
        }
        for (size_t i = 0; i < map.size(); ++i) {
          // The position in the map is the row, so gaps stay: a disk at entry 4 goes to "Port4"
          // and slot 5 even when entries 0 to 3 have no disk. The rows were emptied first, so a
          // port that lost its disk keeps nothing.
          if (!IsDiskEntry(map[i]) || !RowInRange(static_cast<int>(i))) continue;
          const int r = static_cast<int>(i);
          rows[i] = {map[i].name, map[i].link};
          SetRowKey(doc, r, "SymbolicLink", map[i].link);
          SetRowKey(doc, r, "PortNode", map[i].name);
          SetSlot(tables.slotTable, r + 1, r + 1);
        }
        break;
      case kMappingByDriveNo:
        for (const MapEntryText& entry : map) {
          if (!IsDiskEntry(entry)) continue;
          bool held = false;
          // A port that already owns a row was refreshed in the first loop and must not take a
          // second one.
          for (const PortRow& row : rows) held = held || row.node == entry.name;
          if (held) continue;
          for (int r = 0; r < kMappingRows; ++r) {
            PortRow& row = rows[static_cast<size_t>(r)];
            // A row is free only when both texts are empty. A port whose disk is gone still has
            // its code here, so its row stays reserved for it.
            if (!row.link.empty() || !row.node.empty()) continue;
            row = {entry.name, entry.link};
            SetRowKey(doc, r, "SymbolicLink", row.link);
            SetRowKey(doc, r, "PortNode", row.node);
            held = true;
            break;
          }
          if (!held) plat::DebugPrintf("port mapping: no free row for port %s, skipped", entry.name.c_str());
        }
        break;
      default: break;
    }
  });
  TraceMappingWrite(written, file);
  // The only step that fills slotPort, and under policy 2 also the only one that fills slotTable.
  // It must follow the switch, which settles the rows.
  AssignSlots(map, rows, tables);
  return true;
}

ArrivalPlacement PlaceArrivedDisk(const MapEntries& map, int policy, std::string arrived, const std::string& file) {
  ArrivalPlacement placement;
  MappingTables& tables = placement.tables;
  PortRowTable rows{};

  std::string arrivedCode;
  for (size_t k = 0; k < map.size(); ++k) {
    // The test for an empty `arrived` matters because entries without a link would otherwise equal
    // it.
    if (arrived.empty() || !EqualsNoCase(map[k].link, arrived)) continue;
    arrivedCode = map[k].name;
    // The identify thread opens the disk by its drive index: its own mapping
    // index + 1, whatever the device numbers of the disks are.
    if (IsDiskEntry(map[k])) placement.arrivalPort = static_cast<int>(k) + 1;
    break;
  }

  auto place = [&](int row) {
    // A provisional value, the row's own number. AssignSlots at the end replaces it with the real
    // drive index when the row's port is in the map: row 4 with the disk at entry 1 starts as slot
    // 5 index 5 and ends as slot 5 index 2.
    SetSlot(tables.slotTable, row + 1, row + 1);
    placement.row = row;
  };

  switch (policy) {
    case kMappingNone: {
      FillInEnumerationOrder(map, rows, tables);
      for (int r = 0; r < kMappingRows && !arrived.empty(); ++r) {
        // An empty Symbolic_temp marks a row as free for an arrival, so arrivals take rows in the
        // order they come, while the row table above follows the enumeration.
        if (!ReadRowKey(file, r, "Symbolic_temp").empty()) continue;
        TraceMappingWrite(EnsureFile(file) && plat::WritePrivateProfileString(RowSection(r).c_str(), "Symbolic_temp",
                                                                              arrived.c_str(), file.c_str()),
                          file);
        place(r);
        break;
      }
      break;
    }
    case kMappingByHub: {
      EnsureFile(file);
      TraceMappingWrite(EditFile(file,
                                 [&](IniDocument& doc) {
                                   for (int r = 0; r < kMappingRows; ++r) {
                                     const size_t i = static_cast<size_t>(r);
                                     // Rows past the end of the map are written empty, which
                                     // removes what a longer map had left there. Ports without a
                                     // disk are stored as they are, and MatchRows passes over them
                                     // because it starts from disk entries.
                                     rows[i] = i < map.size() ? PortRow{map[i].name, map[i].link} : PortRow{};
                                     SetRowKey(doc, r, "SymbolicLink", rows[i].link);
                                     SetRowKey(doc, r, "PortNode", rows[i].node);
                                   }
                                 }),
                        file);
      if (map.size() > static_cast<size_t>(kMappingRows))
        plat::DebugPrintf("port mapping: %zu ports, rows beyond %d skipped", map.size(), kMappingRows);
      for (int r = 0; r < kMappingRows && !arrived.empty(); ++r) {
        // The row is looked up in the file just edited, so an arrival whose link is not found
        // there keeps row -1 and no identify starts for it.
        if (!EqualsNoCase(ReadRowKey(file, r, "SymbolicLink"), arrived)) continue;
        place(r);
        break;
      }
      break;
    }
    case kMappingByDriveNo: {
      // Without a location code there is nothing to tie the disk to a row, so the row stays -1 and
      // the tables stay empty.
      if (arrivedCode.empty()) break;
      EnsureFile(file);
      int found = -1;
      // The port's own row is sought before a free one is taken, so a disk plugged into a known
      // port returns to the same slot. Only a port new to the file goes on to the first row
      // without a PortNode.
      for (int r = 0; r < kMappingRows && found < 0; ++r)
        if (EqualsNoCase(ReadRowKey(file, r, "PortNode"), arrivedCode)) found = r;
      if (found >= 0) {
        TraceMappingWrite(
            plat::WritePrivateProfileString(RowSection(found).c_str(), "SymbolicLink", arrived.c_str(), file.c_str()),
            file);
      } else {
        for (int r = 0; r < kMappingRows && found < 0; ++r)
          if (ReadRowKey(file, r, "PortNode").empty()) found = r;
        if (found >= 0) {
          TraceMappingWrite(EditFile(file,
                                     [&](IniDocument& doc) {
                                       SetRowKey(doc, found, "PortNode", arrivedCode);
                                       SetRowKey(doc, found, "SymbolicLink", arrived);
                                     }),
                            file);
        } else {
          plat::DebugPrintf("port mapping: no free row for port %s, skipped", arrivedCode.c_str());
        }
      }
      if (found >= 0) place(found);
      // Read back after the writes so that the new row and the rows of the other ports all enter
      // the tables, not just the arrived disk.
      for (int r = 0; r < kMappingRows; ++r)
        rows[static_cast<size_t>(r)] = {ReadRowKey(file, r, "PortNode"), ReadRowKey(file, r, "SymbolicLink")};
      break;
    }
    default: break;
  }
  // Runs last because its drive indexes have to win over the provisional value set by `place`.
  AssignSlots(map, rows, tables);
  return placement;
}

int RemovalTimer(int policy) { return policy != kMappingNone ? 4 : 5; }

int RemoveDepartedDisk(int policy, const std::string& departed, const std::string& file) {
  const bool mapped = policy != kMappingNone;
  const char* key = mapped ? "SymbolicLink" : "Symbolic_temp";
  // An empty `departed` would equal the first row without a link, so the loop does not run for it.
  for (int r = 0; r < kMappingRows && !departed.empty(); ++r) {
    if (!EqualsNoCase(ReadRowKey(file, r, key), departed)) continue;
    // An empty string leaves the key in place, while nullptr deletes it. PortNode is not touched,
    // so under policy 2 the port still finds its row when a disk comes back.
    TraceMappingWrite(plat::WritePrivateProfileString(RowSection(r).c_str(), key, mapped ? "" : nullptr, file.c_str()),
                      file);
    break;
  }
  return mapped ? 4 : 5;
}

std::array<bool, kMappingRows> RowsWithoutDisk(bool tempKey, const std::string& file) {
  std::array<bool, kMappingRows> empty{};
  // A missing key reads as an empty text and so counts as a row without a disk. The key must suit
  // the policy: Symbolic_temp for policy 0, SymbolicLink for the others.
  for (int r = 0; r < kMappingRows; ++r)
    empty[static_cast<size_t>(r)] =
        !IsDiskEntry(MapEntryText{"", ReadRowKey(file, r, tempKey ? "Symbolic_temp" : "SymbolicLink")});
  return empty;
}

bool WritePortTable(const std::string& file, const PortRowTable& rows) {
  if (!EnsureFile(file)) return false;
  return EditFile(file, [&](IniDocument& doc) {
    for (int r = 0; r < kMappingRows; ++r) {
      const PortRow& row = rows[static_cast<size_t>(r)];
      SetRowKey(doc, r, "SymbolicLink", "");
      SetRowKey(doc, r, "PortNode", "");
      // Both keys were emptied just before, so a row skipped here ends up blank instead of keeping
      // old values. A row with an empty link is not skipped and still stores its location code.
      if (row.link == kNoDiskLink) continue;
      SetRowKey(doc, r, "SymbolicLink", row.link);
      SetRowKey(doc, r, "PortNode", row.node);
    }
  });
}

void CleanUpMappingOnClose(bool mappingLock, const std::string& file) {
  if (plat::FileExists(file)) {
    plat::EditProfileFile(file, [](IniDocument& doc) {
      bool changed = false;
      // DeleteKey has to stand left of the ||. The other way round, the first deleted key would
      // short-circuit the test and later rows would keep theirs.
      for (int r = 0; r < kMappingRows; ++r) changed = doc.DeleteKey(RowSection(r), "Symbolic_temp") || changed;
      return changed;
    });
  }
  if (!mappingLock) plat::DeleteFile(file);
  // Passing nullptr as the value removes the key itself, whether or not the mapping is locked.
  plat::WritePrivateProfileString("Flash Info", "Current_DeviceSize", nullptr, EngineParamIniPath().c_str());
}

int CheckMappingByHub(bool checked) {
  const int policy = checked ? kMappingByHub : kMappingNone;
  // The policy in memory changes before the save, so it applies for this run even when the
  // settings file cannot be written. Unchecking gives policy 0 whatever was set before, and
  // CheckMappingByDriveNo works the same way.
  g_nMappingType = policy;
  SaveToolInt("MappingType", policy);
  return policy;
}

int CheckMappingByDriveNo(bool checked) {
  const int policy = checked ? kMappingByDriveNo : kMappingNone;
  g_nMappingType = policy;
  SaveToolInt("MappingType", policy);
  return policy;
}

void CheckMappingLock(bool checked, const std::string& file) {
  if (!checked) plat::DeleteFile(file);
  SaveToolInt("MappingLock", checked ? 1 : 0);
}

int SelectSlotNumber(int selection, int current) {
  const int count = selection == 1 ? 16 : selection == 2 ? 24 : 8;
  // Saves only a real change: selection 1 with 8 slots writes 16, and with 16 slots writes
  // nothing.
  if (count != current) SaveToolInt("SlotNumber", count);
  return count;
}

SlotTable::Values MapDetectSlots(const MapEntries& map, PortMatch match, int mappingType,
                                 const std::function<bool(const std::string& link)>& hasDeviceNumber,
                                 const std::string& file) {
  SlotTable::Values slots{};
  // The file decides as soon as it exists. If none of its rows match a disk, the result is an
  // empty table and not the fallback by mapping type.
  if (plat::FileExists(file)) {
    PortRowTable rows{};
    for (int r = 0; r < kMappingRows; ++r) {
      PortRow& row = rows[static_cast<size_t>(r)];
      row.link = ReadRowKey(file, r, "SymbolicLink");
      if (!row.link.empty()) row.node = ReadRowKey(file, r, "PortNode");
    }
    MatchRows(map, rows, match, [&](int slot, int index) { SetSlot(slots, slot, index); });
    return slots;
  }
  int next = 1;
  for (size_t j = 0; j < map.size(); ++j) {
    if (!IsDiskEntry(map[j])) continue;
    const int index = static_cast<int>(j) + 1;
    // With disks at entries 0, 2 and 5, type 0 gives slots 1, 2 and 3 the indexes 1, 3 and 6,
    // while the last branch gives slots 1, 3 and 6 those same indexes.
    if (mappingType == kMappingNone) {
      SetSlot(slots, next++, index);
    } else if (mappingType == kMappingByDriveNo) {
      // A refused disk does not advance `next`, so the accepted ones stay packed. An empty
      // `hasDeviceNumber` accepts no disk.
      if (hasDeviceNumber && hasDeviceNumber(map[j].link)) SetSlot(slots, next++, index);
    } else if (index <= kMappingRows) {
      SetSlot(slots, index, index);
    }
  }
  return slots;
}

}  // namespace mainpage
