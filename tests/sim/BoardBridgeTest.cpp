// The tester board's and the bridge's own replies, through the command object.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "device/DriveCommand.h"
#include "platform/TransportRegistry.h"
#include "sim/SimBytes.h"
#include "sim/SimTestLine.h"
#include "sim/SimTransportFactory.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"

namespace {

using simtest::SimTestLine;

double Milliamps(const uint8_t* hiLo, int kind) {
  double r = (kind >= 2 && kind <= 4) ? 100.0 : 200.0;
  return (hiLo[0] * 256 + hiLo[1]) * 0.0763 / r / 20.0 * 1000.0;
}

TEST(BoardTest, PageFieldsFollowTheBoardConfiguration) {
  SimTestLine line("[line]\nslots = 12\n[slot 10]\ntester_kind = 3\nusb_gen = 2\nmaker = ZiReDi\n");
  CDriveCommand cmd(10, line.Mode());
  std::vector<uint8_t> page(528);
  ASSERT_TRUE(cmd.ReadUSBPage(page.data(), 528));
  EXPECT_EQ(sim::GetLe16(&page[8]), 0x0D7D);
  EXPECT_EQ(sim::GetLe16(&page[10]), 0x144F);
  std::string name;
  for (int i = 98; i <= 120; i += 2) name.push_back(static_cast<char>(page[i]));
  EXPECT_EQ(name, "SATATESTER0A") << "the page name ends in the slot digits";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&page[196]), 6), "ZiReDi");
  EXPECT_EQ(page[256], 2);
  EXPECT_EQ(page[258], 1) << "SATA power on";
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&page[458]), 4), "TUCR");
  EXPECT_NEAR(Milliamps(&page[462], 3), 1.3, 0.01);
  EXPECT_EQ(page[484], 3);
  EXPECT_EQ(page[486], 1);
}

TEST(BoardTest, CurrentsConvertToTheConfiguredMilliamps) {
  for (int kind : {1, 4}) {
    SimTestLine line("[line]\nslots = 1\n[slot 1]\ntester_kind = " + std::to_string(kind) +
                     "\nidle_ma = 150\nmax_ma = 420\n");
    CDriveCommand cmd(1, line.Mode());
    uint8_t idle[16] = {}, peak[16] = {};
    ASSERT_TRUE(cmd.GetCardCurrent(idle, 16));
    ASSERT_TRUE(cmd.GetMaxCurrent(peak, 16));
    EXPECT_NEAR(Milliamps(&idle[10], kind), 150.0, 0.5) << "kind " << kind;
    EXPECT_NEAR(Milliamps(&peak[0], kind), 420.0, 0.5) << "kind " << kind;
    ASSERT_TRUE(cmd.SetCardPower(0, 48, 0, 0));
    ASSERT_TRUE(cmd.GetCardCurrent(idle, 16));
    EXPECT_EQ(idle[10] | idle[11], 0) << "no current with the card off";
  }
}

TEST(BoardTest, CardDetectFollowsSocketPowerAndBoot) {
  SimTestLine line("[line]\nslots = 2\n[slot 2]\ndrive = empty\n[defaults]\nboot_ms = 1500\n");
  uint8_t reply[16] = {};
  CDriveCommand empty(2, line.Mode());
  ASSERT_TRUE(empty.CardDetect(reply, 16));
  EXPECT_EQ(reply[5], 4);
  EXPECT_NE(reply[7], 0);
  EXPECT_EQ(reply[8], 0x00);

  CDriveCommand cmd(1, line.Mode());
  ASSERT_TRUE(cmd.SetCardPower(0, 48, 0, 0));
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[8], 0x00);
  ASSERT_TRUE(cmd.SetCardPower(1, 48, 0, 0));
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[8], 0xD0);
  line.clock().Advance(1500);
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[5], 1);
  EXPECT_EQ(reply[7], 0);
  EXPECT_EQ(reply[8], 0x50);

  // The latch carries the output registers of the last ATA command.
  ASSERT_EQ(cmd.AP_Key(false), 1);
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[11], 1);
  EXPECT_EQ(reply[12], 1);
}

TEST(BoardTest, FirmwareVersionIcNameVoltageAndShort) {
  SimTestLine line("[line]\nslots = 1\n[slot 1]\ntester_fw = 1.33\nshort = 3v3\nstate = boot\n");
  CDriveCommand cmd(1, line.Mode());
  uint8_t reply[16] = {};
  ASSERT_TRUE(cmd.GetTesterFwVersion(reply));
  EXPECT_EQ(reply[8], 1);
  EXPECT_EQ(reply[9], 0x33);
  ASSERT_TRUE(cmd.GetICFWName(reply));
  EXPECT_EQ(sim::GetAtaText(reply, 8), "SBRM03.0");
  EXPECT_TRUE(cmd.AdjustCardVoltage(3));
  EXPECT_EQ(line.slot(1).Board()->VoltageLevel(), 3);
  line.slot(1).Board()->MutableConfig().voltageFails = true;
  EXPECT_FALSE(cmd.AdjustCardVoltage(1));
  ASSERT_TRUE(cmd.Power_Ground_Short(reply, 16));
  EXPECT_EQ(reply[7], 0);
  EXPECT_NE(reply[8], 0);
}

TEST(BoardTest, DevslpPinPutsAnEnabledDriveToSleep) {
  SimTestLine line("[line]\nslots = 1\n");
  CDriveCommand cmd(1, line.Mode());
  uint8_t reply[16] = {};
  ASSERT_TRUE(cmd.DEVSLP_IO_Control(1));
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[8], 0x50) << "feature not enabled: the pin does nothing";
  ASSERT_TRUE(cmd.DEVSLP_SET_Feature(1));
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_NE(reply[8], 0x50);
  ASSERT_TRUE(cmd.DEVSLP_IO_Control(2));
  ASSERT_TRUE(cmd.CardDetect(reply, 16));
  EXPECT_EQ(reply[8], 0x50);
}

TEST(BridgeTest, RawBoardBlocksAreRefusedAndTheDescriptorCarriesTheLastCommand) {
  SimTestLine line("[line]\nslots = 2\nmode = u2a\n", true);
  CDriveCommand cmd(2, line.Mode());
  std::vector<uint8_t> page(528, 0x77);
  EXPECT_FALSE(cmd.ReadUSBPage(page.data(), 528));
  auto log = line.slot(2).Log().Entries();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log[0].StartsWith({0x08, 0xF2, 0xA0}));
  EXPECT_EQ(log[0].scsiStatus, 2);
  uint8_t fw[16] = {};
  EXPECT_FALSE(cmd.GetTesterFwVersion(fw));

  ASSERT_EQ(cmd.AP_Key(false), 1);
  std::vector<uint8_t> buf(512);
  ASSERT_TRUE(cmd.GetSystemInfo(buf.data(), 1));
  uint8_t desc[16] = {};
  ASSERT_TRUE(cmd.CardDetect(desc, 16));
  EXPECT_EQ(desc[0], 0x09);
  EXPECT_EQ(desc[1], 0x0C);
  EXPECT_EQ(desc[13], 0x50);
  EXPECT_EQ(desc[14], 0) << "14 bytes only";
}

TEST(SimFactoryTest, ConfiguredTransportBuildsTheNamedScenario) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  testsupport::ScopedEnv scenario("FERRO_SIMSCENARIO", "line-32");
  testsupport::ScopedEnv transport("FERRO_TRANSPORT", "sim");
  testsupport::ScopedEnv sysfs("FERRO_SYSFSROOT", dir.file("sys"));
  sim::RegisterSimTransport();
  EXPECT_FALSE(sim::FindScenarioFile("line-32").empty());
  ASSERT_TRUE(plat::InstallConfiguredTransport());
  auto line = sim::ActiveSimLine();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->SlotCount(), 32);
  EXPECT_TRUE(std::filesystem::exists(line->Slot(32).BlockPath()));
  plat::SetTransport(nullptr);
}

}  // namespace
