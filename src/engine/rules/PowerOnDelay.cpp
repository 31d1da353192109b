/*
 * Looks up the row of a power step and lets each later source overwrite the value, so the last one
 * that applies wins.
 */
#include "engine/rules/PowerOnDelay.h"

namespace {

struct DelayRow {
  int start;
  int newTester;          // tester kind 4 or more; 0 = no effect
  int supportedFallback;  // when PowerOn_Delay_3111 reads 0
  bool engineDelay;       // m_PowerOnDelay, when set, replaces the value
};

DelayRow RowOf(PowerDelayStep step) {
  switch (step) {
    case PowerDelayStep::PowerResetCard: return {32, 96, 35, false};
    case PowerDelayStep::ResetTesterAndCard: return {101, 0, 35, false};
    case PowerDelayStep::PowerOff: return {48, 96, 60, false};
    case PowerDelayStep::PowerOn: return {53, 0, 60, true};
    case PowerDelayStep::SwitchOff: return {37, 0, 35, false};
    case PowerDelayStep::SwitchOn: return {53, 0, 35, true};
    case PowerDelayStep::PowerCycle: return {48, 96, 35, false};
  }
  // Reached only with a value outside the enumeration; the zero row then leaves the delay to the
  // controller setting, or at 0.
  return {0, 0, 0, false};
}

}  // namespace

uint32_t PowerOnDelayArgument(PowerDelayStep step, const PowerDelayInputs& in) {
  const DelayRow row = RowOf(step);
  int delay = row.start;
  if (row.newTester != 0 && in.testerType >= 4) delay = row.newTester;
  // This replaces even the newer tester's value: PowerOff on tester type 4 goes from 96 to 60 when
  // nothing is configured.
  if (in.supportedController) delay = in.configuredDelay != 0 ? in.configuredDelay : row.supportedFallback;
  if (row.engineDelay && in.enginePowerOnDelay != 0) delay = in.enginePowerOnDelay;
  return static_cast<uint32_t>(delay);
}
