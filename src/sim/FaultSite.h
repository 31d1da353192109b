// One device's fault rules as the fault transport (FaultTransport.h) applies them:
// the rules with their lock, the time they count `after=` from, the generator of
// corrupted bytes, and what the device behind can do itself. Over a plain
// transport (the scripted mock, SG_IO on a bench) a site is only the rules; a slot
// of the simulated line is a site that also logs what the rules ended, takes its
// device off the bus and pulls its drive.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <random>

#include "platform/Transport.h"
#include "sim/FaultRules.h"

namespace sim {

class FaultSite {
 public:
  FaultSite() = default;
  virtual ~FaultSite() = default;
  FaultSite(const FaultSite&) = delete;
  FaultSite& operator=(const FaultSite&) = delete;

  // The rules. Take RulesMutex() to change them while commands may run.
  FaultRules& Faults() { return faults_; }
  std::mutex& RulesMutex() { return rulesMutex_; }
  // The generator of corrupted bytes (deterministic per seed).
  void Seed(uint64_t seed);
  // `after=` counts from now on the site's timeline (else from its first command).
  void StartClock();

  // The rule acting on this command or open, counted under the lock and copied.
  std::optional<FaultRule> OnCommand(const uint8_t* cdb, bool isKey);
  std::optional<FaultRule> OnOpen();
  uint64_t NextRandom();

  // The timeline the device's time runs on.
  virtual int Timeline() const { return 0; }
  // A command that the rules ended before it reached the device (oserror, status,
  // timeout, disconnect): the site may record it.
  virtual void Ended(const plat::ScsiRequest& request, const FaultRule& rule, const plat::ScsiResult& result);
  // The device leaves the bus, back after `backAfterMs` (0: not on its own).
  // False when the site has no bus to leave.
  virtual bool Disconnect(uint32_t backAfterMs);
  // The drive is pulled out of its socket. False when there is no socket.
  virtual bool RemoveDrive();

 private:
  uint64_t Elapsed();  // lock held

  std::mutex rulesMutex_;
  FaultRules faults_;
  std::mt19937_64 rng_{1};
  std::optional<uint64_t> startMs_;
};

}  // namespace sim
