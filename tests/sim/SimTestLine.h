// A simulated line installed as the process transport for one test, on virtual
// time, with the device layer's transport mode set to match (and, in U2A mode,
// g_RootDevice filled the way the enumeration library fills it for the line).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/Globals.h"
#include "platform/TransportRegistry.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"
#include "support/ScopedVirtualClock.h"

namespace simtest {

class SimTestLine {
 public:
  explicit SimTestLine(const std::string& scenarioText, bool u2aMode = false) {
    sim::Scenario scenario;
    std::string error;
    if (!sim::ParseScenario(scenarioText, scenario, error)) {
      ADD_FAILURE() << "scenario: " << error;
      scenario = sim::DefaultScenario(1, sim::LineMode::Tester);
    }
    line_ = sim::SimLine::Create(std::move(scenario), u2aMode);
    previousTransport_ = plat::SwapTransport(line_->MakeTransport());
    previousMode_ = g_bU2AMode.load();
    g_bU2AMode = line_->U2AMode() ? 1 : 0;
    if (line_->U2AMode()) RefillMapping();
  }
  ~SimTestLine() {
    plat::SwapTransport(previousTransport_);
    g_bU2AMode = previousMode_;
    RefillRootDevice([](ROOT_Device&) { return true; });
  }
  SimTestLine(const SimTestLine&) = delete;
  SimTestLine& operator=(const SimTestLine&) = delete;

  void RefillMapping() {
    RefillRootDevice([this](ROOT_Device& record) {
      line_->FillRootDevice(record);
      return true;
    });
  }

  sim::SimLine& line() { return *line_; }
  sim::SimSlot& slot(int n) { return line_->Slot(n); }
  plat::VirtualClock& clock() { return clock_.clock(); }

 private:
  testsupport::ScopedVirtualClock clock_;
  std::shared_ptr<sim::SimLine> line_;
  std::shared_ptr<plat::IDeviceTransport> previousTransport_;
  uint8_t previousMode_ = 1;
};

}  // namespace simtest
