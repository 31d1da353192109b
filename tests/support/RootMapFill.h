// Refills g_RootDevice with a mapping table of the given entries (port code and
// link each; "NULL" for a port without a disk), as an enumeration would.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "device/Globals.h"

namespace testsupport {

using MapEntryList = std::vector<std::pair<std::string, std::string>>;  // port code, link

inline void RefillRootMap(const MapEntryList& entries) {
  RefillRootDevice([&entries](ROOT_Device& record) {
    record.mapCount = static_cast<uint32_t>(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      SetRootText(record.map[i].name, entries[i].first);
      SetRootText(record.map[i].link, entries[i].second);
      if (entries[i].second != "NULL") ++record.diskCount;
    }
    record.portCount = record.mapCount;
    return true;
  });
}

}  // namespace testsupport
