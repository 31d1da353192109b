/*
 * Adapts the line to the platform's transport interface. An open resolves its path once and keeps
 * the target in a handle that sends its commands to the line, while each query resolves its path
 * anew. Queries pass false for `open`, which leaves the slot's open count alone.
 */
#include "sim/SimTransport.h"

#include "sim/FaultTransport.h"
#include "sim/SimLine.h"

namespace sim {
namespace {

// Takes the acting fault rule with each command (the line logs it and acts out
// the drive's part).
class SimHandle : public FaultAwareHandle {
 public:
  SimHandle(std::shared_ptr<SimLine> line, SimLine::Target target) : line_(std::move(line)), target_(target) {}
  plat::ScsiResult SendWithRule(const plat::ScsiRequest& request, const FaultRule* rule) override {
    // Refused before the line sees it, so such a request costs no command time and leaves no log
    // entry.
    if (request.cdbLength > 16 || (request.length != 0 && request.data == nullptr)) {
      plat::ScsiResult bad;
      bad.osError = plat::kErrorInvalidParameter;
      bad.succeeded = false;
      return bad;
    }
    return line_->Send(target_, request, rule);
  }
  bool Identity(plat::DiskIdentity& identity) const override {
    identity = line_->IdentityOf(target_);
    return !identity.empty();
  }

 private:
  // Shared ownership keeps the line, and with it the slot that target_ points to, alive as long as
  // the handle.
  std::shared_ptr<SimLine> line_;
  SimLine::Target target_;
};

}  // namespace

std::unique_ptr<plat::IDeviceHandle> SimTransport::Open(const std::string& path, uint32_t& osError) {
  SimLine::Target target;
  if (!line_->Resolve(path, target, osError)) return nullptr;
  return std::make_unique<SimHandle>(line_, target);
}

bool SimTransport::QueryDeviceNumber(const std::string& path, uint32_t& number, uint32_t& osError) {
  SimLine::Target target;
  if (!line_->Resolve(path, target, osError, false)) return false;
  // A null slot stands for the system disk, which is drive number 0.
  number = target.slot == nullptr ? 0u : static_cast<uint32_t>(target.slot->DriveNumber());
  return true;
}

bool SimTransport::QueryGeometry(const std::string& path, plat::DiskGeometry& geometry, uint32_t& osError) {
  SimLine::Target target;
  // Cleared first, so a failed query leaves no old values behind.
  geometry = {};
  if (!line_->Resolve(path, target, osError, false)) return false;
  uint64_t size = line_->CapacityBytes(target);
  geometry.mediaType = 12;
  geometry.tracksPerCylinder = 255;
  geometry.sectorsPerTrack = 63;
  geometry.bytesPerSector = 512;
  geometry.diskSize = static_cast<int64_t>(size);
  // Whole cylinders of 8225280 bytes, the rest dropped: 1000000000 bytes give 121, while diskSize
  // keeps the exact size.
  geometry.cylinders = static_cast<int64_t>(size / (255ull * 63ull * 512ull));
  return true;
}

bool SimTransport::QueryIdentity(const std::string& path, plat::DiskIdentity& identity, uint32_t& osError) {
  SimLine::Target target;
  identity = {};
  if (!line_->Resolve(path, target, osError, false)) return false;
  identity = line_->IdentityOf(target);
  return true;
}

std::string SimTransport::PathOfIdentity(const plat::DiskIdentity& identity) { return line_->PathOfIdentity(identity); }

std::string SimTransport::PassEnded() { return line_->PassEnded(); }

}  // namespace sim
