// The fault effects "fill" (reply data replaced by one byte value) and "remove"
// (the drive pulled from its socket just before a command).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/DriveCommand.h"
#include "sim/FaultRules.h"
#include "sim/SimLine.h"
#include "sim/SimTestLine.h"

namespace {

TEST(SimFaultEffectsTest, Parse) {
  struct Case {
    const char* text;
    bool ok;
    sim::FaultEffectKind effect;
    uint32_t amount;
  } cases[] = {
      {"board=0x20 -> fill=0xFF", true, sim::FaultEffectKind::Fill, 0xFF},
      {"board=0x24 at=2 -> fill=0", true, sim::FaultEffectKind::Fill, 0},
      {"board=0x20 -> fill=0x100", false, sim::FaultEffectKind::Fill, 0},
      {"board=0x20 -> fill", false, sim::FaultEffectKind::Fill, 0},
      {"board=0x00 at=3 -> remove", true, sim::FaultEffectKind::RemoveCard, 0},
      {"board=0x00 -> remove=5", false, sim::FaultEffectKind::RemoveCard, 0},
      {"ata=0xEC -> abort", true, sim::FaultEffectKind::Abort, 0},
      {"ata=0xEC -> abort=1", false, sim::FaultEffectKind::Abort, 0},
  };
  for (const Case& c : cases) {
    sim::FaultRule rule;
    std::string error;
    EXPECT_EQ(sim::ParseFaultRule(c.text, rule, error), c.ok) << c.text << ": " << error;
    if (c.ok) {
      EXPECT_EQ(rule.effect, c.effect) << c.text;
      EXPECT_EQ(rule.amount, c.amount) << c.text;
    }
  }
}

TEST(SimFaultEffectsTest, FillReplacesTheReplyAndRemovePullsTheDrive) {
  simtest::SimTestLine line(
      "[line]\nslots = 2\n[slot 1]\nfault = board=0x20 at=2 -> fill=0xFF\n"
      "fault = board=0x00 at=2 -> remove\n");
  CDriveCommand cmd(line.slot(1).DriveNumber(), line.Mode());
  uint8_t reply[16] = {};
  ASSERT_TRUE(cmd.GetCardCurrent(reply, 16));
  EXPECT_NE(reply[10] * 256 + reply[11], 0xFFFF);
  ASSERT_TRUE(cmd.GetCardCurrent(reply, 16));
  for (uint8_t b : reply) EXPECT_EQ(b, 0xFF);

  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[5], 1);
  EXPECT_EQ(reply[8], 0x50);
  ASSERT_TRUE(cmd.CardDetect(reply, 16));  // the drive leaves before this detect runs
  EXPECT_EQ(reply[5], 4);
  EXPECT_NE(reply[7], 0);
  EXPECT_EQ(reply[8], 0x00);
  EXPECT_FALSE(line.slot(1).Drive().State().present);
  // The other slot keeps its drive.
  CDriveCommand other(line.slot(2).DriveNumber(), line.Mode());
  ASSERT_TRUE(other.CardDetect(reply, 16));
  EXPECT_EQ(reply[8], 0x50);
}

// A request the host sent back unstarted is sent again; one aborted after it ran
// is not, since the device may already have done what it asked.
TEST(SimFaultEffectsTest, AnAbortedCommandIsNotSentAgainAnUnstartedOneIs) {
  struct Case {
    const char* effect;
    bool passes;
    size_t sends;  // of the IDENTIFY block, the faulted one included
  };
  const Case cases[] = {{"abort", false, 1}, {"oserror=31", true, 2}};
  for (const Case& c : cases) {
    simtest::SimTestLine line(std::string("[line]\nslots = 1\n[slot 1]\nfault = ata=0xEC -> ") + c.effect + "\n");
    CDriveCommand command(1, line.Mode());
    std::vector<uint8_t> identify(512);
    EXPECT_EQ(command.Identify(identify.data()), c.passes) << c.effect;
    if (!c.passes) { EXPECT_EQ(command.m_LastError, 31u) << c.effect; }
    const size_t sends = line.slot(1).Log().Count(
        [](const sim::LoggedCommand& entry) { return entry.cdb[0] == 0x08 && entry.cdb[4] == 0xEC; });
    EXPECT_EQ(sends, c.sends) << c.effect;
  }
}

}  // namespace
