// Choosing the transport from the platform settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/MockTransport.h"
#include "platform/PlatformConfig.h"
#include "platform/SgIoTransport.h"
#include "platform/TransportRegistry.h"

namespace {

// Sets an environment variable for the length of a scope and then restores the state before it,
// including the state of not being set at all.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid after the variable changes.
    if (const char* old = std::getenv(name)) previous_ = old;
    ::setenv(name, value, 1);
  }
  ~ScopedEnv() {
    // An empty optional means the variable did not exist, which differs from an empty value, so it
    // is removed again.
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  std::optional<std::string> previous_;
};

// Takes the installed transport out before each test and puts it back afterwards. Tests therefore
// start with none installed, which the ones about first use and swapping rely on.
class TransportRegistryTest : public ::testing::Test {
 protected:
  TransportRegistryTest() : previous_(plat::SwapTransport(nullptr)) {}
  ~TransportRegistryTest() override { plat::SwapTransport(previous_); }

 private:
  std::shared_ptr<plat::IDeviceTransport> previous_;
};

// Refuses every open with error 21 and counts the attempts, which shows whether a call reached
// this very object.
class CountingTransport : public plat::IDeviceTransport {
 public:
  std::unique_ptr<plat::IDeviceHandle> Open(const std::string&, uint32_t& osError) override {
    ++opens;
    osError = 21;
    return nullptr;
  }
  int opens = 0;
};

TEST_F(TransportRegistryTest, TheConfiguredNameChoosesTheTransportCaseInsensitively) {
  auto counting = std::make_shared<CountingTransport>();
  // The factory hands out the one shared object, so the test can compare pointers and read its
  // counter.
  plat::RegisterTransportFactory("Counting", [counting] { return counting; });
  ScopedEnv env("FERRO_TRANSPORT", "COUNTING");
  // The configured name comes back as written; case is ignored only when the factory is looked up.
  EXPECT_EQ(plat::ConfiguredTransportName(), "COUNTING");
  EXPECT_TRUE(plat::InstallConfiguredTransport());
  EXPECT_EQ(plat::CurrentTransport(), counting);
  uint32_t error = 0;
  EXPECT_EQ(plat::Transport().Open("\\\\.\\PhysicalDrive1", error), nullptr);
  EXPECT_EQ(counting->opens, 1);
}

TEST_F(TransportRegistryTest, BuiltInsAreThereAndTheFirstUseInstallsTheConfiguredOne) {
  const auto names = plat::RegisteredTransportNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "sg"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "mock"), names.end());
  {
    ScopedEnv env("FERRO_TRANSPORT", "mock");
    // Nothing is installed yet, so this call itself installs the transport that the variable
    // names.
    EXPECT_NE(dynamic_cast<plat::MockTransport*>(plat::CurrentTransport().get()), nullptr);
  }
  // Without emptying the slot the mock would stay installed, and the changed variable would have
  // no effect.
  plat::SwapTransport(nullptr);
  ScopedEnv env("FERRO_TRANSPORT", "sg");
  EXPECT_NE(dynamic_cast<plat::SgIoTransport*>(plat::CurrentTransport().get()), nullptr);
}

TEST_F(TransportRegistryTest, AnUnknownNameInstallsATransportThatOpensNothing) {
  ScopedEnv env("FERRO_TRANSPORT", "no-such-transport");
  // The result is false, yet a transport is in place afterwards, so callers get a failed open and
  // an error number.
  EXPECT_FALSE(plat::InstallConfiguredTransport());
  uint32_t error = 0;
  EXPECT_EQ(plat::Transport().Open("\\\\.\\PhysicalDrive1", error), nullptr);
  EXPECT_EQ(error, plat::kErrorDeviceNotConnected);
}

TEST_F(TransportRegistryTest, SwapReturnsThePreviousTransport) {
  auto first = std::make_shared<CountingTransport>();
  auto second = std::make_shared<CountingTransport>();
  // The fixture left nothing installed, so the first swap returns null.
  EXPECT_EQ(plat::SwapTransport(first), nullptr);
  EXPECT_EQ(plat::SwapTransport(second), first);
  plat::SetTransport(first);
  EXPECT_EQ(plat::CurrentTransport(), first);
}

// A process that builds a line for each pass and installs it (a benchmark's shift
// of passes) kept every transport, and so every line, it ever installed: once it
// lets them go between passes, only the installed one is kept and every other is
// destroyed.
TEST_F(TransportRegistryTest, TransportsSwappedOutAreLetGoBetweenPasses) {
  // Weak pointers watch the transports without keeping them alive.
  std::vector<std::weak_ptr<plat::IDeviceTransport>> made;
  for (int pass = 0; pass < 100; ++pass) {
    auto transport = std::make_shared<CountingTransport>();
    made.push_back(transport);
    // Moved, so that the loop holds no reference of its own that would delay the destruction.
    plat::SwapTransport(std::move(transport));
    uint32_t error = 0;
    EXPECT_EQ(plat::Transport().Open("\\\\.\\PhysicalDrive1", error), nullptr);
    plat::ReleaseSwappedOutTransports();
    EXPECT_EQ(plat::KeptTransportCount(), 1u) << "pass " << pass;
  }
  // Stops before the last entry, so passes 0 to 98 must be gone while that of pass 99 is still
  // installed.
  for (size_t i = 0; i + 1 < made.size(); ++i) EXPECT_TRUE(made[i].expired()) << "transport " << i;
  ASSERT_FALSE(made.back().expired());
  EXPECT_EQ(plat::CurrentTransport(), made.back().lock());
  EXPECT_EQ(static_cast<CountingTransport&>(plat::Transport()).opens, 1);
}

}  // namespace
