// Engine tests of one slot: the engine fixture and the run-form engine of slot 1
// with its report started.
#pragma once

#include <memory>
#include <string>

#include "engine/EngineFixture.h"
#include "platform/Profile.h"

namespace enginetest {

class SlotEngineFixture : public EngineFixture {
 protected:
  // The engine of drive index `port` in slot 1 talking in `mode`, with its device
  // report started.
  std::unique_ptr<CMPEngine> SlotEngine(int port = 1, TransportMode mode = TransportMode::Tester) {
    auto engine = RunEngine(port, 1, 1, mode);
    engine->WriteReport("START", true);
    return engine;
  }
};

}  // namespace enginetest
