// Engine steps on a simulated line: the engine fixture plus a line of simulated
// slots installed as the transport, and the engine of one slot with its report
// started.
#pragma once

#include <memory>
#include <string>

#include "engine/EngineFixture.h"
#include "sim/SimLine.h"
#include "sim/SimTestLine.h"

namespace enginetest {

// Scenario text of a line of `slots` slots in `mode` ("tester" or "u2a").
inline std::string SimLineText(int slots, const std::string& mode, const std::string& extra = "") {
  return "[line]\nslots = " + std::to_string(slots) + "\nmode = " + mode +
         "\n[defaults]\nserial = SIMSN-{slot}\nboot_ms = 1500\n" + extra;
}
// The same in the mode of a line kind (SimTestLine(text, kind) makes the bridges strict).
inline std::string SimLineText(int slots, simtest::LineKind kind, const std::string& extra = "") {
  return SimLineText(slots, simtest::IsBridge(kind) ? "u2a" : "tester", extra);
}

class SimStepFixture : public EngineFixture {
 protected:
  // Engine of slot s: the drive index is the PhysicalDrive number in tester mode
  // and the 1-based mapping entry in U2A mode.
  std::unique_ptr<CMPEngine> SlotEngine(simtest::SimTestLine& line, int s) {
    int port = line.line().U2AMode() ? s : line.slot(s).DriveNumber();
    auto e = CMPEngine::CreateRunForm(port, 1, s, kRoot, nullptr);
    UseTransport(*e, line.Mode());
    e->WriteReport("START", true);
    return e;
  }
  static sim::DriveState& Drive(simtest::SimTestLine& line, int s) { return line.slot(s).Drive().State(); }
  // True when the slot's report holds the line "   <text> \r\n".
  bool ReportHas(const std::string& text, int slot = 3) const {
    return Report(slot).find("   " + text + " \r\n") != std::string::npos;
  }
};

}  // namespace enginetest
