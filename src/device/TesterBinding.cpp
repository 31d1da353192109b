/*
 * Keeps one process-wide map from drive number to disk identity, with a single mutex held around
 * each clear, bind and lookup.
 */
#include "device/TesterBinding.h"

#include <map>
#include <mutex>

namespace {

std::mutex& BindingMutex() {
  static std::mutex m;
  return m;
}

std::map<int, plat::DiskIdentity>& Bindings() {
  static std::map<int, plat::DiskIdentity> bindings;
  return bindings;
}

}  // namespace

void ClearTesterBindings() {
  std::lock_guard<std::mutex> lock(BindingMutex());
  Bindings().clear();
}

void BindTesterDrive(int driveNumber, const plat::DiskIdentity& identity) {
  std::lock_guard<std::mutex> lock(BindingMutex());
  // Binding a number again overwrites its earlier record.
  Bindings()[driveNumber] = identity;
}

std::optional<plat::DiskIdentity> TesterBindingOf(int driveNumber) {
  std::lock_guard<std::mutex> lock(BindingMutex());
  auto it = Bindings().find(driveNumber);
  if (it == Bindings().end()) return std::nullopt;
  // Copied out under the lock, so a later clear cannot invalidate the caller's result.
  return it->second;
}
