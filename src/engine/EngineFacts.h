// Write access to an engine's facts for the engine's own helpers that are not
// members of CMPEngine (the free functions and small classes a step's source file
// splits it into). Only src/engine includes this header; other layers read the
// facts through CMPEngine's const views and change them through its named
// operations.
#pragma once

#include "engine/EngineValues.h"
#include "engine/MPEngine.h"

class EngineFacts {
 public:
  static StepResult& Result(CMPEngine& e) { return e.m_Result; }
  static SlotIdentity& Slot(CMPEngine& e) { return e.m_Slot; }
  static DriveFacts& Drive(CMPEngine& e) { return e.m_Drive; }
  static const StepResult& Result(const CMPEngine& e) { return e.m_Result; }
  static const SlotIdentity& Slot(const CMPEngine& e) { return e.m_Slot; }
  static const DriveFacts& Drive(const CMPEngine& e) { return e.m_Drive; }
};
