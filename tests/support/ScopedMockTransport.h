// Installs a fresh scripted mock transport for the scope of a test; every problem
// it meets (unexpected command, leftover expectation, handle never closed) fails
// the test. The transport installed before comes back afterwards.
//
//   testsupport::ScopedMockTransport mock;
//   mock->Expect("08 F2 71 01 EC 00 01 00 00 00 A0 01").In(512).Reply(identify);
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/MockTransport.h"
#include "platform/TransportRegistry.h"

namespace testsupport {

class ScopedMockTransport {
 public:
  ScopedMockTransport() : mock_(std::make_shared<plat::MockTransport>()) {
    mock_->SetProblemHandler([](const std::string& problem) { ADD_FAILURE() << "mock transport: " << problem; });
    previous_ = plat::SwapTransport(mock_);
  }
  ~ScopedMockTransport() {
    mock_->Verify();
    plat::SwapTransport(previous_);
  }
  ScopedMockTransport(const ScopedMockTransport&) = delete;
  ScopedMockTransport& operator=(const ScopedMockTransport&) = delete;

  plat::MockTransport* operator->() const { return mock_.get(); }
  plat::MockTransport& operator*() const { return *mock_; }
  const std::shared_ptr<plat::MockTransport>& shared() const { return mock_; }

 private:
  std::shared_ptr<plat::MockTransport> mock_;
  std::shared_ptr<plat::IDeviceTransport> previous_;
};

}  // namespace testsupport
