// A simulated line installed as the process transport for one test, on virtual
// time (in U2A mode with g_RootDevice filled the way the enumeration library fills
// it for the line). Command objects of a test are made in the line's mode:
// CDriveCommand cmd(index, line.Mode()).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "device/DriveCommand.h"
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
    if (line_->U2AMode()) RefillMapping();
  }
  ~SimTestLine() {
    plat::SwapTransport(previousTransport_);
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
  TransportMode Mode() const { return line_->U2AMode() ? TransportMode::U2A : TransportMode::Tester; }
  sim::SimSlot& slot(int n) { return line_->Slot(n); }
  plat::VirtualClock& clock() { return clock_.clock(); }

 private:
  testsupport::ScopedVirtualClock clock_;
  std::shared_ptr<sim::SimLine> line_;
  std::shared_ptr<plat::IDeviceTransport> previousTransport_;
};

}  // namespace simtest
