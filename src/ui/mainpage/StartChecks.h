// What Start checks and reads before a run begins. The checks live below the
// window (run/RunPreparation.h), where the line runner makes the same ones; the
// page uses them under its own names. The refusals come back as the message the
// page shows in its message box.
#pragma once

#include <algorithm>
#include <array>
#include <vector>

#include "run/RunPreparation.h"
#include "ui/mainpage/MainPageSlots.h"
#include "ui/mainpage/SlotTables.h"

namespace mainpage {

using runstart::ControllerTypeAccepted;
using runstart::ControllerTypeMessage;
using runstart::CopyStartSerialToLastSN;
using runstart::kBarCodeBoxText;
using runstart::kControllerModel;
using runstart::kParamMissingMessage;
using runstart::MissingSerialMessage;
using runstart::ReadTestInFinity;
using runstart::ReadTestLoop;
using runstart::ReadUseBarCode;
using runstart::SerialBoxTextAfterRun;
using runstart::SerialSettingsFile;
using runstart::StationTakesBarCode;

// The ports 1..24 that the slot-to-port table maps a drive to, in port order.
inline std::vector<int> MappedPorts(const SlotPortTable::Values& slotPort) {
  std::vector<int> ports;
  for (int port = 1; port <= runstart::kBarCodePorts && port < static_cast<int>(slotPort.size()); ++port)
    if (slotPort[static_cast<size_t>(port)] != 0) ports.push_back(port);
  return ports;
}

// The ports a bar-code run needs a serial for: the mapped ports and, on tester
// boards (where the port table stays empty), the enabled slots that hold a drive;
// a drive reads the serial of its slot number. In port order, without repeats.
inline std::vector<int> PortsToRun(const SlotPortTable::Values& slotPort, const SlotTable::Values& drives,
                                   const std::array<bool, kPageSlots>& enabled) {
  std::vector<int> ports = MappedPorts(slotPort);
  for (int slot = 1; slot <= runstart::kBarCodePorts && slot < static_cast<int>(drives.size()) &&
                     slot <= static_cast<int>(enabled.size());
       ++slot) {
    if (drives[static_cast<size_t>(slot)] != 0 && enabled[static_cast<size_t>(slot - 1)]) ports.push_back(slot);
  }
  std::sort(ports.begin(), ports.end());
  ports.erase(std::unique(ports.begin(), ports.end()), ports.end());
  return ports;
}

}  // namespace mainpage
