// The power-on delay argument of the card power commands. Each power step starts
// from its own value; a tester of kind 4 or more, a supported controller (the
// recipe's PowerOn_Delay_3111, or the step's fallback when that reads 0) and the
// engine's own power-on delay (PowerOnDelayTime / 10) then replace it, in that
// order, where the step's row says so. The board firmware gives the value its
// meaning; the engine only passes it.
#pragma once

#include <cstdint>

enum class PowerDelayStep {
  PowerResetCard,      // card power reset of PowerResetCard
  ResetTesterAndCard,  // card power reset of ResetTesterAndCard
  PowerOff,            // PowerOffOn type 0
  PowerOn,             // PowerOffOn types 1-3
  SwitchOff,           // PowerSwitchOffOn type 0
  SwitchOn,            // PowerSwitchOffOn type 1
  PowerCycle,          // card power reset of PowerCycleTesterAndCard
};

struct PowerDelayInputs {
  int testerType = 0;  // the tester board's type
  bool supportedController = false;
  int configuredDelay = 0;     // param.ini [Options] PowerOn_Delay_3111 (0: the step's fallback)
  int enginePowerOnDelay = 0;  // m_PowerOnDelay (0: not set)
};

// The value may be above 255 when the recipe says so; the command refuses it then.
uint32_t PowerOnDelayArgument(PowerDelayStep step, const PowerDelayInputs& in);
