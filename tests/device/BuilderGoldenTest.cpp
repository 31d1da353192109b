// The golden table of every command builder (BuilderGoldenRows.h), run through the
// scripted mock transport in both modes, once with the device accepting every
// command and once with the device answering CHECK CONDITION, which every builder
// must report as a failure. A row refused in U2A mode sends nothing and fails with
// error 87.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/BuilderGoldenRows.h"
#include "device/BuilderTestSupport.h"
#include "device/DriveCommand.h"
#include "platform/MockTransport.h"
#include "support/ScopedMockTransport.h"
#include "support/ScopedVirtualClock.h"

namespace {

using buildertest::Buffers;
using buildertest::kDrive;
using buildertest::Row;
using buildertest::Send;
using plat::DataDirection;

// Scripts the row's sends; every send answers `status` (tried `tries` times).
void Script(plat::MockTransport& mock, const std::vector<Send>& sends, const Buffers& buffers, uint8_t status,
            int tries) {
  for (const Send& s : sends) {
    plat::MockTransport::Expectation& e = mock.Expect(s.cdb).Timeout(s.timeout);
    switch (s.direction) {
      case DataDirection::In: e.In(s.length); break;
      case DataDirection::Out: e.Out(buildertest::ExpectedOutData(s, buffers)); break;
      case DataDirection::None: e.NoData(); break;
    }
    if (status != 0) e.Status(status).Times(tries);
  }
}

class BuilderGoldenTest : public ::testing::TestWithParam<bool> {
 protected:
  buildertest::ScopedAccessKeySetting key_;  // the built-in pattern
  testsupport::ScopedVirtualClock clock_;
};

TEST_P(BuilderGoldenTest, EveryBuilderSendsItsGoldenBlock) {
  const bool u2a = GetParam();
  Buffers buffers;
  for (const Row& row : buildertest::GoldenRows()) {
    SCOPED_TRACE(row.name);
    buildertest::ScopedMode mode(u2a);
    testsupport::ScopedMockTransport mock;
    const std::vector<Send>* sends = buildertest::SendsFor(row, u2a);
    if (sends) Script(*mock, *sends, buffers, 0, 1);

    CDriveCommand command(kDrive, mode.Mode());
    const bool refused = u2a && row.u2a.kind == buildertest::U2A::Refused;
    EXPECT_EQ(row.call(command, buffers), !refused);
    EXPECT_TRUE(mock->Verify());

    if (refused) {
      EXPECT_EQ(command.m_LastError, plat::kErrorInvalidParameter);
      EXPECT_TRUE(mock->OpenAttempts().empty()) << "a refused command opened the device";
    } else if (sends) {
      uint8_t last[16];
      uint32_t error = 0;
      command.GetLastCommand(last, error);
      std::vector<uint8_t> expected = plat::HexBytes(sends->back().cdb);
      expected.resize(16, 0);
      EXPECT_EQ(plat::HexText(last, 16), plat::HexText(expected)) << "last command";
    } else {
      EXPECT_TRUE(mock->OpenAttempts().empty()) << "a command reported as done without sending opened the device";
    }
  }
}

TEST_P(BuilderGoldenTest, EveryBuilderReportsARefusedCommandAsFailure) {
  const bool u2a = GetParam();
  Buffers buffers;
  for (const Row& row : buildertest::GoldenRows()) {
    const std::vector<Send>* sends = buildertest::SendsFor(row, u2a);
    if (!sends) continue;  // not sent in this mode: nothing can fail
    SCOPED_TRACE(row.name);
    buildertest::ScopedMode mode(u2a);
    testsupport::ScopedMockTransport mock;
    Script(*mock, *sends, buffers, 2 /*CHECK CONDITION*/, row.triesOnFailure);

    CDriveCommand command(kDrive, mode.Mode());
    EXPECT_FALSE(row.call(command, buffers));
    EXPECT_TRUE(mock->Verify());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, BuilderGoldenTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? std::string("U2A") : std::string("Tester");
                         });

}  // namespace
