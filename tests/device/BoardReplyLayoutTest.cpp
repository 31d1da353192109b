// The card-detect reply in its two forms and the tester page, decoded from
// replies laid by hand.
#include <gtest/gtest.h>

#include <vector>

#include "device/layouts/BoardReplyLayout.h"

namespace {

// One reply whose every byte is its offset + 0xA0, so each decoded field names the
// byte it came from.
std::vector<uint8_t> Numbered(size_t size) {
  std::vector<uint8_t> b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(0xA0 + i);
  return b;
}

TEST(BoardReplyLayoutTest, CardDetectFormsTakeStateWordAndRegistersFromTheirOwnPlaces) {
  const std::vector<uint8_t> bytes = Numbered(16);
  struct Case {
    TransportMode form;
    uint8_t state;
    uint32_t word;
    CardRegisters regs;
  } cases[] = {
      {TransportMode::Tester, 0xA8, 0xAEAD, {0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF}},
      {TransportMode::U2A, 0xAD, 0xABAA, {0xA3, 0xA5, 0xA7, 0xA9, 0xAB, 0xAC}},
  };
  for (const Case& c : cases) {
    const CardDetectReply r = CardDetectReply::Decode(bytes.data(), c.form);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.statusWord, c.word);
    const CardRegisters& g = r.registers;
    EXPECT_EQ((std::vector<uint8_t>{g.error, g.count, g.lbaLow, g.lbaMid, g.lbaHigh, g.device}),
              (std::vector<uint8_t>{c.regs.error, c.regs.count, c.regs.lbaLow, c.regs.lbaMid, c.regs.lbaHigh,
                                    c.regs.device}));
    EXPECT_EQ(r.detect, 0xA5);  // the board's bytes, kept as they stand in either form
    EXPECT_EQ(r.busy, 0xA7);
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), r.bytes.begin()));
  }
}

TEST(BoardReplyLayoutTest, TesterPageNameStopsAtItsFirstZeroAndTheTagMarksCalibration) {
  std::vector<uint8_t> page(testerpage::kBytes, 0);
  const char* name = "SATA3";
  for (int i = 0; name[i]; ++i) page[98 + 2 * i] = static_cast<uint8_t>(name[i]);
  page[99] = 'x';  // the odd bytes between the characters are not the name's
  page[256] = 3;
  page[257] = 2;
  page[258] = 1;
  page[484] = 4;
  page[486] = 2;
  TesterPage p = TesterPage::Decode(page.data());
  EXPECT_EQ(p.name, "SATA3");
  EXPECT_EQ(p.testerType, 4);
  EXPECT_EQ(p.outputVoltage, 2);
  EXPECT_EQ((std::vector<int>{p.usbGeneration, p.sataGeneration, p.sataPowerOn}), (std::vector<int>{3, 2, 1}));
  EXPECT_FALSE(p.calibrated);

  page[458] = 'T';
  page[459] = 'U';
  page[460] = 'C';
  EXPECT_FALSE(TesterPage::Decode(page.data()).calibrated);  // three letters of the tag are not the tag
  page[461] = 'R';
  page[462] = 0x12;
  page[463] = 0x34;
  p = TesterPage::Decode(page.data());
  EXPECT_TRUE(p.calibrated);
  EXPECT_EQ(p.calibrationHi, 0x12);
  EXPECT_EQ(p.calibrationLo, 0x34);

  for (size_t i = 0; i < 12; ++i) page[98 + 2 * i] = 'N';  // a full name has no terminator
  EXPECT_EQ(TesterPage::Decode(page.data()).name, std::string(12, 'N'));
}

}  // namespace
