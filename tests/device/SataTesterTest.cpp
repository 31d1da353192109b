// CSataTester's own pieces against the scripted transport: the digit reader, the
// request header, and the result of a query for each way it can end.
#include <gtest/gtest.h>

#include <cstring>

#include "device/SataTester.h"
#include "support/ScopedMockTransport.h"
#include "support/TempDir.h"

namespace {

// Calls each piece of the tester directly and compares its return value and the state it leaves
// behind. The header test needs no transport. The query and detection tests install a scoped mock
// and script its answers before making the call that uses them.
TEST(SataTesterTest, HexDigitsToInt) {
  // A character that is no hex digit adds no place: "1G" gives 1, not 16. Three characters give
  // the first digit alone, so "123" is 1.
  struct Case {
    const char* text;
    int value;
  } cases[] = {{"0", 0},   {"9", 9},    {"a", 10}, {"F", 15}, {"ff", 255}, {"1G", 1},
               {"10", 16}, {"a0", 160}, {"G1", 1}, {"", 0},   {"x", 0},    {"123", 1}};
  for (const auto& c : cases) EXPECT_EQ(CSataTester::HexDigitsToInt(c.text), c.value) << c.text;
}

TEST(SataTesterTest, BuildPassThroughFillsTheBufferedHeader) {
  CSataTester tester;
  const uint8_t cdb[6] = {0x12, 0, 0, 0, 0x24, 0};
  ASSERT_EQ(tester.BuildPassThrough(6, cdb, true, 36, 10), 0);
  const PassThroughHeader& h = tester.Request().header;
  EXPECT_EQ(h.Length, 44);
  EXPECT_EQ(h.PathId, 0);
  EXPECT_EQ(h.TargetId, 1);
  EXPECT_EQ(h.Lun, 0);
  EXPECT_EQ(h.CdbLength, 16) << "whatever length is given";
  EXPECT_EQ(h.SenseInfoLength, 24);
  EXPECT_EQ(h.DataIn, 1);
  EXPECT_EQ(h.DataTransferLength, 36u);
  EXPECT_EQ(h.TimeOutValue, 10u);
  // Sense data ends at 48 + 24 = 72, so eight bytes lie between it and the data.
  EXPECT_EQ(h.DataBuffer, 80u) << "data area right behind the 80-byte block";
  EXPECT_EQ(h.SenseInfoOffset, 48u);
  EXPECT_EQ(0, std::memcmp(h.Cdb, cdb, 6));

  // One byte over the 16-byte limit; 0xEE differs from the 0x12 already stored, so even a partial
  // copy would show.
  uint8_t long17[17] = {0xEE};
  EXPECT_EQ(tester.BuildPassThrough(17, long17, true, 528, 10), -1);
  EXPECT_EQ(tester.Request().header.Cdb[0], 0x12) << "nothing written";
}

TEST(SataTesterTest, QueryResults) {
  testsupport::ScopedMockTransport mock;
  CSataTester tester;
  mock->ForPath("\\\\.\\PhysicalDrive3").ExpectOpenFailures(1, 2);
  EXPECT_EQ(tester.Inquiry(3), 2) << "the open's error, one try only";

  mock->Expect("12 00 00 00 24").In(36).Timeout(10).OsError(1117);
  EXPECT_EQ(tester.Inquiry(4), 1117);

  mock->Expect("12 00 00 00 24").In(36).Timeout(10).Status(2);
  EXPECT_EQ(tester.Inquiry(4), 2) << "a nonzero status is a failure";

  // With no error code to pass on, the result must still be nonzero, because 0 means success.
  mock->Expect("12 00 00 00 24").In(36).Timeout(10).FailWithoutError();
  EXPECT_EQ(tester.Inquiry(4), 1) << "a failed request never reads as success";

  mock->Expect("08 F2 A0").In(528).Timeout(10).Reply("00 11 22");
  EXPECT_EQ(tester.ReadUSBPage(5), 0);
  EXPECT_EQ(tester.Data()[1], 0x11);

  mock->Expect("00").In(0).Timeout(10);
  EXPECT_EQ(tester.TestUnitReady(6), 0);
}

TEST(SataTesterTest, NoDriveAnswersGivesFalseWithEmptyTable) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  testsupport::ScopedMockTransport mock;
  mock->ExpectOpenFailures(CSataTester::kScanDrives, 2);
  CSataTester tester;
  // A stale entry, so the zero check below proves that a failed scan clears the table.
  tester.m_SlotDrive[7] = 3;
  EXPECT_FALSE(tester.DetectSATATesters());
  for (int entry : tester.m_SlotDrive) EXPECT_EQ(entry, 0);
}

}  // namespace
