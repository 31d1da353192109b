// The slot's command log as golden files of engine steps on a simulated line hold
// it (compared with ExpectGolden of GoldenFile.h, beside its ReportLines).
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/GoldenFile.h"
#include "sim/CommandLog.h"
#include "sim/SimLine.h"

namespace enginetest {

// The slot's command log as text: time since the first command, the block, the
// direction and length, and how the command ended when it did not end well.
inline std::string LogText(sim::SimSlot& slot) {
  std::ostringstream out;
  const std::vector<sim::LoggedCommand> entries = slot.Log().Entries();
  const uint64_t t0 = entries.empty() ? 0 : entries.front().timeMs;
  for (const sim::LoggedCommand& c : entries) {
    out << "+" << (c.timeMs - t0) << " " << sim::HexBytes(c.cdb.data(), c.cdb.size());
    if (c.direction == plat::DataDirection::In) out << " in " << c.length;
    if (c.direction == plat::DataDirection::Out) out << " out " << c.length;
    if (!c.Ok()) out << " oserror=" << c.osError << " status=" << int(c.scsiStatus);
    out << "\n";
  }
  return out.str();
}

}  // namespace enginetest
