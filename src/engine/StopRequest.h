// A per-run stop request. The run owner makes one, hands copies to every engine
// of the run and raises it when the run must end (the tool closes, the operator
// stops). Engine waits check it and end early, so nothing hangs on a drive that
// stopped answering. Copies share one event; a default-made request is never raised.
// A pause waits on the event itself (plat::IClock::SleepMsUnless), so on the real
// clock it wakes once at its end, or when the stop comes.
#pragma once

#include <memory>

#include "platform/Clock.h"

// The code and message of a test the operator's stop cut short: not a pass and no
// fault of the drive. A step whose wait the stop ended fails with these, never
// with the device's code (the run keeps them as the slot's outcome).
inline constexpr const char* kStoppedCode = "H_S01";
inline constexpr const char* kStoppedMessage = "Stopped by the operator";

class CStopRequest {
 public:
  CStopRequest() : event_(std::make_shared<plat::WakeEvent>()) {}
  void Request() { event_->Raise(); }
  bool IsRequested() const { return event_->Raised(); }
  plat::WakeEvent& Event() const { return *event_; }

 private:
  std::shared_ptr<plat::WakeEvent> event_;
};
