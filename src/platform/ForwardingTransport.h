// A transport and a device handle that pass every call on to an inner one, the
// base of every decorator over a transport (fault injection, recording, a test's
// spoiled replies): a decorator overrides only the calls it changes, and a call
// added to the transport later reaches the inner one through every decorator.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Transport.h"

namespace plat {

class ForwardingHandle : public IDeviceHandle {
 public:
  explicit ForwardingHandle(std::unique_ptr<IDeviceHandle> inner) : inner_(std::move(inner)) {}

  ScsiResult Send(const ScsiRequest& request) override { return inner_->Send(request); }
  void Dismount() override { inner_->Dismount(); }
  bool Identity(DiskIdentity& identity) const override { return inner_->Identity(identity); }

  IDeviceHandle& Inner() const { return *inner_; }

 private:
  std::unique_ptr<IDeviceHandle> inner_;
};

class ForwardingTransport : public IDeviceTransport {
 public:
  explicit ForwardingTransport(std::shared_ptr<IDeviceTransport> inner) : inner_(std::move(inner)) {}

  std::unique_ptr<IDeviceHandle> Open(const std::string& path, uint32_t& osError) override {
    return inner_->Open(path, osError);
  }
  bool QueryDeviceNumber(const std::string& path, uint32_t& number, uint32_t& osError) override {
    return inner_->QueryDeviceNumber(path, number, osError);
  }
  bool QueryIdentity(const std::string& path, DiskIdentity& identity, uint32_t& osError) override {
    return inner_->QueryIdentity(path, identity, osError);
  }
  std::string PathOfIdentity(const DiskIdentity& identity) override { return inner_->PathOfIdentity(identity); }
  bool QueryGeometry(const std::string& path, DiskGeometry& geometry, uint32_t& osError) override {
    return inner_->QueryGeometry(path, geometry, osError);
  }
  bool Simulated() const override { return inner_->Simulated(); }
  std::string PassEnded() override { return inner_->PassEnded(); }

  IDeviceTransport& Inner() const { return *inner_; }

 private:
  std::shared_ptr<IDeviceTransport> inner_;
};

}  // namespace plat
