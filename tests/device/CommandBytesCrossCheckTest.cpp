// A second, independently derived table of command bytes. It adds what the golden
// table leaves open: arguments that are all distinct and nonzero, so that two
// fields swapped or an argument dropped shows up, the edges of the count rules,
// and the 80-byte request block that each send records (direction code, length,
// time-out and block at their byte positions).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/BuilderTestSupport.h"
#include "device/DriveCommand.h"
#include "platform/MockTransport.h"
#include "support/ScopedMockTransport.h"
#include "support/ScopedVirtualClock.h"

namespace {

using buildertest::Buffers;
using buildertest::kDrive;
using buildertest::ScopedMode;
using plat::DataDirection;
using C = CDriveCommand;
using Call = std::function<bool(C&, Buffers&)>;

// Zeros are kept apart from the caller's bytes because some builders take no buffer and send a
// block of zeros of their own.
enum class Data { None, In, OutCaller, OutZeros };

// The defaults describe a command without data and with a time-out of 900 seconds, so a row spells
// out only what differs.
struct Wire {
  const char* cdb;  // hex, the rest of the 16 bytes 0; nullptr: not sent at all
  Data data = Data::None;
  uint32_t length = 0;
  uint32_t timeout = 900;
};

constexpr Wire kNotSent{nullptr};

// The cdb must not be null here; callers test for a command that is not sent before they script
// it.
void Script(plat::MockTransport& mock, const Wire& w, const Buffers& buffers) {
  plat::MockTransport::Expectation& e = mock.Expect(w.cdb).Timeout(w.timeout);
  switch (w.data) {
    case Data::None: e.NoData(); break;
    case Data::In: e.In(w.length); break;
    // The length may not exceed Buffers::kSize (1 MiB), or the range would run past the vector.
    // The largest one used here is 130560.
    case Data::OutCaller: e.Out(std::vector<uint8_t>(buffers.out.begin(), buffers.out.begin() + w.length)); break;
    case Data::OutZeros: e.Out(std::vector<uint8_t>(w.length, 0)); break;
  }
}

// Fills a shortened block up to 16 bytes, the size GetLastCommand reports, so that the two texts
// can be compared whole.
std::string Padded(const char* hex) {
  std::vector<uint8_t> bytes = plat::HexBytes(hex);
  bytes.resize(16, 0);
  return plat::HexText(bytes);
}

struct Row {
  const char* name;
  Call call;
  Wire tester;
  Wire u2a;  // cdb nullptr: not sent in U2A mode
};

// Unlike the clock, the mock is not a member: each row makes its own, so that what one row sent or
// opened cannot show up in the next.
class CommandBytesCrossCheckTest : public ::testing::Test {
 protected:
  buildertest::ScopedAccessKeySetting key_;  // the built-in pattern
  testsupport::ScopedVirtualClock clock_;
};

TEST_F(CommandBytesCrossCheckTest, DistinctArgumentsLandInTheirOwnFields) {
  // In the rows whose block changes form, tester bytes 5 to 10 become U2A bytes 3 to 8 and tester
  // byte 4 becomes U2A byte 9: 31 24 02 00 12 34 A0 turns into 24 02 00 12 34 A0 31. Two-byte
  // values go low byte first, so offset 0x102 is 02 01. DoCut_EFuse and SetCardPower keep the
  // tester block in both modes.
  const Row rows[] = {
      {"DirectWriteSRAM(2, b8 0x12, b9 0x34)",
       [](C& c, Buffers& b) { return c.DirectWriteSRAM(b.out.data(), 2, 0x12, 0x34); },
       {"08 F2 71 03 31 24 02 00 12 34 A0 02", Data::OutCaller, 1024},
       {"A1 0A 06 24 02 00 12 34 A0 31", Data::OutCaller, 1024}},
      {"Vender_InitialPadAndDrive(selector 5)",
       [](C& c, Buffers& b) { return c.Vender_InitialPadAndDrive(b.out.data(), 5); },
       {"08 F2 71 03 31 AA 02 00 00 05 A0 01", Data::OutCaller, 1024},
       {"A1 0A 06 AA 02 00 00 05 A0 31", Data::OutCaller, 1024}},
      {"WriteBBT(1, mode 2, 0x200)",
       [](C& c, Buffers& b) { return c.WriteBBT(b.out.data(), 1, 2, 0x200); },
       {"08 F2 71 03 31 81 01 02 01 00 A0 01", Data::OutCaller, 512},
       {"A1 0A 06 81 01 02 01 00 A0 31", Data::OutCaller, 512}},
      {"DoCut_EFuse(selector 3, value 0x5A)",
       [](C& c, Buffers&) { return c.DoCut_EFuse(3, 0x5A); },
       {"08 F2 71 03 31 27 01 03 5A 00 A0 01", Data::OutZeros, 512},
       {"08 F2 71 03 31 27 01 03 5A 00 A0 01", Data::OutZeros, 512}},
      {"PreFormat(type 3, flag): count 2, [9] 0",
       [](C& c, Buffers& b) { return c.PreFormat(b.out.data(), 3, true); },
       {"08 F2 71 09 31 08 02 01 10 00 A0 02", Data::OutCaller, 1024},
       {"A1 0A 06 08 02 01 10 00 A0 31", Data::OutCaller, 1024}},
      {"DownLoadMicroCode(255 blocks, 0x102)",
       [](C& c, Buffers& b) { return c.DownLoadMicroCode(b.out.data(), 255, 0x102); },
       {"08 F2 71 03 92 03 FF 00 02 01 A0 FF", Data::OutCaller, 130560},
       {"A1 0A 06 03 FF 00 02 01 A0 92", Data::OutCaller, 130560}},
      {"SetCardPower(type 2, delay 0x35, supply 3, switch 4)",
       [](C& c, Buffers&) { return c.SetCardPower(2, 0x35, 3, 4, false); },
       {"08 F2 84 02 35 03 04 00 01", Data::None, 0, 30},
       {"08 F2 84 02 35 03 04 00 01", Data::None, 0, 30}},
      {"PowerResetCard(0x60, a 0x11, b 0x22, flag)",
       [](C& c, Buffers&) { return c.PowerResetCard(0x60, 0x11, 0x22, true); },
       {"08 F2 85 60 00 11 22 00 01", Data::None, 0, 30},
       kNotSent},
  };
  Buffers buffers;
  for (bool u2a : {false, true}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.name) + (u2a ? " (U2A)" : " (tester)"));
      ScopedMode mode(u2a);
      testsupport::ScopedMockTransport mock;
      const Wire& w = u2a ? row.u2a : row.tester;
      if (w.cdb) Script(*mock, w, buffers);

      CDriveCommand command(kDrive, mode.Mode());
      // A command that is not sent must also return true, as it counts as done.
      EXPECT_TRUE(row.call(command, buffers));
      EXPECT_TRUE(mock->Verify());
      if (w.cdb) {
        // The mock has verified what went out; this verifies what the object remembers of it,
        // which is a separate copy that could differ.
        uint8_t last[16];
        uint32_t error = 0;
        command.GetLastCommand(last, error);
        EXPECT_EQ(plat::HexText(last, 16), Padded(w.cdb));
      } else {
        EXPECT_TRUE(mock->OpenAttempts().empty());
      }
    }
  }
}

// The request block of the last try, byte for byte: Length 44, CdbLength 16,
// SenseInfoLength 24, DataIn 0 out / 1 in / 2 none, the length and time-out
// (little-endian), SenseInfoOffset 48, the block that went out at 28, zero
// padding and an empty sense area. Bytes 20-23 (the data pointer) are not
// compared: the buffer travels beside the block on this platform.
TEST_F(CommandBytesCrossCheckTest, RequestBlockCarriesDirectionLengthAndTimeOutOfEachSend) {
  // Two cases show derived fields. WriteBBT's offset 0x21400 / 0x200 = 0x10A goes out as 0A 01.
  // The 256 sectors of the last case are 00 01 in the block and 256 * 512 = 131072 bytes in the
  // length, and its LBA fills six bytes, lowest first.
  struct Case {
    const char* name;
    bool u2a;
    Call call;
    Wire wire;
    // Written out by hand instead of derived from wire.data, so that the code is compared with an
    // independent value.
    uint8_t dataIn;
  } cases[] = {
      {"GetFlashID(3), tester",
       false,
       [](C& c, Buffers& b) { return c.GetFlashID(b.in.data(), 3); },
       {"08 F2 71 01 21 14 01 00 00 03 A0 01", Data::In, 512, 6},
       1},
      {"ScanAllFlashID converted keeps 6 s",
       true,
       [](C& c, Buffers& b) { return c.ScanAllFlashID(b.in.data()); },
       {"A1 08 0E 15 01 00 00 00 A0 21", Data::In, 512, 6},
       1},
      {"ResetCard, tester: no data",
       false,
       [](C& c, Buffers&) { return c.ResetCard(); },
       {"08 F2 71 09 31 01 01 00 20 00 A0 01"},
       2},
      {"ResetCard, U2A: one zero block out",
       true,
       [](C& c, Buffers&) { return c.ResetCard(); },
       {"A1 0A 06 01 01 00 20 00 A0 31", Data::OutZeros, 512},
       0},
      {"CardDetect(16), U2A: 14 bytes in",
       true,
       [](C& c, Buffers& b) { return c.CardDetect(b.in.data(), 16); },
       {"A1 1E 2E 00 01", Data::In, 14},
       1},
      {"AP_Key(true), U2A: never read back",
       true,
       [](C& c, Buffers&) { return c.AP_Key(true) == 1; },
       {"A1 06 00 51 0A 5A A5 7E A0 8A"},
       2},
      {"WriteBBT(8, 0, 0x21400), tester",
       false,
       [](C& c, Buffers& b) { return c.WriteBBT(b.out.data(), 8, 0, 0x21400); },
       {"08 F2 71 03 31 81 08 00 0A 01 A0 08", Data::OutCaller, 4096},
       0},
      {"ReadDataUDMA48Usb3(256, 0x123456789A), tester",
       false,
       [](C& c, Buffers& b) { return c.ReadDataUDMA48Usb3(b.in.data(), 256, 0x123456789AULL); },
       {"08 F2 48 25 00 01 9A 78 56 34 12 00", Data::In, 131072},
       1},
  };
  Buffers buffers;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedMode mode(c.u2a);
    testsupport::ScopedMockTransport mock;
    Script(*mock, c.wire, buffers);
    CDriveCommand command(kDrive, mode.Mode());
    // Stops the test on failure, since the request block compared below is meant to be that of a
    // successful send.
    ASSERT_TRUE(c.call(command, buffers));
    EXPECT_TRUE(mock->Verify());

    // The layout adds up as 28 + 16 = 44 for the header with its block, 4 bytes of padding up to
    // 48, and the sense area from there to 80.
    std::vector<uint8_t> expected(80, 0);
    expected[0] = 44;
    expected[6] = 16;
    expected[7] = 24;
    expected[8] = c.dataIn;
    // Splits both numbers into four bytes, lowest first: a time-out of 900 (0x384) becomes 84 03
    // 00 00.
    for (int i = 0; i < 4; ++i) {
      expected[12 + i] = static_cast<uint8_t>(c.wire.length >> (8 * i));
      expected[16 + i] = static_cast<uint8_t>(c.wire.timeout >> (8 * i));
    }
    expected[24] = 48;
    std::vector<uint8_t> cdb = plat::HexBytes(c.wire.cdb);
    // A block given with fewer than 16 bytes leaves zeros behind it, which the request must have
    // there as well.
    std::memcpy(&expected[28], cdb.data(), cdb.size());

    std::vector<uint8_t> sent(80);
    std::memcpy(sent.data(), &command.LastRequestBlock(), sent.size());
    // Works on the copy, and matches the zeros that expected holds at the same place.
    std::fill(sent.begin() + 20, sent.begin() + 24, 0);
    EXPECT_EQ(plat::HexText(sent), plat::HexText(expected));
  }
}

}  // namespace
