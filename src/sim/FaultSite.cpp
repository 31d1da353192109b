/*
 * Puts one device's rules, random generator and start time behind a single mutex. That mutex isn't
 * recursive, so the public methods take it and Elapsed relies on their lock.
 */
#include "sim/FaultSite.h"

#include <algorithm>

#include "platform/Clock.h"

namespace sim {

void FaultSite::Seed(uint64_t seed) {
  std::lock_guard<std::mutex> lock(rulesMutex_);
  rng_.seed(seed);
}

void FaultSite::StartClock() {
  std::lock_guard<std::mutex> lock(rulesMutex_);
  startMs_ = plat::Clock().DeviceNowMs(Timeline());
}

uint64_t FaultSite::Elapsed() {
  // Device time (what the calling thread's commands spent counted); a start taken
  // on a thread further ahead gives no negative span.
  const uint64_t now = plat::Clock().DeviceNowMs(Timeline());
  // Without StartClock, the first command or open that finds rules present sets the start and gets
  // 0.
  if (!startMs_) startMs_ = now;
  return now - std::min(now, *startMs_);
}

std::optional<FaultRule> FaultSite::OnCommand(const uint8_t* cdb, bool isKey) {
  std::lock_guard<std::mutex> lock(rulesMutex_);
  if (faults_.Empty()) return std::nullopt;
  const FaultRule* rule = faults_.OnCommand(cdb, isKey, Elapsed());
  // The pointer goes into the rule list, so the rule is copied before the lock is released and the
  // list can change.
  return rule ? std::optional<FaultRule>(*rule) : std::nullopt;
}

std::optional<FaultRule> FaultSite::OnOpen() {
  std::lock_guard<std::mutex> lock(rulesMutex_);
  if (faults_.Empty()) return std::nullopt;
  const FaultRule* rule = faults_.OnOpen(Elapsed());
  return rule ? std::optional<FaultRule>(*rule) : std::nullopt;
}

uint64_t FaultSite::NextRandom() {
  std::lock_guard<std::mutex> lock(rulesMutex_);
  return rng_();
}

// A plain site records nothing and has neither bus nor socket.
void FaultSite::Ended(const plat::ScsiRequest&, const FaultRule&, const plat::ScsiResult&) {}
bool FaultSite::Disconnect(uint32_t) { return false; }
bool FaultSite::RemoveDrive() { return false; }

}  // namespace sim
