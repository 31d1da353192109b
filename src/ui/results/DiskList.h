// The result pages' drive choice: a drop-down of the slot numbers that hold a
// drive, built from the device-enumeration library's port map and the port-to-slot
// file "C:\MP_SSD_NODE\AutoMapping.ini" (brought up to date by the main page's
// mapping type on every build), and the drive index of the chosen slot.
//
// The port map is refilled through the device layer's build-and-swap
// (ListRootDevice): the new record is made on its own and replaces the shared one
// as a whole under its lock, so engines that run on other slots never read a half
// refilled table. Qt-free; each page keeps its own DiskChoice.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ui/mainpage/PortMapping.h"

namespace results {

inline constexpr int kDiskListSlots = 24;

struct DiskChoice {
  std::array<int, 49> slotTable{};  // slot number -> drive index (1-based map entry); 0 = none
  int deviceIndex = -1;             // drive index of the chosen slot; -1 = none chosen
  std::vector<std::string> items;   // the list's texts, in the list's (text) order
};

// Steps after the refill: the file brought up to date by `mappingType` (0 by order,
// 1 rewrite, 2 keep and add, others leave it), the slot table and the sorted items.
// A file that does not exist leaves the list empty and writes nothing.
void BuildDiskList(const mainpage::MapEntries& map, int mappingType, DiskChoice& choice,
                   const std::string& file = mainpage::kAutoMappingPath);

// The whole drop-down: the index forgotten, the shared port map refilled by
// `refresh` (default: the device-enumeration library, which leaves the map as it
// was when the library or its entry point is missing), then BuildDiskList on a copy
// of the map taken under its lock, with g_nMappingType.
using PortMapRefresh = std::function<void()>;
void FillDiskList(DiskChoice& choice, const PortMapRefresh& refresh = {},
                  const std::string& file = mainpage::kAutoMappingPath);

// The drive index of the item text `text` (trimmed, a decimal slot number): the
// slot table's entry, or -1 when it is 0 or the number lies outside the table.
int DeviceIndexOfItem(const DiskChoice& choice, const std::string& text);

}  // namespace results
