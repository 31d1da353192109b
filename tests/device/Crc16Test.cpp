/*
 * Checks two table-style CRC-16 classes and their bitwise counterparts against fixed values, and
 * checks how the debug trace cuts a long line. Compute turns a Form into its call sequence (start
 * value, data, and for some forms a final step), so one table of cases drives the classes and the
 * buffer function alike. The later CRC tests call the classes directly, to compare split updates,
 * single bytes and characters above 0x7F. The trace test sends its output through a process-wide
 * target into a temporary file and reads that file back, so the target has to be switched off
 * again after the test.
 */
#include "device/Crc16.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/Debug.h"
#include "support/TempDir.h"

namespace {

// The nine ASCII digits are the customary input for which CRC catalogues list a check value.
constexpr std::string_view kCheck = "123456789";

enum class Form { Usb, Modbus, Genibus, Ibm3740, BufferGenibus, BufferXmodem };

// The forms of one class differ in whether Final runs. Final inverts the value, so over the digits
// MODBUS gives 0x4B37 and USB gives 0x4B37 ^ 0xFFFF = 0xB4C8; GENIBUS and IBM-3740 are related in
// the same way.
uint16_t Compute(Form form, std::string_view data) {
  uint16_t crc = 0;
  switch (form) {
    case Form::Usb:
      CCrc16::Init(crc);
      CCrc16::Update(crc, data.data(), data.size());
      CCrc16::Final(crc);
      return crc;
    case Form::Modbus:
      CCrc16::Init(crc);
      CCrc16::UpdateString(crc, data);
      return crc;
    case Form::Genibus:
      CCrc16Ccitt::Init(crc);
      CCrc16Ccitt::Update(crc, data.data(), data.size());
      CCrc16Ccitt::Final(crc);
      return crc;
    case Form::Ibm3740:
      CCrc16Ccitt::Init(crc);
      CCrc16Ccitt::Update(crc, data.data(), data.size());
      return crc;
    case Form::BufferGenibus: return Crc16CcittBuffer(data.data(), data.size(), 0xFFFF, true);
    case Form::BufferXmodem: return Crc16CcittBuffer(data.data(), data.size(), 0, false);
  }
  // Reached by no listed Form, since each case returns; it gives the function a value on every
  // path.
  return 0;
}

struct CheckCase {
  const char* name;
  Form form;
  std::string_view data;
  uint16_t expected;
};

// The rows over nothing isolate the start value and the final step: 0xFFFF comes straight from
// Init, and the USB form inverts it to 0x0000.
const CheckCase kCheckCases[] = {
    {"USB over 123456789", Form::Usb, kCheck, 0xB4C8},
    {"MODBUS over 123456789", Form::Modbus, kCheck, 0x4B37},
    {"GENIBUS over 123456789", Form::Genibus, kCheck, 0xD64E},
    {"IBM-3740 over 123456789", Form::Ibm3740, kCheck, 0x29B1},
    {"bitwise GENIBUS over 123456789", Form::BufferGenibus, kCheck, 0xD64E},
    {"bitwise XMODEM over 123456789", Form::BufferXmodem, kCheck, 0x31C3},
    {"MODBUS over abc", Form::Modbus, "abc", 0x5749},
    {"USB over abc", Form::Usb, "abc", 0xA8B6},
    {"GENIBUS over abc", Form::Genibus, "abc", 0xAEB5},
    {"MODBUS over nothing", Form::Modbus, "", 0xFFFF},
    {"USB over nothing", Form::Usb, "", 0x0000},
    {"IBM-3740 over nothing", Form::Ibm3740, "", 0xFFFF},
};

TEST(Crc16Test, PublishedCheckValues) {
  for (const CheckCase& c : kCheckCases) { EXPECT_EQ(Compute(c.form, c.data), c.expected) << c.name; }
}

// Entry 128 has its one set bit shifted out at the last of eight steps, which leaves the reflected
// polynomial 0xA001 itself. Entries combine by XOR: 0xC0C1 ^ 0xC181 = 0x0140, the value of entry
// 3.
TEST(Crc16Test, TableIsReflectedPolynomial8005) {
  const auto& table = CCrc16::Table();
  EXPECT_EQ(table[0], 0x0000);
  EXPECT_EQ(table[1], 0xC0C1);
  EXPECT_EQ(table[2], 0xC181);
  EXPECT_EQ(table[3], 0x0140);
  EXPECT_EQ(table[128], 0xA001);
  EXPECT_EQ(table[255], 0x4040);
}

// Cuts 0 and 9 leave the head or the tail empty, so an update of length zero must leave the
// running value alone.
TEST(Crc16Test, UpdatesSplitAnywhereGiveTheSameValue) {
  for (size_t cut = 0; cut <= kCheck.size(); ++cut) {
    const std::string_view head = kCheck.substr(0, cut);
    const std::string_view tail = kCheck.substr(cut);

    uint16_t usb = 0;
    CCrc16::Init(usb);
    CCrc16::UpdateString(usb, head);
    CCrc16::Update(usb, tail.data(), tail.size());
    EXPECT_EQ(usb, 0x4B37) << "cut " << cut;

    uint16_t ccitt = 0;
    CCrc16Ccitt::Init(ccitt);
    CCrc16Ccitt::Update(ccitt, head.data(), head.size());
    CCrc16Ccitt::Update(ccitt, tail.data(), tail.size());
    EXPECT_EQ(ccitt, 0x29B1) << "cut " << cut;
  }
}

// The byte-wise CCITT update and the bit-by-bit step are two forms of one CRC: they
// must agree on every byte from every starting value class.
TEST(Crc16Test, CcittByteFormMatchesBitwiseStep) {
  // Six starts times 256 bytes make 1536 comparisons; ASSERT stops at the first mismatch instead
  // of reporting hundreds.
  const uint16_t starts[] = {0x0000, 0xFFFF, 0x1234, 0x8000, 0x00FF, 0xA5A5};
  for (uint16_t start : starts) {
    for (unsigned b = 0; b < 256; ++b) {
      const uint8_t byte = static_cast<uint8_t>(b);
      uint16_t crc = start;
      CCrc16Ccitt::Update(crc, &byte, 1);
      ASSERT_EQ(crc, Crc16CcittStep(start, byte)) << "start " << start << " byte " << b;
    }
  }
}

// Characters above 0x7F index the table by their byte value, not a sign-extended one.
TEST(Crc16Test, HighCharactersUseTheirByteValue) {
  // Where char is signed, 0xB4 reads as -76, and an index made from it without a cast to an
  // unsigned byte would be wrong.
  const std::string text = "\xB4\xF3\xC8\xDD\xFF\x80";
  uint16_t fromString = 0;
  CCrc16::Init(fromString);
  CCrc16::UpdateString(fromString, text);

  uint16_t fromBytes = 0;
  CCrc16::Init(fromBytes);
  CCrc16::Update(fromBytes, text.data(), text.size());
  EXPECT_EQ(fromString, fromBytes);
  EXPECT_EQ(fromString, 0xB0F1);  // CRC-16/MODBUS of B4 F3 C8 DD FF 80
}

class DebugTraceTest : public ::testing::Test {
 protected:
  // The debug target belongs to the process. TearDown runs before dir_ is destroyed, so nothing is
  // traced into a directory that is going away, nor from later tests.
  void TearDown() override { plat::SetDebugTarget(plat::DebugTarget::Off); }
  // Binary mode keeps CR LF as written, which the test searches for.
  std::string Captured() {
    std::ifstream in(dir_.file("trace.log"), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  testsupport::TempDir dir_;
};

TEST_F(DebugTraceTest, LongTextIsCutSoTheLineEndStillFits) {
  plat::SetDebugTarget(plat::DebugTarget::File, dir_.file("trace.log"));
  DebugTrace("%s=%d", "value", 42);
  DebugTrace("%s", std::string(400, 'A').c_str());
  const std::string captured = Captured();
  EXPECT_NE(captured.find("value=42\r\n"), std::string::npos);
  // 260 bytes hold 257 characters, CR LF and the terminator.
  EXPECT_NE(captured.find(std::string(257, 'A') + "\r\n"), std::string::npos);
  // Needed beside the check above: a longer run of A would also contain 257 of them followed by CR
  // LF.
  EXPECT_EQ(captured.find(std::string(258, 'A')), std::string::npos);
}

}  // namespace
