// The platform transport over a simulated line, without its fault rules:
// SimLine::MakeTransport puts the fault transport in front of it.
#pragma once

#include <memory>
#include <string>

#include "platform/Transport.h"

namespace sim {

class SimLine;

class SimTransport : public plat::IDeviceTransport {
 public:
  explicit SimTransport(std::shared_ptr<SimLine> line) : line_(std::move(line)) {}

  std::unique_ptr<plat::IDeviceHandle> Open(const std::string& path, uint32_t& osError) override;
  bool QueryDeviceNumber(const std::string& path, uint32_t& number, uint32_t& osError) override;
  bool QueryGeometry(const std::string& path, plat::DiskGeometry& geometry, uint32_t& osError) override;
  bool QueryIdentity(const std::string& path, plat::DiskIdentity& identity, uint32_t& osError) override;
  std::string PathOfIdentity(const plat::DiskIdentity& identity) override;
  bool Simulated() const override { return true; }
  std::string PassEnded() override;

  SimLine& Line() { return *line_; }

 private:
  std::shared_ptr<SimLine> line_;
};

}  // namespace sim
