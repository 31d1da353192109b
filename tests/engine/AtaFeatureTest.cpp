// ATA feature tests on simulated drives: standby, the thermal sensor by position
// and recipe, the SMART temperature limits and the table walk, the SMART
// threshold status, the security erase state machine with its time limit, the
// SMART reset poll and the host protected area. The steps that wait on the card
// state or read the output registers run on tester boards and on both kinds of
// bridge.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SimStepFixture.h"
#include "sim/DriveReplies.h"
#include "sim/SmartData.h"

using enginetest::SimStepFixture;

namespace {

const std::string kParam = "[Device Info]\r\nControllerType=QX7310\r\n";

// Bytes of a SMART page whose attribute table holds no temperature entry.
std::vector<uint8_t> PageWithoutTemperature(const sim::DriveState& d) {
  std::vector<uint8_t> page = sim::BuildSmartData(d);
  for (int k = 0; k < 30; ++k)
    if (page[2 + 12 * k] == sim::kSmartTemperatureId) page[2 + 12 * k] = 0;
  return page;
}

}  // namespace

class AtaFeatureTest : public SimStepFixture {};

TEST_F(AtaFeatureTest, StandBy) {
  simtest::SimTestLine line(enginetest::SimLineText(3, "tester", "[slot 3]\nfault = ata=0xE0 at=2 -> status=2\n"));
  auto e = SlotEngine(line, 3);
  ASSERT_TRUE(e->StandByImmediate());
  EXPECT_TRUE(ReportHas("StandBy."));
  EXPECT_FALSE(e->StandByImmediate());
  EXPECT_EQ(e->Result().code, "I_x88");
  EXPECT_EQ(e->Result().message, "issue StandBy_Imd command failed!!!");
}

TEST_F(AtaFeatureTest, ThermalSensorByPositionAndRecipe) {
  struct Case {
    bool u2a;
    int sensorAt;         // -1: none
    int configured;       // Put_Thermal_Sensor
    const char* message;  // empty: passes
  } cases[] = {
      {false, -1, 0, ""},
      {false, 0, 1, ""},
      {false, 2, 1, ""},
      {true, 1, 1, ""},
      {false, -1, 1, "Don't detect Thermal Sensor but ini file have setting."},
      {false, 1, 0, "Detect Thermal Sensor but ini file don't have setting."},
      {true, -1, 1, "Don't detect Thermal Sensor but ini file have setting."},
  };
  for (const auto& [c, kind] : simtest::OnTheirLines(cases)) {
    SCOPED_TRACE(std::to_string(c.sensorAt) + " " + std::to_string(c.configured) + " " + simtest::KindName(kind));
    WriteFile("param.ini", kParam + "[Options]\r\nPut_Thermal_Sensor=" + std::to_string(c.configured) + "\r\n");
    simtest::SimTestLine line(enginetest::SimLineText(3, kind), kind);
    Drive(line, 3).features.thermalSensorIndex = c.sensorAt;
    auto e = SlotEngine(line, 3);
    const uint64_t start = line.clock().NowMs();
    const bool ok = e->DetectThermalSensor();
    // Each position answers within a second; none waits out a command time-out.
    EXPECT_LT(line.clock().NowMs() - start, 3u * 2000u);
    EXPECT_EQ(ok, std::string(c.message).empty());
    EXPECT_EQ(e->m_bThermalSensor, c.sensorAt >= 0 ? 1 : 0);
    if (c.sensorAt >= 0) { EXPECT_EQ(e->m_ThermalSensorIndex, c.sensorAt); }
    if (!ok) {
      EXPECT_EQ(e->Result().code, "M_S05");
      EXPECT_EQ(e->Result().message, c.message);
    }
    // The positions tried: up to and including the one that answered.
    const size_t tried = line.slot(3).Log().Count([](const sim::LoggedCommand& l) {
      return (l.cdb[0] == 0x08 && l.cdb[4] == 0x31 && l.cdb[5] == 0x52) || (l.cdb[0] == 0xA1 && l.cdb[3] == 0x52);
    });
    EXPECT_EQ(tried, c.sensorAt >= 0 ? static_cast<size_t>(c.sensorAt + 1) : 3u);
  }
}

TEST_F(AtaFeatureTest, SmartTemperatureLimits) {
  struct Case {
    int temperature;
    bool passes;
  } cases[] = {{9, false}, {10, true}, {38, true}, {150, true}, {151, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.temperature);
    simtest::SimTestLine line(enginetest::SimLineText(3, "tester"));
    Drive(line, 3).temperatureC = static_cast<uint8_t>(c.temperature);
    auto e = SlotEngine(line, 3);
    EXPECT_EQ(e->CheckThermalSensor(), c.passes);
    EXPECT_EQ(e->m_SmartTemperature, c.temperature);
    EXPECT_NE(Report().find("[ Success ]      Got Thermal Sensor, and temperature= " + std::to_string(c.temperature) +
                            " degree C"),
              std::string::npos);
    if (c.passes) {
      EXPECT_TRUE(ReportHas("Check Thermal Sensor ok."));
    } else {
      EXPECT_EQ(e->Result().code, "M_x28");
      EXPECT_EQ(e->Result().message, "Thermal Sensor Not working correctly !!!");
    }
  }
}

TEST_F(AtaFeatureTest, SmartTemperatureEntryIsLookedForInTheTableOnly) {
  simtest::SimTestLine line(enginetest::SimLineText(3, "tester"));
  sim::DriveState& d = Drive(line, 3);
  auto e = SlotEngine(line, 3);

  // No temperature entry at all.
  d.features.smartPage = PageWithoutTemperature(d);
  EXPECT_FALSE(e->CheckThermalSensor());
  EXPECT_EQ(e->Result().code, "M_S05");
  EXPECT_EQ(e->Result().message, "Don't detect Thermal Sensor on device Smart !!!");

  // C2 in the vendor bytes behind the 30 entries (where a 31st entry would start)
  // is not an attribute.
  d.features.smartPage[2 + 12 * 31] = 0xC2;
  d.features.smartPage[2 + 12 * 31 + 5] = 40;
  EXPECT_FALSE(e->CheckThermalSensor());
  EXPECT_EQ(e->Result().code, "M_S05");

  // The last entry of the table counts, and a later entry overrides an earlier one.
  d.features.smartPage[2 + 12 * 29] = 0xC2;
  d.features.smartPage[2 + 12 * 29 + 5] = 0x2C;
  d.features.smartPage[2 + 12 * 29 + 6] = 0x00;
  d.features.smartPage[2 + 12 * 3] = 0xC2;
  d.features.smartPage[2 + 12 * 3 + 5] = 200;
  ASSERT_TRUE(e->CheckThermalSensor()) << e->Result().message;
  EXPECT_EQ(e->m_SmartTemperature, 44);

  line.slot(3).Faults().Add([] {
    sim::FaultRule rule;
    std::string error;
    sim::ParseFaultRule("ata=0xB0 -> status=2", rule, error);
    return rule;
  }());
  EXPECT_FALSE(e->CheckThermalSensor());
  EXPECT_EQ(e->Result().code, "I_x72");
}

// Only the full signature F4 2C (LBA mid, LBA high) is a threshold exceeded; one of
// its two bytes alone (F4 C2, 4F 2C) passes. The drive states its registers through
// the scenario key.
TEST_F(AtaFeatureTest, SmartReturnStatusOnBothTransports) {
  struct Case {
    const char* status;  // smart_status of the slot
    const char* regs;    // LBA mid and high as the status line prints them
    bool exceeded;
  } cases[] = {
      {"normal", "[4f][c2]", false},
      {"exceeded", "[f4][2c]", true},
      {"F4 C2", "[f4][c2]", false},
      {"4F 2C", "[4f][2c]", false},
  };
  for (simtest::LineKind kind : simtest::kEveryLineKind) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(simtest::KindName(kind)) + " " + c.status);
      simtest::SimTestLine line(
          enginetest::SimLineText(3, kind, std::string("[slot 3]\nsmart_status = ") + c.status + "\n"), kind);
      auto e = SlotEngine(line, 3);
      EXPECT_EQ(e->CheckSmartReturnStatus(), !c.exceeded);
      EXPECT_NE(Report().find(std::string("[ Success ] SMART_Return_Status: Out Reg:[0][0][0]") + c.regs + "[a0]"),
                std::string::npos);
      const bool flagged =
          Report().find("[ Success ] [Error] The device has detected a threshold exceeded condition.") !=
          std::string::npos;
      EXPECT_EQ(flagged, c.exceeded);
      if (c.exceeded) {
        EXPECT_EQ(e->Result().code, "F_x26");
        EXPECT_EQ(e->Result().message, "Device can't be used, reserved block not enough, Replace Flash.");
      } else {
        EXPECT_EQ(e->Result().code, "");
      }
    }
  }
}

// The output registers of SMART RETURN STATUS come with the command from a strict
// bridge; a tester board and a lenient bridge give them to the card detect after
// it. When that read fails, nothing is known: the check fails instead of passing
// a drive it could not read.
TEST_F(AtaFeatureTest, SmartReturnStatusWithoutItsRegistersFails) {
  struct Case {
    simtest::LineKind kind;
    const char* fault;  // the card detect refused
    const char* code;
  } cases[] = {
      {simtest::LineKind::Tester, "cdb=08F250", "T_x07"},
      {simtest::LineKind::Bridge, "cdb=A11E", "T_x07"},
      {simtest::LineKind::StrictBridge, "cdb=A11E", "F_x26"},  // never needs the card detect
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(simtest::KindName(c.kind));
    simtest::SimTestLine line(enginetest::SimLineText(3, c.kind,
                                                      std::string("[slot 3]\nsmart_status = exceeded\nfault = ") +
                                                          c.fault + " times=always -> oserror=1117\n"),
                              c.kind);
    auto e = SlotEngine(line, 3);
    EXPECT_FALSE(e->CheckSmartReturnStatus());
    EXPECT_EQ(e->Result().code, c.code);
    if (std::string(c.code) == "T_x07") {
      EXPECT_EQ(e->Result().message, "Read SMART_Return_Status Out Reg Failed");
      EXPECT_EQ(Report().find("SMART_Return_Status: Out Reg:"), std::string::npos);
    }
  }
}

TEST_F(AtaFeatureTest, SecurityEraseStateMachine) {
  struct Case {
    const char* name;
    uint16_t word;  // IDENTIFY word 128
    bool refreeze;
    const char* code;  // empty: passes
    const char* message;
    int passwords;  // SET PASSWORD commands the drive took
  } cases[] = {
      {"enabled, not frozen", 0x0001, false, "", "", 1},
      {"frozen, unlocked by the vendor command", 0x0009, false, "", "", 1},
      {"frozen again after the unlock", 0x0009, true, "P_U12", "Security Frozen again!!!", 0},
      {"locked", 0x0005, false, "P_U13", "Security Lock !!!", 0},
      {"locked and count expired", 0x0015, false, "P_U13", "Security Lock !!!", 0},
      {"count expired", 0x0011, false, "P_U14", "Security Password count expired !!!", 0},
  };
  for (const auto& [c, kind] : simtest::OnEveryLine(cases)) {
    SCOPED_TRACE(std::string(c.name) + " " + simtest::KindName(kind));
    simtest::SimTestLine line(enginetest::SimLineText(3, kind), kind);
    sim::DriveState& d = Drive(line, 3);
    d.securityWord = c.word;
    d.features.refreezeAfterUnlock = c.refreeze;
    std::vector<uint8_t> data(512, 0x5A);
    d.userData.Write(77, 1, data.data());
    auto e = SlotEngine(line, 3);
    const bool ok = e->DoSecurityErase();
    EXPECT_EQ(ok, std::string(c.code).empty());
    EXPECT_EQ(d.features.passwordsSet, c.passwords);
    if (ok) {
      EXPECT_EQ(d.features.securityErases, 1);
      std::vector<uint8_t> back(512, 1);
      d.userData.Read(77, 1, back.data());
      EXPECT_EQ(back, std::vector<uint8_t>(512, 0));  // the user data is gone
      EXPECT_EQ(d.securityWord & 0x0002, 0);          // no password left behind
      EXPECT_NE(Report().find("Do Security Erase OK- Total take "), std::string::npos);
    } else {
      EXPECT_EQ(e->Result().code, c.code);
      EXPECT_EQ(e->Result().message, c.message);
    }
    if (c.word & 0x0008) {
      EXPECT_NE(Report().find("[ Success ]      Security Frozen !!!"), std::string::npos);
      EXPECT_NE(Report().find("[ Success ]      UnLock_Forzen done."), std::string::npos);
      EXPECT_EQ(Report().find("Disable Forzen ok.") != std::string::npos, !c.refreeze);
    }
  }
}

TEST_F(AtaFeatureTest, SecurityEraseTimeLimitAndEnd) {
  struct Case {
    uint16_t word89;
    uint32_t eraseMs;
    uint8_t endState;
    const char* message;  // empty: passes
    double limit;         // seconds of the time limit (for the time-outs)
  } cases[] = {
      {0, 290000, 0x50, "", 0},
      {0, 310000, 0x50, "Security Erase Timeout", 300},
      {1, 310000, 0x50, "Security Erase Timeout", 300},
      {3, 350000, 0x50, "", 0},
      {3, 370000, 0x50, "Security Erase Timeout", 360},
      {2, 1000, 0x51, "Security Erase Failed , Card State Is 0x51", 0},
      {2, 1000, 0x00, "Security Erase Failed , Card State Is 0x00", 0},
  };
  for (const auto& [c, kind] : simtest::OnEveryLine(cases)) {
    SCOPED_TRACE(std::to_string(c.word89) + " " + std::to_string(c.eraseMs) + " " + simtest::KindName(kind));
    simtest::SimTestLine line(enginetest::SimLineText(3, kind), kind);
    sim::DriveState& d = Drive(line, 3);
    d.securityEraseTime = c.word89;
    d.features.securityEraseMs = c.eraseMs;
    d.features.securityEraseStatus = c.endState;
    auto e = SlotEngine(line, 3);
    const bool ok = e->DoSecurityErase();
    EXPECT_EQ(ok, std::string(c.message).empty());
    if (!ok) {
      EXPECT_EQ(e->Result().code, "I_U76");
      EXPECT_EQ(e->Result().message, c.message);
    }
    if (c.limit > 0) {
      EXPECT_GT(e->m_ElapsedSec, c.limit);
      EXPECT_LT(e->m_ElapsedSec, c.limit + 1);
    }
  }
}

TEST_F(AtaFeatureTest, ResetSmartPoll) {
  struct Case {
    uint32_t busyMs;
    uint8_t endState;
    bool keyRefused;
    const char* code;
    const char* message;  // empty: passes
  } cases[] = {
      {200, 0x50, false, "", ""},
      {1500, 0x51, false, "I_U77", "Reset_Smart Failed , Card State Is 0x51"},
      {1500, 0x00, false, "I_U77", "Reset_Smart Fail , Card State Is 0x00"},
      {1500, 0xFF, false, "I_U77", "Reset_Smart Fail , Card State Is 0xFF"},
      {60000, 0x50, false, "I_U77", "Reset_Smart Timeout"},
      {200, 0x50, true, "I_U02", "AP-key NOT Enable by Device."},
  };
  for (const auto& [c, kind] : simtest::OnEveryLine(cases)) {
    SCOPED_TRACE(std::string(c.message) + " " + simtest::KindName(kind));
    simtest::SimTestLine line(enginetest::SimLineText(3, kind), kind);
    sim::DriveState& d = Drive(line, 3);
    d.features.resetSmartMs = c.busyMs;
    d.features.resetSmartStatus = c.endState;
    d.refuseKey = c.keyRefused;
    auto e = SlotEngine(line, 3);
    const std::string before = Report();
    const bool ok = e->DoResetSmart();
    EXPECT_EQ(ok, std::string(c.message).empty());
    if (ok) {
      EXPECT_EQ(Report(), before);  // no report line
      EXPECT_EQ(d.features.smartResets, 1);
    } else if (c.keyRefused && simtest::IsBridge(kind)) {
      // A bridge has no read-back: the refused key fails the key command itself.
      EXPECT_EQ(e->Result().code, "I_U01");
      EXPECT_EQ(e->Result().message, "Issue Set AP key command Fail.");
    } else {
      EXPECT_EQ(e->Result().code, c.code);
      EXPECT_EQ(e->Result().message, c.message);
    }
  }
}

TEST_F(AtaFeatureTest, HostProtectedArea) {
  simtest::SimTestLine line(enginetest::SimLineText(3, "tester"));
  sim::DriveState& d = Drive(line, 3);
  auto e = SlotEngine(line, 3);
  const uint64_t native = sim::ExportedSectors(d);
  const uint32_t maxLba = static_cast<uint32_t>(native - 1001);
  ASSERT_TRUE(e->EnableHPA(maxLba)) << e->Result().message;
  EXPECT_TRUE(ReportHas("Enable HPA Pass."));
  EXPECT_EQ(e->Drive().logicalSizeSectors, native - 1000);
  EXPECT_EQ(sim::ExportedSectors(d), native - 1000);
  EXPECT_EQ(sim::NativeSectors(d), native);

  // A maximum beyond the drive's native size: the drive refuses it, the tester
  // board completes the non-data command anyway, and IDENTIFY shows the old size.
  EXPECT_FALSE(e->EnableHPA(static_cast<uint32_t>(native + 5)));
  EXPECT_EQ(e->Result().code, "I_x97");
  EXPECT_EQ(e->Result().message, "HPA Enable Failed !!");
  EXPECT_EQ(e->Drive().logicalSizeSectors, native - 1000);

  // The command itself refused (the board does not carry it).
  line.slot(3).Faults().Add([] {
    sim::FaultRule rule;
    std::string error;
    sim::ParseFaultRule("ata=0xF9 -> status=2", rule, error);
    return rule;
  }());
  EXPECT_FALSE(e->EnableHPA(maxLba));
  EXPECT_EQ(e->Result().message, "Issue SET_MAX_ADDRESS command Failed !!");
}
