// The forwarding base of transport decorators: every call of the transport and of
// its handles reaches the inner one with the caller's arguments, and the inner
// one's answer (return value and every output) comes back unchanged; a decorator
// that overrides one call still passes all the others.
#include "platform/ForwardingTransport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// An inner handle and transport that log each call and answer with values no
// default implementation gives.
struct CallLog {
  // One entry for each call, in the order made: the call's name, then the arguments the test
  // checks. The transport and the handles it opens write to the same list, so a single comparison
  // covers the order and number of calls across both.
  std::vector<std::string> calls;
};

// Holds the log by reference, so the log must outlive every handle. The test loop sees to that by
// declaring the log before the transports, which makes it the last to be destroyed.
class LoggingHandle : public plat::IDeviceHandle {
 public:
  explicit LoggingHandle(CallLog& log) : log_(log) {}
  plat::ScsiResult Send(const plat::ScsiRequest& request) override {
    // Only the first command byte and the length are logged, both in decimal: a cdb[0] of 0x28
    // with length 4096 is logged as "Send 40 4096".
    log_.calls.push_back("Send " + std::to_string(request.cdb[0]) + " " + std::to_string(request.length));
    plat::ScsiResult result;
    // The numbers 1117, 2 and 7 differ from one another, so a result rebuilt with two fields
    // swapped or one dropped fails the checks in the Send case.
    result.osError = 1117;
    result.scsiStatus = 2;
    result.sense = {0x70, 0, 3};
    result.succeeded = false;
    result.residual = 7;
    result.notStarted = true;
    return result;
  }
  void Dismount() override { log_.calls.push_back("Dismount"); }
  bool Identity(plat::DiskIdentity& identity) const override {
    log_.calls.push_back("Identity");
    identity = {"/sys/devices/usb1/1-4", "QX7310 SSD"};
    return true;
  }

 private:
  // A const method may still append through a reference member, which is what lets Identity log
  // without a mutable field.
  CallLog& log_;
};

class LoggingTransport : public plat::IDeviceTransport {
 public:
  explicit LoggingTransport(CallLog& log) : log_(log) {}
  std::unique_ptr<plat::IDeviceHandle> Open(const std::string& path, uint32_t& osError) override {
    log_.calls.push_back("Open " + path);
    // The path alone picks the outcome: "missing" gives null with error 2, any other path a handle
    // with error 0. The call is logged before this test, so a failed open leaves its entry too.
    if (path == "missing") {
      osError = 2;
      return nullptr;
    }
    osError = 0;
    return std::make_unique<LoggingHandle>(log_);
  }
  bool QueryDeviceNumber(const std::string& path, uint32_t& number, uint32_t& osError) override {
    log_.calls.push_back("QueryDeviceNumber " + path);
    number = 9;
    osError = 0;
    return true;
  }
  bool QueryIdentity(const std::string& path, plat::DiskIdentity& identity, uint32_t& osError) override {
    log_.calls.push_back("QueryIdentity " + path);
    // Differs from the identity a handle gives, so an answer taken from the wrong one of the two
    // would show.
    identity = {"/sys/devices/usb2/2-1", "Bridge"};
    osError = 0;
    return true;
  }
  std::string PathOfIdentity(const plat::DiskIdentity& identity) override {
    log_.calls.push_back("PathOfIdentity " + identity.devicePath);
    return "\\\\.\\PhysicalDrive9";
  }
  bool QueryGeometry(const std::string& path, plat::DiskGeometry& geometry, uint32_t& osError) override {
    log_.calls.push_back("QueryGeometry " + path);
    geometry.bytesPerSector = 512;
    geometry.diskSize = 1'000'000'000;
    osError = 0;
    return true;
  }
  bool Simulated() const override {
    log_.calls.push_back("Simulated");
    return true;
  }
  std::string PassEnded() override {
    // The returned text is empty, so this entry is what tells the test that the call arrived.
    log_.calls.push_back("PassEnded");
    return {};
  }

 private:
  CallLog& log_;
};

// A decorator that changes only what a handle sends (as the fault and recording
// decorators do): everything else must still pass.
class SendOnlyHandle : public plat::ForwardingHandle {
 public:
  using plat::ForwardingHandle::ForwardingHandle;
  plat::ScsiResult Send(const plat::ScsiRequest& request) override {
    // The request comes in const, so the change is made on a copy: the caller's request keeps its
    // first byte, and the length goes on untouched. With 0x28 and 4096 the inner handle logs "Send
    // 236 4096", 236 being 0xEC.
    plat::ScsiRequest changed = request;
    changed.cdb[0] = 0xEC;
    return Inner().Send(changed);
  }
};

class OpenOnlyTransport : public plat::ForwardingTransport {
 public:
  using plat::ForwardingTransport::ForwardingTransport;
  std::unique_ptr<plat::IDeviceHandle> Open(const std::string& path, uint32_t& osError) override {
    auto handle = Inner().Open(path, osError);
    // A failed open has to stay null. Wrapped, it would reach the caller as a valid pointer around
    // nothing, and the "a failed open" case would not get its nullptr. The inner call has already
    // filled osError.
    if (!handle) return nullptr;
    // The wrapper takes over the inner handle, so dropping the wrapper is all the caller has to
    // do.
    return std::make_unique<SendOnlyHandle>(std::move(handle));
  }
};

struct ForwardCase {
  const char* name;
  // Makes the call through `transport` and checks the answer it got.
  std::function<void(plat::IDeviceTransport& transport)> call;
  // Compared with the whole log, so an extra, missing or reordered call fails the case as surely
  // as a wrong argument.
  std::vector<std::string> expectedCalls;
};

// The parameter picks the outer transport: false for the plain forwarding base, true for
// OpenOnlyTransport, whose handles change the command.
class ForwardingTransportTest : public ::testing::TestWithParam<bool> {};

TEST_P(ForwardingTransportTest, EveryCallReachesTheInnerTransportAndItsAnswerComesBack) {
  const bool decorated = GetParam();
  const std::vector<ForwardCase> cases = {
      {"QueryDeviceNumber",
       [](plat::IDeviceTransport& t) {
         // The error starts at 5 because the expected answer is 0: left at 0, it could not show
         // whether the inner transport's output was written back.
         uint32_t number = 0, error = 5;
         EXPECT_TRUE(t.QueryDeviceNumber("\\\\.\\PhysicalDrive9", number, error));
         EXPECT_EQ(number, 9u);
         EXPECT_EQ(error, 0u);
       },
       {"QueryDeviceNumber \\\\.\\PhysicalDrive9"}},
      {"QueryIdentity",
       [](plat::IDeviceTransport& t) {
         plat::DiskIdentity identity;
         uint32_t error = 5;
         EXPECT_TRUE(t.QueryIdentity("link", identity, error));
         EXPECT_EQ(identity, (plat::DiskIdentity{"/sys/devices/usb2/2-1", "Bridge"}));
         EXPECT_EQ(error, 0u);
       },
       {"QueryIdentity link"}},
      {"PathOfIdentity",
       [](plat::IDeviceTransport& t) {
         EXPECT_EQ(t.PathOfIdentity({"/sys/devices/usb2/2-1", "Bridge"}), "\\\\.\\PhysicalDrive9");
       },
       {"PathOfIdentity /sys/devices/usb2/2-1"}},
      {"QueryGeometry",
       [](plat::IDeviceTransport& t) {
         plat::DiskGeometry geometry;
         uint32_t error = 5;
         EXPECT_TRUE(t.QueryGeometry("link", geometry, error));
         EXPECT_EQ(geometry.bytesPerSector, 512u);
         EXPECT_EQ(geometry.diskSize, 1'000'000'000);
         EXPECT_EQ(error, 0u);
       },
       {"QueryGeometry link"}},
      {"Simulated", [](plat::IDeviceTransport& t) { EXPECT_TRUE(t.Simulated()); }, {"Simulated"}},
      {"PassEnded", [](plat::IDeviceTransport& t) { t.PassEnded(); }, {"PassEnded"}},
      {"a failed open",
       [](plat::IDeviceTransport& t) {
         // Starts at 0 here, since the expected error is 2.
         uint32_t error = 0;
         EXPECT_EQ(t.Open("missing", error), nullptr);
         EXPECT_EQ(error, 2u);
       },
       {"Open missing"}},
      {"a handle's Send, Identity and Dismount",
       [](plat::IDeviceTransport& t) {
         uint32_t error = 5;
         auto handle = t.Open("drive", error);
         // A failed ASSERT leaves only this lambda, which keeps the null handle from being used
         // below; the loop still goes on to compare the log.
         ASSERT_NE(handle, nullptr);
         EXPECT_EQ(error, 0u);
         plat::ScsiRequest request;
         request.cdb[0] = 0x28;
         request.length = 4096;
         const plat::ScsiResult result = handle->Send(request);
         EXPECT_EQ(result.osError, 1117u);
         EXPECT_EQ(result.scsiStatus, 2);
         EXPECT_EQ(result.sense, (std::vector<uint8_t>{0x70, 0, 3}));
         EXPECT_FALSE(result.succeeded);
         EXPECT_EQ(result.residual, 7u);
         EXPECT_TRUE(result.notStarted);
         plat::DiskIdentity identity;
         EXPECT_TRUE(handle->Identity(identity));
         EXPECT_EQ(identity, (plat::DiskIdentity{"/sys/devices/usb1/1-4", "QX7310 SSD"}));
         handle->Dismount();
       },
       // The decorated handle changes the command block and nothing else.
       {"Open drive", decorated ? "Send 236 4096" : "Send 40 4096", "Identity", "Dismount"}},
  };
  for (const ForwardCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Log and transports are made anew for each case, so no entry carries over from the one
    // before.
    CallLog log;
    auto inner = std::make_shared<LoggingTransport>(log);
    std::unique_ptr<plat::IDeviceTransport> outer;
    if (decorated) outer = std::make_unique<OpenOnlyTransport>(inner);
    else outer = std::make_unique<plat::ForwardingTransport>(inner);
    // The call goes through the interface type, so the same case runs unchanged against the plain
    // and the overriding transport.
    c.call(*outer);
    EXPECT_EQ(log.calls, c.expectedCalls);
  }
}

// Bool() yields false and true, so the whole table of cases runs twice, and the function below
// gives each run a readable name.
INSTANTIATE_TEST_SUITE_P(PlainAndDecorated, ForwardingTransportTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& paramInfo) {
                           return paramInfo.param ? "OneCallOverridden" : "NothingOverridden";
                         });

}  // namespace
