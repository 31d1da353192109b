// Test-only write access to an engine's facts: a test gives an engine the facts a
// step would have found (a running code, a CE map, a serial number, a tester
// board) without running the steps that find them. Production code changes them
// only through CMPEngine's named operations.
#pragma once

#include "engine/EngineValues.h"
#include "engine/MPEngine.h"

class TestFacts {
 public:
  static StepResult& Result(CMPEngine& e) { return e.m_Result; }
  static SlotIdentity& Slot(CMPEngine& e) { return e.m_Slot; }
  static DriveFacts& Drive(CMPEngine& e) { return e.m_Drive; }
  static const StepResult& Result(const CMPEngine& e) { return e.m_Result; }
  static const SlotIdentity& Slot(const CMPEngine& e) { return e.m_Slot; }
  static const DriveFacts& Drive(const CMPEngine& e) { return e.m_Drive; }
};
