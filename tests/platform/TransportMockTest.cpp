// The scripted mock transport: what it accepts, what it refuses and reports, and
// what it hands back. Every other device test leans on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MockTransport.h"
#include "support/ScopedVirtualClock.h"

namespace {

using plat::DataDirection;
using plat::MockTransport;
using plat::ScsiRequest;
using plat::ScsiResult;

// Gathers the mock's problem reports as texts, so that a test can count and read them, and sends a
// command in one call. The handler captures `this`, so the object has to stay where it was built:
// a copied mock would go on reporting into the first object's list.
struct RecordingMock {
  RecordingMock() {
    mock.SetProblemHandler([this](const std::string& p) { problems.push_back(p); });
  }
  // Each call opens a handle of its own and closes it on return, so a sent command also counts as
  // one open attempt and leaves no handle behind. The default time-out of 900 suits expectations
  // that name none; a test below sends 6 instead and is refused.
  ScsiResult Send(const std::string& path, const std::vector<uint8_t>& cdb, DataDirection direction, uint8_t* data,
                  uint32_t length, uint32_t timeout = 900) {
    uint32_t error = 0;
    auto handle = mock.Open(path, error);
    EXPECT_TRUE(handle) << "open of " << path << " failed with " << error;
    // EXPECT_TRUE records the failure but does not leave the function, so a null handle has to be
    // turned away here.
    if (!handle) return {};
    ScsiRequest request;
    // `cdb` must fit the request's command block, as nothing here limits the copy. The longest one
    // sent in these tests has 16 bytes.
    std::copy(cdb.begin(), cdb.end(), request.cdb);
    request.direction = direction;
    request.data = data;
    request.length = length;
    request.timeoutSeconds = timeout;
    return handle->Send(request);
  }
  MockTransport mock;
  std::vector<std::string> problems;
};

// With the escapes resolved the text is \\.\PhysicalDrive1, the Windows form of a disk path.
const std::string kDrive = "\\\\.\\PhysicalDrive1";

TEST(TransportMockTest, HexTextsParseWithOrWithoutBlanksAndRefuseGarbage) {
  EXPECT_EQ(plat::HexBytes("08 F2 71 01"), (std::vector<uint8_t>{0x08, 0xF2, 0x71, 0x01}));
  EXPECT_EQ(plat::HexBytes("08f27101"), (std::vector<uint8_t>{0x08, 0xF2, 0x71, 0x01}));
  EXPECT_EQ(plat::HexBytes(""), std::vector<uint8_t>{});
  // The last byte has only one digit.
  EXPECT_THROW(plat::HexBytes("08 F"), std::invalid_argument);
  // Two digits in all, but the blank splits the pair, so the text is refused rather than read as
  // 08.
  EXPECT_THROW(plat::HexBytes("0 8"), std::invalid_argument);
  EXPECT_THROW(plat::HexBytes("GG"), std::invalid_argument);
  const uint8_t bytes[] = {0x00, 0xAB, 0x7F};
  EXPECT_EQ(plat::HexText(bytes, 3), "00 AB 7F");
}

TEST(TransportMockTest, MatchingCommandGetsItsReplyAndTheRestOfTheBufferZeroed) {
  RecordingMock m;
  m.mock.Expect("08 F2 71 01 EC 00 01 00 00 00 A0 01").In(8).Reply("11 22 33").Status(0);
  // The 0xEE filling proves the zeroing: after a three-byte reply, the five zeros behind it can
  // only come from the mock.
  std::vector<uint8_t> buffer(8, 0xEE);
  ScsiResult result =
      m.Send(kDrive, plat::HexBytes("08 F2 71 01 EC 00 01 00 00 00 A0 01"), DataDirection::In, buffer.data(), 8);
  EXPECT_EQ(result.osError, 0u);
  EXPECT_TRUE(result.succeeded);
  EXPECT_EQ(buffer, plat::HexBytes("11 22 33 00 00 00 00 00"));
  EXPECT_TRUE(m.mock.Verify());
  EXPECT_TRUE(m.problems.empty());
  ASSERT_EQ(m.mock.Sent().size(), 1u);
  EXPECT_TRUE(m.mock.Sent()[0].matched);
  EXPECT_EQ(m.mock.Sent()[0].path, kDrive);
}

// Each case changes one property of a request that would match. A new mock per case keeps the
// problem count at exactly one.
TEST(TransportMockTest, EachDifferenceFromTheExpectationIsRefusedWithError1AndReported) {
  struct Case {
    const char* what;
    std::vector<uint8_t> cdb;
    DataDirection direction;
    uint32_t length;
    uint32_t timeout;
  };
  // Seven bytes are scripted and the rest of the command block counts as zero, which is why the
  // case with a 01 as its sixteenth byte must be refused.
  const std::vector<uint8_t> good = plat::HexBytes("08 F2 71 01 21 13 01");
  const std::vector<Case> cases = {
      {"other block byte", plat::HexBytes("08 F2 71 01 21 14 01"), DataDirection::In, 512, 900},
      {"byte beyond the given ones not zero", plat::HexBytes("08 F2 71 01 21 13 01 00 00 00 00 00 00 00 00 01"),
       DataDirection::In, 512, 900},
      {"other direction", good, DataDirection::Out, 512, 900},
      {"other length", good, DataDirection::In, 1024, 900},
      {"other time-out", good, DataDirection::In, 512, 6},
  };
  for (const Case& c : cases) {
    RecordingMock m;
    m.mock.Expect(good).In(512);
    // Sized for the longest case, 1024 bytes, although the expectation asks for 512.
    std::vector<uint8_t> buffer(1024);
    ScsiResult result = m.Send(kDrive, c.cdb, c.direction, buffer.data(), c.length, c.timeout);
    EXPECT_EQ(result.osError, plat::kErrorInvalidFunction) << c.what;
    EXPECT_FALSE(result.succeeded) << c.what;
    ASSERT_EQ(m.problems.size(), 1u) << c.what;
    EXPECT_NE(m.problems[0].find("does not match"), std::string::npos) << m.problems[0];
    // Nothing was consumed: the expected command still works afterwards.
    EXPECT_EQ(m.Send(kDrive, good, DataDirection::In, buffer.data(), 512).osError, 0u) << c.what;
    EXPECT_FALSE(m.mock.Verify()) << c.what;  // the earlier problem stays on record
  }
}

TEST(TransportMockTest, UnexpectedCommandsAndLeftoversAndUnclosedHandlesAreProblems) {
  RecordingMock m;
  EXPECT_EQ(m.Send(kDrive, plat::HexBytes("12 00 00 00 24"), DataDirection::None, nullptr, 0).osError,
            plat::kErrorInvalidFunction);
  ASSERT_EQ(m.problems.size(), 1u);
  // The searched text has no closing bracket because the report prints the command with zero bytes
  // after the five given here.
  EXPECT_NE(m.problems[0].find("unexpected command [12 00 00 00 24"), std::string::npos) << m.problems[0];

  m.mock.Expect("08 F2 71 00 E7").Times(2);
  uint32_t error = 0;
  auto handle = m.mock.Open(kDrive, error);
  EXPECT_EQ(m.mock.OpenHandleCount(), 1);
  // Verify adds two problems to the one already there, first the unsent expectation and then the
  // open handle, which makes three.
  EXPECT_FALSE(m.mock.Verify());
  ASSERT_EQ(m.problems.size(), 3u);
  EXPECT_NE(m.problems[1].find("never sent: [08 F2 71 00 E7 00"), std::string::npos) << m.problems[1];
  EXPECT_NE(m.problems[1].find("(2 time(s))"), std::string::npos) << m.problems[1];
  EXPECT_NE(m.problems[2].find("never closed"), std::string::npos) << m.problems[2];
  handle.reset();
  EXPECT_EQ(m.mock.OpenHandleCount(), 0);
}

// Open failures are used up one by one, and a repeated expectation must be spent before the next
// one gets its turn: two refused opens, three sends with error 31, then one with status 2.
TEST(TransportMockTest, TimesRepeatsTheReplyAndOpenFailuresTakeTheirPlaceInTheScript) {
  RecordingMock m;
  m.mock.ExpectOpenFailures(2, plat::kErrorDeviceNotConnected);
  m.mock.Expect("08 F2 71 00 E7").Times(3).OsError(31);
  m.mock.Expect("08 F2 71 00 E7").Status(2);

  uint32_t error = 0;
  EXPECT_EQ(m.mock.Open(kDrive, error), nullptr);
  EXPECT_EQ(error, plat::kErrorDeviceNotConnected);
  EXPECT_EQ(m.mock.Open(kDrive, error), nullptr);
  for (int i = 0; i < 3; ++i) {
    ScsiResult r = m.Send(kDrive, plat::HexBytes("08 F2 71 00 E7"), DataDirection::None, nullptr, 0);
    EXPECT_EQ(r.osError, 31u);
    EXPECT_FALSE(r.succeeded);
  }
  ScsiResult last = m.Send(kDrive, plat::HexBytes("08 F2 71 00 E7"), DataDirection::None, nullptr, 0);
  // A SCSI status is no system error: the request went through, so osError stays 0 while the
  // status says 2.
  EXPECT_EQ(last.osError, 0u);
  EXPECT_EQ(last.scsiStatus, 2);
  EXPECT_TRUE(m.mock.Verify());
  // Two refused opens and four sends, each with its own open, make six.
  EXPECT_EQ(m.mock.OpenAttempts().size(), 6u);
}

TEST(TransportMockTest, FailingPathsRefuseEveryOpenUntilAllowed) {
  RecordingMock m;
  m.mock.FailOpen(kDrive, plat::kErrorAccessDenied);
  uint32_t error = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m.mock.Open(kDrive, error), nullptr);
    EXPECT_EQ(error, plat::kErrorAccessDenied);
  }
  // The returned handle is a temporary that closes at the end of the statement, so Verify finds
  // none open at the end. The refusal holds for the one path only.
  EXPECT_NE(m.mock.Open("\\\\.\\PhysicalDrive2", error), nullptr);
  m.mock.AllowOpen(kDrive);
  EXPECT_NE(m.mock.Open(kDrive, error), nullptr);
  EXPECT_TRUE(m.mock.Verify());
}

TEST(TransportMockTest, OutDataIsCheckedByteForByteWhenScripted) {
  RecordingMock m;
  std::vector<uint8_t> expected(512, 0);
  expected[0] = 0x06;
  m.mock.Expect("08 F2 71 03 31 00 01 00 00 00 A0 01").Out(expected);
  std::vector<uint8_t> sent = expected;
  // Only the last of the 512 bytes differs, so a comparison that stopped early would miss it.
  sent[511] = 1;
  m.Send(kDrive, plat::HexBytes("08 F2 71 03 31 00 01 00 00 00 A0 01"), DataDirection::Out, sent.data(), 512);
  ASSERT_EQ(m.problems.size(), 1u);
  EXPECT_NE(m.problems[0].find("other data out"), std::string::npos) << m.problems[0];
  // The refused send did not use up the expectation, so the same command with the right data still
  // matches.
  ScsiResult ok =
      m.Send(kDrive, plat::HexBytes("08 F2 71 03 31 00 01 00 00 00 A0 01"), DataDirection::Out, expected.data(), 512);
  EXPECT_EQ(ok.osError, 0u);
  EXPECT_EQ(m.mock.Sent().back().outData, expected);
}

TEST(TransportMockTest, ReplyLongerThanTheBufferOrWithoutDataInIsAScriptFault) {
  RecordingMock m;
  // Five reply bytes meet a buffer of four: the first four are delivered and the surplus is
  // reported.
  m.mock.Expect("08 F2 50 00").In(4).Reply("01 02 03 04 05");
  // The expectation has no In, so there is no buffer that its reply byte could go to.
  m.mock.Expect("08 F2 71 00 E7").Reply("01");
  std::vector<uint8_t> buffer(4);
  m.Send(kDrive, plat::HexBytes("08 F2 50 00"), DataDirection::In, buffer.data(), 4);
  EXPECT_EQ(buffer, plat::HexBytes("01 02 03 04"));
  m.Send(kDrive, plat::HexBytes("08 F2 71 00 E7"), DataDirection::None, nullptr, 0);
  ASSERT_EQ(m.problems.size(), 2u);
  EXPECT_NE(m.problems[0].find("longer than the buffer"), std::string::npos);
  EXPECT_NE(m.problems[1].find("without data in"), std::string::npos);
}

// A successful command zeroes what its reply does not fill, but a failed one without a reply must
// not touch the buffer, so the 0xEE bytes survive both sends.
TEST(TransportMockTest, FailedRequestsWithoutReplyLeaveTheBufferAlone) {
  RecordingMock m;
  m.mock.Expect("08 F2 50 00").In(4).OsError(21);
  m.mock.Expect("08 F2 50 00").In(4).FailWithoutError();
  std::vector<uint8_t> buffer(4, 0xEE);
  EXPECT_EQ(m.Send(kDrive, plat::HexBytes("08 F2 50 00"), DataDirection::In, buffer.data(), 4).osError, 21u);
  ScsiResult silent = m.Send(kDrive, plat::HexBytes("08 F2 50 00"), DataDirection::In, buffer.data(), 4);
  // A request can fail with osError 0, so code that checks only the error number would take this
  // one for a success.
  EXPECT_EQ(silent.osError, 0u);
  EXPECT_FALSE(silent.succeeded);
  EXPECT_EQ(buffer, plat::HexBytes("EE EE EE EE"));
}

TEST(TransportMockTest, PerPathScriptsKeepDevicesApartAndOthersUseTheCommonScript) {
  RecordingMock m;
  const std::string other = "\\\\.\\PhysicalDrive2";
  m.mock.ForPath(other).Expect("08 F2 71 00 E7").Status(2);
  m.mock.Expect("08 F2 71 00 E7");
  // The script for the other path was written first, yet this send skips it and takes the common
  // one, which leaves the status at 0.
  EXPECT_EQ(m.Send(kDrive, plat::HexBytes("08 F2 71 00 E7"), DataDirection::None, nullptr, 0).scsiStatus, 0);
  EXPECT_EQ(m.Send(other, plat::HexBytes("08 F2 71 00 E7"), DataDirection::None, nullptr, 0).scsiStatus, 2);
  EXPECT_TRUE(m.mock.Verify());
}

TEST(TransportMockTest, ThrowDoAndTakesMsShapeTheSend) {
  // TakesMs is counted on the virtual clock, which is where the 40 ms are read back below.
  testsupport::ScopedVirtualClock clock;
  RecordingMock m;
  m.mock.Expect("00").Throw();
  // The callback gets the result to change, so the status it sets is what the sender receives.
  m.mock.Expect("00").TakesMs(40).Do([](const ScsiRequest&, ScsiResult& r) { r.scsiStatus = 0x18; });
  // The throw uses up its expectation, so the next send reaches the second one and Verify finds
  // nothing left over.
  EXPECT_THROW(m.Send(kDrive, {0x00}, DataDirection::None, nullptr, 0), std::runtime_error);
  EXPECT_EQ(m.Send(kDrive, {0x00}, DataDirection::None, nullptr, 0).scsiStatus, 0x18);
  EXPECT_EQ(clock->TotalSleptMs(), 40u);
  EXPECT_TRUE(m.mock.Verify());
}

TEST(TransportMockTest, StorageQueriesAnswerScriptedPathsOnly) {
  MockTransport mock;
  mock.SetDeviceNumber(kDrive, 1);
  plat::DiskGeometry geometry;
  geometry.diskSize = 1234;
  mock.SetGeometry(kDrive, geometry);
  uint32_t number = 0, error = 0;
  EXPECT_TRUE(mock.QueryDeviceNumber(kDrive, number, error));
  EXPECT_EQ(number, 1u);
  // A path without a scripted number fails with file not found instead of getting a default
  // number.
  EXPECT_FALSE(mock.QueryDeviceNumber("\\\\.\\PhysicalDrive9", number, error));
  EXPECT_EQ(error, plat::kErrorFileNotFound);
  plat::DiskGeometry read;
  EXPECT_TRUE(mock.QueryGeometry(kDrive, read, error));
  EXPECT_EQ(read.diskSize, 1234);
  EXPECT_FALSE(mock.QueryGeometry("x", read, error));
}

}  // namespace
