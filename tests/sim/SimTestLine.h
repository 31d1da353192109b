// A simulated line installed as the process transport for one test, on virtual
// time (in U2A mode with g_RootDevice filled the way the enumeration library fills
// it for the line). Command objects of a test are made in the line's mode:
// CDriveCommand cmd(index, line.Mode()).
#pragma once

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "device/DriveCommand.h"
#include "device/Globals.h"
#include "platform/TransportRegistry.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"
#include "support/ScopedVirtualClock.h"

namespace simtest {

// The kinds of line a test of bridge-mode behaviour runs on: tester boards, or
// bridges that read ATA PASS-THROUGH leniently or strictly by the standard
// (sim/UsbAtaBridge.h).
enum class LineKind { Tester, Bridge, StrictBridge };
inline constexpr LineKind kEveryLineKind[] = {LineKind::Tester, LineKind::Bridge, LineKind::StrictBridge};
inline constexpr LineKind kBridgeKinds[] = {LineKind::Bridge, LineKind::StrictBridge};

inline bool IsBridge(LineKind kind) { return kind != LineKind::Tester; }
inline const char* KindName(LineKind kind) {
  switch (kind) {
    case LineKind::Tester: return "tester";
    case LineKind::Bridge: return "bridge";
    case LineKind::StrictBridge: return "strict bridge";
  }
  return "?";
}
// Tester boards, or both kinds of bridge.
inline std::vector<LineKind> KindsFor(bool u2a) {
  if (!u2a) return {LineKind::Tester};
  return {std::begin(kBridgeKinds), std::end(kBridgeKinds)};
}

// Each case of a table whose cases say `u2a`, on the kinds of line that names:
//   for (const auto& [c, kind] : simtest::OnTheirLines(cases)) { SimTestLine line(text, kind); ... }
template <typename Case>
struct CaseOnLine {
  const Case& c;
  LineKind kind;
};
template <typename Cases>
auto OnTheirLines(const Cases& cases) {
  using Case = std::remove_cv_t<std::remove_reference_t<decltype(*std::begin(cases))>>;
  std::vector<CaseOnLine<Case>> out;
  for (const Case& c : cases) {
    for (LineKind kind : KindsFor(c.u2a)) out.push_back({c, kind});
  }
  return out;
}

// Each case of a table on every kind of line.
template <typename Cases>
auto OnEveryLine(const Cases& cases) {
  using Case = std::remove_cv_t<std::remove_reference_t<decltype(*std::begin(cases))>>;
  std::vector<CaseOnLine<Case>> out;
  for (LineKind kind : kEveryLineKind) {
    for (const Case& c : cases) out.push_back({c, kind});
  }
  return out;
}

class SimTestLine {
 public:
  explicit SimTestLine(const std::string& scenarioText, bool u2aMode = false) { Build(Parse(scenarioText), u2aMode); }
  // A line of `kind`: a scenario in mode auto follows it, and on a strict bridge
  // line every bridge reads strictly.
  SimTestLine(const std::string& scenarioText, LineKind kind) : SimTestLine(Parse(scenarioText), kind) {}
  SimTestLine(sim::Scenario scenario, LineKind kind) {
    if (kind == LineKind::StrictBridge) {
      for (sim::SlotSpec& slot : scenario.slots) slot.bridge.sat = sim::SatHandling::Strict;
    }
    Build(std::move(scenario), IsBridge(kind));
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
  static sim::Scenario Parse(const std::string& text) {
    sim::Scenario scenario;
    std::string error;
    if (!sim::ParseScenario(text, scenario, error)) {
      ADD_FAILURE() << "scenario: " << error;
      scenario = sim::DefaultScenario(1, sim::LineMode::Tester);
    }
    return scenario;
  }
  void Build(sim::Scenario scenario, bool u2aMode) {
    line_ = sim::SimLine::Create(std::move(scenario), u2aMode);
    previousTransport_ = plat::SwapTransport(line_->MakeTransport());
    if (line_->U2AMode()) RefillMapping();
  }

  testsupport::ScopedVirtualClock clock_;
  std::shared_ptr<sim::SimLine> line_;
  std::shared_ptr<plat::IDeviceTransport> previousTransport_;
};

}  // namespace simtest
