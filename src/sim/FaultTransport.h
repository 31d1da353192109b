// Fault injection as a decorator over any device transport: the scripted mock,
// the simulated line or, on a bench, SG_IO. Each device path has a fault site
// (FaultSite.h) with its rules; every open and command to the path passes them.
//
// The generic effects are acted out here: OS error, status, time-out, delay,
// short, corrupt and filled replies, corrupted data sent. A time-out or delay
// waits on the caller's timeline before the command reaches the device, so no
// lock of the device is held while it waits. The effects that belong to the
// device itself go to it: the site takes the device off the bus (disconnect) or
// pulls its drive (remove), and a handle that carries rules (FaultAwareHandle, the
// simulated line's) gets the rule with the command, logs it and acts out the
// drive's own outcome and unreadable sectors. Over a transport without these the
// disconnect fails the request with 1167, remove does nothing, a drive outcome
// ends the request with CHECK CONDITION (ABORTED COMMAND) and an unreadable sector
// with CHECK CONDITION (MEDIUM ERROR).
//
// Storage device-number, geometry and identity queries pass unchanged: they use up
// no rule.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "device/AccessKey.h"
#include "platform/ForwardingTransport.h"
#include "platform/Transport.h"
#include "sim/FaultSite.h"

namespace sim {

// A device handle that takes the rule acting on a command together with it.
class FaultAwareHandle : public plat::IDeviceHandle {
 public:
  // `rule` is nullptr when none acts.
  virtual plat::ScsiResult SendWithRule(const plat::ScsiRequest& request, const FaultRule* rule) = 0;
  plat::ScsiResult Send(const plat::ScsiRequest& request) override { return SendWithRule(request, nullptr); }
};

// Everything but the open passes to the inner transport unchanged.
class FaultTransport : public plat::ForwardingTransport {
 public:
  // The site of a path (nullptr: no faults there).
  using SiteFinder = std::function<std::shared_ptr<FaultSite>(const std::string& path)>;

  // `key`: the access key the `key` match looks for (default: the one in force now).
  FaultTransport(std::shared_ptr<plat::IDeviceTransport> inner, SiteFinder sites,
                 std::optional<AccessKeyPattern> key = std::nullopt);
  // One site for every path.
  FaultTransport(std::shared_ptr<plat::IDeviceTransport> inner, std::shared_ptr<FaultSite> site);

  std::unique_ptr<plat::IDeviceHandle> Open(const std::string& path, uint32_t& osError) override;

 private:
  SiteFinder sites_;
  AccessKeyPattern key_;
};

}  // namespace sim
