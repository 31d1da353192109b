/*
 * Turns the port map and the stored port file into the slot choices of a drop-down. FillDiskList
 * refreshes the map and passes a copy to BuildDiskList, which matches it with the file's ports,
 * writes the changes back and fills slotTable and items. DeviceIndexOfItem later reads that table
 * to turn a chosen text into a drive index. Ports and map positions count from 0, slots and drive
 * indexes from 1, hence the + 1 on both.
 */
#include "ui/results/DiskList.h"

#include <algorithm>
#include <cstdlib>

#include "device/DeviceLibrary.h"
#include "device/Globals.h"
#include "engine/FormatText.h"
#include "platform/Files.h"
#include "platform/IniDocument.h"
#include "platform/Profile.h"

namespace results {

namespace {

using mainpage::IsDiskEntry;
using mainpage::PortRow;
using mainpage::PortRowTable;

std::string Section(int port) { return FormatText("Port%d", port); }

// The file's writes of one build, applied in one edit in the order they were made.
struct Writes {
  // Order matters: a build may first clear a key and then set it, and the later value has to win.
  std::vector<std::array<std::string, 3>> keys;
  void Add(int port, const char* key, const std::string& value) { keys.push_back({Section(port), key, value}); }
  void Apply(const std::string& file) const {
    if (keys.empty()) return;
    plat::EditProfileFile(file, [&](plat::ini::IniDocument& doc) {
      for (const auto& k : keys) doc.Set(k[0], k[1], k[2]);
      return true;
    });
  }
};

// Slots outside 1 to 24 are ignored, so entry 0 of the table stays 0.
void SetSlot(DiskChoice& choice, int slot, int index) {
  if (slot >= 1 && slot <= kDiskListSlots) choice.slotTable[static_cast<size_t>(slot)] = index;
}

}  // namespace

void BuildDiskList(const mainpage::MapEntries& map, int mappingType, DiskChoice& choice, const std::string& file) {
  // Cleared before the file test, so a missing file cannot leave slots of an earlier build behind.
  choice.slotTable.fill(0);
  choice.items.clear();
  if (!plat::FileExists(file)) return;

  // The stored ports: each one's location code, and the link of the first drive of
  // the map found at that location now.
  PortRowTable ports{};
  Writes writes;
  for (int k = 0; k < kDiskListSlots; ++k) {
    ports[static_cast<size_t>(k)].node = TrimText(plat::GetProfileString(Section(k), "PortNode", "", file, 260));
  }
  for (int k = 0; k < kDiskListSlots; ++k) {
    PortRow& port = ports[static_cast<size_t>(k)];
    // A port without a location must not keep an old link in the file.
    if (port.node.empty()) {
      writes.Add(k, "SymbolicLink", "");
      writes.Add(k, "PortNode", "");
      continue;
    }
    // A stored location with no drive now keeps its file entries; only its link in memory stays
    // empty, so it gets no slot below.
    for (const MapEntryText& entry : map) {
      if (IsDiskEntry(entry) && entry.name == port.node) {
        port.link = entry.link;
        writes.Add(k, "SymbolicLink", entry.link);
        break;
      }
    }
  }

  switch (mappingType) {
    case 0: {
      // Drives are packed in map order, skipping other entries: drives at map positions 0 and 2
      // become slot 1 with index 1 and slot 2 with index 3. The stored locations stay untouched in
      // the file.
      ports = PortRowTable{};
      int n = 0;
      for (size_t j = 0; j < map.size() && n < kDiskListSlots; ++j) {
        if (!IsDiskEntry(map[j])) continue;
        ports[static_cast<size_t>(n)] = {map[j].name, map[j].link};
        SetSlot(choice, n + 1, static_cast<int>(j) + 1);
        ++n;
      }
      for (int k = 0; k < kDiskListSlots; ++k) {
        const PortRow& port = ports[static_cast<size_t>(k)];
        if (!port.node.empty() && !port.link.empty()) writes.Add(k, "Symbolic_temp", port.link);
      }
      break;
    }
    case 1:
      // Here the port follows the map position and gaps remain: drives at positions 0 and 2 become
      // slots 1 and 3. All ports are cleared first so that no old location survives.
      ports = PortRowTable{};
      for (int k = 0; k < kDiskListSlots; ++k) {
        writes.Add(k, "SymbolicLink", "");
        writes.Add(k, "PortNode", "");
      }
      for (size_t j = 0; j < map.size() && j < static_cast<size_t>(kDiskListSlots); ++j) {
        if (!IsDiskEntry(map[j])) continue;
        ports[j] = {map[j].name, map[j].link};
        writes.Add(static_cast<int>(j), "SymbolicLink", map[j].link);
        writes.Add(static_cast<int>(j), "PortNode", map[j].name);
        SetSlot(choice, static_cast<int>(j) + 1, static_cast<int>(j) + 1);
      }
      break;
    case 2:
      for (const MapEntryText& entry : map) {
        if (!IsDiskEntry(entry)) continue;
        const bool known = std::any_of(ports.begin(), ports.end(), [&](const PortRow& port) {
          return !port.node.empty() && port.node == entry.name;
        });
        if (known) continue;
        for (int k = 0; k < kDiskListSlots; ++k) {
          PortRow& port = ports[static_cast<size_t>(k)];
          // The port is claimed in memory at once, so the next new drive takes another one. Ports
          // reserved for absent drives are passed over, and with no free port the drive gets no
          // slot.
          if (!port.node.empty() || !port.link.empty()) continue;
          port = {entry.name, entry.link};
          writes.Add(k, "SymbolicLink", entry.link);
          writes.Add(k, "PortNode", entry.name);
          break;
        }
      }
      break;
    default: break;
  }
  writes.Apply(file);

  // A port whose location holds a drive now gives its slot that drive; a later
  // entry at the same location wins.
  for (size_t j = 0; j < map.size(); ++j) {
    if (!IsDiskEntry(map[j])) continue;
    for (int k = 0; k < kDiskListSlots; ++k) {
      const PortRow& port = ports[static_cast<size_t>(k)];
      // A link is present only if a drive was found for the port. Port 4 matching map position 6
      // sets slot 5 to index 7.
      if (!port.link.empty() && plat::ini::EqualsNoCase(port.node, map[j].name)) {
        SetSlot(choice, k + 1, static_cast<int>(j) + 1);
      }
    }
  }
  for (int s = 0; s <= kDiskListSlots; ++s) {
    if (choice.slotTable[static_cast<size_t>(s)] != 0) choice.items.push_back(FormatText("%d", s));
  }
  // Sorted as text, so "10" comes before "2".
  std::sort(choice.items.begin(), choice.items.end());
}

void FillDiskList(DiskChoice& choice, const PortMapRefresh& refresh, const std::string& file) {
  choice.items.clear();
  // An index is a position in the map and means nothing once the map is refilled.
  choice.deviceIndex = -1;
  if (refresh) {
    refresh();
  } else {
    ListRootDevice();
  }
  BuildDiskList(mainpage::CopyRootMapEntries(), g_nMappingType.load(), choice, file);
}

int DeviceIndexOfItem(const DiskChoice& choice, const std::string& text) {
  const std::string trimmed = TrimText(text);
  const long slot = std::strtol(trimmed.c_str(), nullptr, 10);
  // Text that is no number parses as 0, whose table entry is 0, and so also ends as -1.
  if (slot < 0 || slot >= static_cast<long>(choice.slotTable.size())) return -1;
  const int index = choice.slotTable[static_cast<size_t>(slot)];
  return index == 0 ? -1 : index;
}

}  // namespace results
