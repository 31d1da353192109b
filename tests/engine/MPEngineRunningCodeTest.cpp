// The running-code check against simulated drives: prefix x mode x version
// matrix, the boot code's model name, the copy-out of the reply, and the bounded
// IDENTIFY retries behind a bridge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/RunningCodeNames.h"
#include "engine/SlotEngineFixture.h"
#include "engine/StopRequest.h"
#include "sim/CommandInfo.h"
#include "sim/SimTestLine.h"

namespace {

using enginetest::SlotEngineFixture;
using simtest::SimTestLine;

class RunningCodeTest : public SlotEngineFixture {};

// The drive keys that make `name` the running code of `state`.
std::string Drive(const std::string& state, const std::string& name) {
  // A state other than the three listed falls through to fw_name, which is how "production" gets
  // its name.
  const char* key = state == "boot"     ? "boot_name"
                    : state == "burner" ? "burner_name"
                    : state == "burnin" ? "burnin_name"
                                        : "fw_name";
  return "[line]\nslots = 1\nmode = auto\n[slot 1]\nstate = " + state + "\n" + key + " = " + name + "\n";
}

// Mode 0 wants the boot code, 1 the burner and 2 the firmware, while 3 and 4 also let an unknown
// name such as XYZ12001 pass as firmware. P_B03 means the name was not recognised and leaves the
// flags clear. The I_B65 to I_B67 codes mean it was recognised but is not what the mode wants, so
// its flags are already set; the same holds for the version errors P_B04 and P_B05.
TEST_F(RunningCodeTest, PrefixModeAndVersionMatrix) {
  struct Case {
    const char* state;
    const char* name;
    int mode;
    bool checkVersion;
    const char* codeVersion;  // ISP_CodeVersion
    const char* setFwName;    // "Set Firmware Name"
    const char* expectedName;
    bool u2a;
    int station;
    const char* code;   // "" = passes
    const char* flags;  // B boot, N burner, R firmware, T burn-in
  };
  // The version is what follows the three-letter prefix: SBB12345 gives "12345", which fails
  // against "12346". A custom name takes the recipe version's place: "ABC12" leaves "12", so
  // ABC12xyz passes although the recipe says 99999, and ABC13xyz fails because "13" differs.
  const Case cases[] = {
      {"burner", "SBB12345", 1, true, "12345", "", "", false, 3, "", "N"},
      {"burner", "SBB12345", 1, true, "12346", "", "", false, 3, "P_B04", "N"},
      {"burner", "SBB12345", 1, false, "99999", "", "", false, 3, "", "N"},
      {"burner", "sbb12345", 1, true, "12345", "", "", true, 3, "", "N"},
      {"production", "sbf12001", 2, false, "", "", "", false, 3, "", "R"},
      {"production", "SBF12001", 2, true, "12001", "", "", false, 3, "", "R"},
      {"production", "SBF12001", 2, true, "12002", "", "", false, 3, "P_B05", "R"},
      {"production", "XYZ12001", 3, false, "", "", "", false, 3, "", "R"},
      {"production", "XYZ12001", 4, false, "", "", "", true, 3, "", "R"},
      {"production", "XYZ12001", 2, false, "", "", "", false, 3, "P_B03", ""},
      {"production", "XYZ12001", 0, false, "", "", "", true, 3, "P_B03", ""},
      {"production", "XYZ12001", 2, false, "", "", "XYZ9", false, 3, "", "R"},       // the expected name's prefix
      {"production", "ABC12xyz", 2, true, "99999", "ABC12", "", false, 3, "", "R"},  // custom name: 2 characters
      {"production", "ABC13xyz", 2, true, "", "ABC12", "", false, 3, "P_B05", "R"},
      {"production", "ABC12xyz", 2, true, "", "AB", "", false, 3, "P_B03",
       ""},                                                                   // a 2-character name is no prefix of it
      {"production", "ABX12xyz", 2, true, "", "ABX", "", false, 3, "", "R"},  // nothing left to compare
      {"production", "SBF12001", 1, false, "", "", "", false, 3, "I_B66", "R"},
      {"production", "SBF12001", 0, false, "", "", "", false, 3, "I_B65", "R"},
      {"burnin", "RDTS1.03", 2, false, "", "", "", false, 3, "", "RT"},
      {"burnin", "SBS01.00", 2, false, "", "", "", true, 3, "", "RT"},
      {"burnin", "RBS01.00", 3, false, "", "", "", false, 3, "", "RT"},
      {"burner", "SBB12345", 0, false, "", "", "", false, 3, "I_B65", "N"},
      {"burner", "SBB12345", 0, false, "", "", "", true, 3, "", "N"},  // U2A mode never demands the boot code
      {"burner", "SBB12345", 2, false, "", "", "", false, 3, "I_B67", "N"},
      {"boot", "SBRM03.0", 2, false, "", "", "", false, 6, "P_B09", "B"},
      {"boot", "SBRM03.0", 0, false, "", "", "", false, 3, "", "B"},
      {"boot", "SBRM03.0", 1, false, "", "", "", true, 3, "I_B66", "B"},
  };
  // The loop body does not read u2a; OnTheirLines pairs the cases with the kinds of line they are
  // meant for.
  for (const auto& [c, kind] : simtest::OnTheirLines(cases)) {
    SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode) + " " + simtest::KindName(kind));
    SimTestLine line(Drive(c.state, c.name), kind);
    // Empty values are written too, so that a version or custom name from an earlier case does not
    // carry over into this one.
    SetParam("Device Info", "ISP_CodeVersion", c.codeVersion);
    SetParam("Options", "Set Firmware Name", c.setFwName);
    auto engine = SlotEngine(1, line.Mode());
    engine->SetStationCode(c.station);
    // Passing cases expect an empty code, so anything set before the check has to be cleared
    // first.
    engine->ClearError();
    const bool ok = engine->ChkRC(c.mode, c.checkVersion, false, c.expectedName);
    EXPECT_EQ(ok, std::string(c.code).empty());
    EXPECT_EQ(engine->Result().code, c.code);
    // The name is stored as the drive reports it, lower case included, and also when the check
    // refuses it.
    EXPECT_EQ(engine->Drive().running.name, c.name);
    // Letters are added in the fixed order B, N, R, T, which the table must follow. Burn-in code
    // also counts as firmware, hence "RT" and not "T".
    std::string flags;
    if (engine->Drive().running.bootMode) flags += "B";
    if (engine->Drive().running.burnMode) flags += "N";
    if (engine->Drive().running.romMode) flags += "R";
    if (engine->Drive().running.rdtCodeRunning) flags += "T";
    EXPECT_EQ(flags, c.flags);
  }
}

TEST_F(RunningCodeTest, VersionsKeptAndTheUMark) {
  {
    SimTestLine line(Drive("burner", "SBB12345"));
    auto engine = SlotEngine();
    ASSERT_TRUE(engine->ChkRC(3, false, false, ""));
    // The stored burner version is the last three characters, "345", although the version check in
    // the matrix compares all five digits. The boot code below keeps four, "0304".
    EXPECT_EQ(engine->Drive().running.burnerCodeVersion, "345");
    EXPECT_EQ(engine->Drive().running.fwNameCharU, 0);
  }
  {
    SimTestLine line(Drive("boot", "SBRU0304"));
    auto engine = SlotEngine();
    ASSERT_TRUE(engine->ChkRC(3, false, false, ""));
    EXPECT_EQ(engine->Drive().running.bootCodeVersion, "0304");
    EXPECT_EQ(engine->Drive().running.fwNameCharU, 0);  // never on the boot code
  }
  {
    SimTestLine line(Drive("production", "XXU12345"));
    auto engine = SlotEngine();
    // The whole name is passed as the expected one so that its prefix is accepted in mode 2, where
    // an unknown prefix is refused. The U in XXU12345 then sets the mark.
    ASSERT_TRUE(engine->ChkRC(2, false, false, "XXU12345"));
    EXPECT_EQ(engine->Drive().running.fwNameCharU, 1);
  }
  {
    SimTestLine line(Drive("burner", "SB"));  // a name too short for a version
    auto engine = SlotEngine();
    // The version check is on, yet the result is P_B03 and not a version error: two characters
    // cannot hold a prefix, so the name is refused before any version is compared.
    EXPECT_FALSE(engine->ChkRC(2, true, false, ""));
    EXPECT_EQ(engine->Result().code, "P_B03");
  }
}

TEST_F(RunningCodeTest, BootCodeModelName) {
  struct Case {
    const char* model;
    bool ok;
  };
  // The model has to begin with QX00, in upper or lower case, and what follows does not matter.
  // QX01 differs in the fourth character and QX0 is one character short, so both are refused.
  const Case cases[] = {
      {"QX00-7310 BOOT", true}, {"qx00 boot", true}, {"   QX00", true}, {"QX01 BOOT", false}, {"QX0", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    SimTestLine line(std::string("[line]\nslots = 1\n[slot 1]\nstate = boot\nboot_model = ") + c.model + "\n");
    auto engine = SlotEngine();
    // The third argument switches the model name check on. Mode 0 accepts the boot code itself, so
    // the model alone decides the result.
    EXPECT_EQ(engine->ChkRC(0, false, true, ""), c.ok);
    if (!c.ok) {
      EXPECT_EQ(engine->Result().code, "M_x03");
      EXPECT_EQ(engine->Result().message, "[ChkRC]Model Name NOT correct on Boot Code !!!");
      EXPECT_NE(Report(1).find("[ Fail ]  Error Message : [ChkRC]Model Name NOT correct on Boot Code !!! \r\n"),
                std::string::npos);
    }
  }
}

// The tool settings' SetCustomFwName 0 turns the custom firmware name off: a
// name only it would accept is refused, and its version is not the one compared.
TEST_F(RunningCodeTest, CustomNameOnlyWhileTheToolSettingsAllowIt) {
  struct Case {
    const char* name;
    const char* customOn;  // SetCustomFwName
    const char* codeVersion;
    bool checkVersion;
    const char* code;
  };
  // "ABC77" splits into the prefix "ABC" and the version "77". In the last row SBF12001 matches
  // the recipe's 12001 but still fails, because the custom version takes precedence and "12" is
  // compared with "77". With the setting at 0 the same name passes.
  const Case cases[] = {
      {"ABC77xyz", "1", "99999", true, ""},       // the custom name's version "77"
      {"ABC77xyz", "0", "", false, "P_B03"},      // no custom name: an unknown name
      {"SBF12001", "0", "12001", true, ""},       // the recipe's version again
      {"SBF12001", "1", "12001", true, "P_B05"},  // the custom name's "77" against "12001"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " SetCustomFwName=" + c.customOn);
    SimTestLine line(Drive("production", c.name));
    SetParam("Options", "Set Firmware Name", "ABC77");
    SetParam("Device Info", "ISP_CodeVersion", c.codeVersion);
    SetTool("SetCustomFwName", c.customOn);
    auto engine = SlotEngine();
    EXPECT_EQ(engine->ChkRC(2, c.checkVersion, false, ""), std::string(c.code).empty());
    EXPECT_EQ(engine->Result().code, c.code);
    // What the U2A proof of a drive under test takes: every name the check takes.
    EXPECT_EQ(RunningCodeNameAccepted(c.name), std::string(c.code) != "P_B03");
  }
}

// The boot code's IDENTIFY that carries the model name fails: the step fails with
// its own code, and the report says so.
TEST_F(RunningCodeTest, BootCodeIdentifyFailure) {
  // Only the ATA command 0xEC fails. The running code's name is read by another command on this
  // line, so the check gets as far as the model name before it stops.
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nstate = boot\nfault = ata=0xEC -> status=2\n");
  auto engine = SlotEngine();
  EXPECT_FALSE(engine->ChkRC(0, false, true, ""));
  EXPECT_EQ(engine->Result().code, "I_x06");
  EXPECT_EQ(engine->Result().message, "[ChkRC]Issue Identify Command Failed.");
  // The boot flag is set from the name before the failing IDENTIFY and is not taken back.
  EXPECT_EQ(engine->Drive().running.bootMode, 1);
  EXPECT_NE(Report(1).find("[ Fail ]  Error Message : [ChkRC]Issue Identify Command Failed. \r\n"), std::string::npos);
}

TEST_F(RunningCodeTest, UnsupportedControllerStillReadsTheName) {
  SimTestLine line(Drive("production", "SBF12001"));
  // Replaces the parameter file with one that names a different controller. The running code
  // itself is acceptable in mode 3, so the controller type is the only reason to fail.
  WriteFile("param.ini", "[Device Info]\r\nControllerType=QX731\r\n");
  auto engine = SlotEngine();
  EXPECT_FALSE(engine->ChkRC(3, false, true, ""));
  EXPECT_EQ(engine->Result().code, "S_B07");
  EXPECT_EQ(engine->Result().message, "[ChkRC]Controller Type NOT supported by AP.");
  // The name is there despite the failure, so a caller can still show what the drive is running.
  EXPECT_EQ(engine->Drive().running.name, "SBF12001");
  EXPECT_NE(Report(1).find("[ Fail ]  Error Message : [ChkRC]Controller Type NOT supported by AP. \r\n"),
            std::string::npos);
}

TEST_F(RunningCodeTest, ReplyCopiedOnlyForFirmwareThatIsNotBurnIn) {
  struct Case {
    const char* state;
    bool u2a;
    bool copied;
  };
  const Case cases[] = {
      {"production", false, true}, {"production", true, true}, {"burnin", false, false}, {"burner", true, false}};
  for (const auto& [c, kind] : simtest::OnTheirLines(cases)) {
    SCOPED_TRACE(std::string(c.state) + " " + simtest::KindName(kind));
    SimTestLine line(std::string("[line]\nslots = 1\nmode = auto\n[slot 1]\nstate = ") + c.state + "\n", kind);
    auto engine = SlotEngine(1, line.Mode());
    // The filler 0xEE makes an untouched buffer recognisable: where nothing may be copied, all 512
    // bytes must still hold it.
    std::vector<uint8_t> reply(512, 0xEE);
    ASSERT_TRUE(engine->ChkRC(3, false, false, "", reply.data()));
    if (!c.copied) {
      EXPECT_EQ(reply, std::vector<uint8_t>(512, 0xEE));
    } else if (c.u2a) {
      EXPECT_EQ(reply[0], 0x40);  // IDENTIFY word 0
      // The firmware revision starts at IDENTIFY word 23, which is byte 46. ATA strings swap the
      // two characters of a word, so "SB" is stored as 'B', 'S'.
      EXPECT_EQ(reply[46], 'B');  // firmware revision "SBFM1.03", ATA order
      EXPECT_EQ(reply[47], 'S');
    } else {
      // A tester line returns the name at the start of its own reply, not inside IDENTIFY data,
      // but with the same swapped pairs. Callers must know the line kind before they read the
      // buffer.
      EXPECT_EQ(reply[0], 'B');  // the raw name reply
      EXPECT_EQ(reply[1], 'S');
      // Zero here, not the 0xEE filler, shows that the copy goes beyond the name's own bytes.
      EXPECT_EQ(reply[100], 0x00);  // the rest of the cleared reply
    }
  }
}

TEST_F(RunningCodeTest, BridgeIdentifyRetriesAreBounded) {
  for (simtest::LineKind kind : simtest::kBridgeKinds) {
    SCOPED_TRACE(simtest::KindName(kind));
    {
      // Nine failures are still within the limit: the tenth IDENTIFY succeeds and the check
      // passes. The braces end this line before the next one is set up, so the count below starts
      // from a fresh log.
      SimTestLine line("[line]\nslots = 1\nmode = u2a\n[slot 1]\nfault = ata=0xEC times=9 -> oserror=5\n", kind);
      auto engine = SlotEngine(1, line.Mode());
      EXPECT_TRUE(engine->ChkRC(2, false, false, ""));
    }
    SimTestLine line("[line]\nslots = 1\nmode = u2a\n[slot 1]\nfault = ata=0xEC times=always -> oserror=5\n", kind);
    auto engine = SlotEngine(1, line.Mode());
    const uint64_t start = CMPEngine::NowMs();
    EXPECT_FALSE(engine->ChkRC(2, false, false, ""));
    EXPECT_EQ(engine->Result().code, "I_B06");
    EXPECT_EQ(engine->Result().message, "[ChkRC]GetIdentify Command Fail");
    // Counts just the IDENTIFY commands, since the log may hold others. The limit is ten attempts
    // in total, not ten retries after the first.
    EXPECT_EQ(line.slot(1).Log().Count(
                  [](const sim::LoggedCommand& c) { return sim::ClassifyCdb(c.cdb.data()).ataCommand == 0xEC; }),
              10u);
    // Ten attempts have nine gaps of at least 50 ms between them, so the check takes 450 ms or
    // more.
    EXPECT_GE(CMPEngine::NowMs() - start, 9u * 50u);
  }

  // A stop ends the retries: one IDENTIFY, no wait.
  for (simtest::LineKind kind : simtest::kBridgeKinds) {
    SCOPED_TRACE(std::string("stopped ") + simtest::KindName(kind));
    SimTestLine line("[line]\nslots = 1\nmode = u2a\n[slot 1]\nfault = ata=0xEC times=always -> oserror=5\n", kind);
    auto engine = SlotEngine(1, line.Mode());
    CStopRequest stop;
    engine->SetStopRequest(stop);
    // The stop is requested before the check begins. The first IDENTIFY is still sent, but its
    // failure then ends the loop with the same I_B06 as a used-up limit.
    stop.Request();
    const uint64_t start = CMPEngine::NowMs();
    EXPECT_FALSE(engine->ChkRC(2, false, false, ""));
    EXPECT_EQ(engine->Result().code, "I_B06");
    EXPECT_EQ(line.slot(1).Log().Count(
                  [](const sim::LoggedCommand& c) { return sim::ClassifyCdb(c.cdb.data()).ataCommand == 0xEC; }),
              1u);
    // Less than a single retry wait, so the stop must also skip the 50 ms pause after the failed
    // attempt.
    EXPECT_LT(CMPEngine::NowMs() - start, 50u);
  }

  // On a tester line the name comes from a board command, so that is the one made to fail. The
  // code is again I_B06, and only the message tells which read failed.
  SimTestLine tester("[line]\nslots = 1\n[slot 1]\nfault = board=0x60 -> status=2\n");
  auto other = SlotEngine();
  EXPECT_FALSE(other->ChkRC(3, false, false, ""));
  EXPECT_EQ(other->Result().code, "I_B06");
  EXPECT_EQ(other->Result().message, "[ChkRC]GetICFWName Command Fail");
  EXPECT_EQ(other->Drive().running.name, "NA");  // nothing read, nothing stored
}

}  // namespace
