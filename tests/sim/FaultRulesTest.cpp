// Fault rules: the text form, which commands and occurrences they act on, and
// what each effect does on the line.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/DriveCommand.h"
#include "sim/FaultRules.h"
#include "sim/SimTestLine.h"

namespace {

using simtest::SimTestLine;

TEST(FaultRulesTest, ParsesMatchesOccurrencesAndEffects) {
  // In the expected values, at and times are 1 when the text leaves them out, times is 0 for both
  // "always" and "*", and a value of -1 means the rule's value is not compared.
  struct Case {
    const char* text;
    sim::FaultMatchKind match;
    int value;
    uint32_t at, times;
    sim::FaultEffectKind effect;
    uint32_t amount;
  } cases[] = {
      {"vendor=0x13 times=3 -> oserror=31", sim::FaultMatchKind::Vendor, 0x13, 1, 3, sim::FaultEffectKind::OsError, 31},
      {"ata=0xEC -> oserror=121", sim::FaultMatchKind::Ata, 0xEC, 1, 1, sim::FaultEffectKind::OsError, 121},
      {"board=0 at=4 times=always -> status=2", sim::FaultMatchKind::Board, 0, 4, 0, sim::FaultEffectKind::Status, 2},
      {"key -> timeout", sim::FaultMatchKind::Key, -1, 1, 1, sim::FaultEffectKind::Timeout, 0},
      {"any -> disconnect=5000", sim::FaultMatchKind::Any, -1, 1, 1, sim::FaultEffectKind::Disconnect, 5000},
      {"family=tunnel times=* -> delay=250", sim::FaultMatchKind::Family, -1, 1, 0, sim::FaultEffectKind::Delay, 250},
      {"cdb=08F250 -> corrupt", sim::FaultMatchKind::Prefix, -1, 1, 1, sim::FaultEffectKind::Corrupt, 0},
      {"vendor=0x15 -> short=8", sim::FaultMatchKind::Vendor, 0x15, 1, 1, sim::FaultEffectKind::Short, 8},
      {"open times=10 -> oserror=2", sim::FaultMatchKind::Open, -1, 1, 10, sim::FaultEffectKind::OsError, 2},
  };
  for (const auto& c : cases) {
    sim::FaultRule rule;
    std::string error;
    ASSERT_TRUE(sim::ParseFaultRule(c.text, rule, error)) << c.text << ": " << error;
    EXPECT_EQ(rule.match, c.match) << c.text;
    if (c.value >= 0) { EXPECT_EQ(rule.value, c.value) << c.text; }
    EXPECT_EQ(rule.at, c.at) << c.text;
    EXPECT_EQ(rule.times, c.times) << c.text;
    EXPECT_EQ(rule.effect, c.effect) << c.text;
    EXPECT_EQ(rule.amount, c.amount) << c.text;
  }
  // Each text breaks one rule: no match given, two matches, a vendor value above one byte, a zero
  // error or status, corrupt on an open, an occurrence counted from 0, an unknown family, and a
  // cdb prefix with half a byte.
  for (const char* bad : {"-> oserror=31", "vendor=0x13 ata=0xEC -> oserror=31", "vendor=300 -> oserror=1",
                          "vendor=0x13 -> oserror=0", "vendor=0x13 -> status=0", "open -> corrupt",
                          "vendor=0x13 at=0 -> timeout", "family=disk -> timeout", "cdb=08F -> timeout"}) {
    sim::FaultRule rule;
    std::string error;
    EXPECT_FALSE(sim::ParseFaultRule(bad, rule, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(FaultRulesTest, ActsOnTheChosenOccurrencesOnly) {
  sim::FaultRules rules;
  sim::FaultRule rule;
  std::string error;
  ASSERT_TRUE(sim::ParseFaultRule("vendor=0x13 at=2 times=2 -> oserror=31", rule, error));
  rules.Add(rule);
  const uint8_t sysInfo[16] = {0x08, 0xF2, 0x71, 0x01, 0x21, 0x13, 0x01, 0, 0, 0, 0xA0, 0x01};
  const uint8_t flashId[16] = {0x08, 0xF2, 0x71, 0x01, 0x21, 0x14, 0x01, 0, 0, 0, 0xA0, 0x01};
  const uint8_t sysInfoU2A[16] = {0xA1, 0x08, 0x0E, 0x13, 0x01, 0, 0, 0, 0xA0, 0x21};
  std::vector<bool> fired;
  // The rule keeps its own count of matching commands. The first sysInfo is occurrence 1 and
  // passes, flashId does not match and is not counted, the bridge form is 2 and the next sysInfo
  // 3, so both fire, and the last is 4, past at=2 times=2.
  for (const uint8_t* cdb : {sysInfo, flashId, sysInfoU2A, sysInfo, sysInfo}) {
    fired.push_back(rules.OnCommand(cdb, false) != nullptr);
  }
  EXPECT_EQ(fired, (std::vector<bool>{false, false, true, true, false}))
      << "the bridge's form of the same sub-operation counts too";
}

// Effects on the line, through the command object.
TEST(FaultEffectsTest, TimeOutWaitsTheRequestTimeOnTheClock) {
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nfault = ata=0xEC -> timeout\n");
  CDriveCommand cmd(1, line.Mode());
  std::vector<uint8_t> id(512);
  const uint64_t before = line.clock().NowMs();
  EXPECT_FALSE(cmd.Identify(id.data()));
  // The wait is measured on the line's own clock: at least 900,000 ms, or 15 minutes, pass there
  // before the command fails.
  EXPECT_GE(line.clock().NowMs() - before, 900'000u);
  uint8_t block[16];
  uint32_t err = 0;
  cmd.GetLastCommand(block, err);
  EXPECT_EQ(err, 121u);
}

TEST(FaultEffectsTest, ShortAndCorruptRepliesAreDeterministic) {
  // Each run builds a fresh line with the same seed. The rule acts once, so the first
  // GetSystemInfo gets the faulty reply and the second the good one to compare with.
  auto run = [](const std::string& effect) {
    SimTestLine line("[line]\nslots = 1\nseed = 3\n[slot 1]\nfault = vendor=0x13 -> " + effect + "\n");
    CDriveCommand cmd(1, line.Mode());
    EXPECT_EQ(cmd.AP_Key(true), 1);
    // The 0xCC filling shows which bytes a short reply left untouched.
    std::vector<uint8_t> good(512), bad(512, 0xCC);
    const bool isShort = effect.rfind("short", 0) == 0;
    // A short reply fails as a short transfer; a corrupt one passes the request.
    EXPECT_EQ(cmd.GetSystemInfo(bad.data(), 1), !isShort);
    if (isShort) {
      EXPECT_EQ(cmd.m_LastError, 1117u);
      // 512 bytes were asked for and 8 arrived, so 504 are left over.
      EXPECT_EQ(cmd.LastResidual(), 504u);
    }
    EXPECT_TRUE(cmd.GetSystemInfo(good.data(), 1));
    return std::make_pair(good, bad);
  };
  auto [good, shortReply] = run("short=8");
  EXPECT_EQ(0, std::memcmp(good.data(), shortReply.data(), 8));
  EXPECT_EQ(shortReply[8], 0xCC) << "nothing written past the short length";
  EXPECT_EQ(shortReply[511], 0xCC);

  auto first = run("corrupt");
  auto second = run("corrupt");
  // The good and the corrupt reply of one run must differ, or the equality of the two corrupt ones
  // would also hold if nothing were corrupted.
  EXPECT_NE(first.first, first.second);
  EXPECT_EQ(first.second, second.second) << "same seed, same corruption";
}

TEST(FaultEffectsTest, OpenFailuresCostTheOpenRetriesOnly) {
  // The two slots sit on either side of the retry limit. One command tries to open ten times: nine
  // failures leave a last try that succeeds, while ten use up every try.
  SimTestLine line(
      "[line]\nslots = 2\n[slot 1]\nfault = open times=9 -> oserror=5\n"
      "[slot 2]\nfault = open times=10 -> oserror=5\n");
  std::vector<uint8_t> id(512);
  CDriveCommand nine(1, line.Mode()), ten(2, line.Mode());
  EXPECT_TRUE(nine.Identify(id.data())) << "the tenth open succeeds";
  EXPECT_FALSE(ten.Identify(id.data()));
  EXPECT_EQ(line.slot(2).Log().Size(), 0u) << "nothing sent";
  // Only the open that succeeded is counted, not the nine that failed before it.
  EXPECT_EQ(line.slot(1).OpenCount(), 1u);
}

}  // namespace
