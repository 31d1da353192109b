// The hub layout's slots (tests/kernel/layouts/hubs.sh): the host's redirect
// server puts a scenario's boards or bridges on QEMU's USB, behind its hubs, when
// a guest test asks it through the control folder the host shares
// (FERRO_KERNEL_RIG/redir); they leave the bus again when the object ends.
#pragma once

#include <chrono>
#include <string>

namespace hubrig {

// The rig was booted with the hub layout (its slots served from the host).
bool HubLayout();
// The control folder the host's server reads (it reads scenario files there too).
std::string ControlFolder();

class HostLine {
 public:
  // Asks for `slots` slots of `scenario` (a scenario name) in `mode`.
  HostLine(const std::string& scenario, const std::string& mode, int slots);
  ~HostLine();
  HostLine(const HostLine&) = delete;
  HostLine& operator=(const HostLine&) = delete;

  // Waits for the server's answer and then for every slot's disk; false with
  // the server's answer in Answer().
  bool WaitForDisks(std::chrono::seconds limit = std::chrono::seconds(300));
  // Takes the slots off the bus and waits (bounded) until their disks are gone.
  void Stop();
  const std::string& Answer() const { return answer_; }

 private:
  bool Ask(const std::string& what, const std::string& expected, std::chrono::seconds limit);
  int slots_;
  bool stopped_ = false;
  std::string answer_;
  std::string request_;
};

}  // namespace hubrig
