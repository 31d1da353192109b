// Flash programming and verify on simulated drives: a boot-code drive taken
// through the burner to a new firmware that runs under the image's name; the
// block splitting of normal codes of 16 KiB, +128 and +129 sectors; each failure
// with its code, the compare failure with its dumps (the code kept when a dump
// cannot be written); normal-code sizes refused before any transfer; the 0xBB
// checks skipped on bridges; the version check off for burn-in images on the
// stations that run them.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/GoldenLog.h"
#include "engine/IspFixture.h"
#include "sim/SimTestLine.h"

namespace {

using enginetest::SimLineText;
using enginetest::VendorEntry;

// Slot keys of the tests that start from boot code; ISPProgramPRAM then has to bring the drive to
// the burner before flash can be programmed.
const char* kBootDrive = "state = boot\njump_ms = 800\n";

// `normalDataBytes` counts what follows the first 16 KiB of the normal code, so 0 still gives a
// valid image. The default name ends in the M2.00 that SetUp puts in the recipe; another ending is
// for tests of the version check.
sim::FirmwareImageSpec Spec(uint32_t normalDataBytes, const char* name = "SBFM2.00") {
  sim::FirmwareImageSpec spec;
  spec.name = name;
  spec.burnerName = "SBBM01.0";
  spec.normalDataBytes = normalDataBytes;
  return spec;
}

// ISPProgramFlash sends the first 16 KiB with 0x80, the rest in blocks with 0x82, starts
// programming with 0x41 and reads the flash back with 0x31 to compare it. The tests set up a drive
// on the burner, run that sequence or the verify alone, and judge it by the result code, the
// simulated drive's state and the logged transfers.
class IspFlashTest : public enginetest::IspFixture {
 protected:
  void SetUp() override {
    IspFixture::SetUp();
    SetParam("Device Info", "ISP_CodeVersion", "M2.00");
  }
  // The drive brought to the burner with the image in param.ini.
  std::unique_ptr<CMPEngine> OnBurner(simtest::SimTestLine& line) {
    auto e = SlotEngine(line, 1);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(e->ISPProgramPRAM(false, "")) << e->Result().code << " " << e->Result().message;
    // Drops the commands that loaded the burner, so the log holds flash programming only.
    line.slot(1).Log().Clear();
    return e;
  }
  // Turns each transfer into "count index flag" text, such as "128 0 1", to compare whole
  // sequences at once. Meant for the tester line: on bridge lines VendorLog leaves these three
  // numbers at zero.
  static std::vector<std::string> Transfers(simtest::SimTestLine& line, uint8_t subOp) {
    std::vector<std::string> out;
    for (const VendorEntry& v : VendorLog(line, 1)) {
      if (v.subOp == subOp)
        out.push_back(std::to_string(v.count) + " " + std::to_string(v.b8) + " " + std::to_string(v.b9));
    }
    return out;
  }
};

TEST_F(IspFlashTest, BootCodeDriveEndsOnTheNewFirmware) {
  // 0x20400 bytes are 258 sectors: two full blocks of 128 and a remainder of 2.
  UseImage(Spec(0x20400));
  for (simtest::LineKind kind : simtest::kEveryLineKind) {
    SCOPED_TRACE(simtest::KindName(kind));
    simtest::SimTestLine line(SimLineText(1, kind, kBootDrive), kind);
    auto e = OnBurner(line);
    ASSERT_TRUE(e->ISPProgramFlash(false, false, "")) << e->Result().code << " " << e->Result().message;
    const sim::DriveState& d = Drive(line, 1);
    EXPECT_EQ(d.code, sim::CodeState::Production);
    EXPECT_EQ(d.productionName, "SBFM2.00");
    EXPECT_EQ(e->Drive().running.name, "SBFM2.00");
    EXPECT_EQ(e->Drive().running.romMode, 1);
    // The firmware it runs now verifies against the same image, and survives a start.
    ASSERT_TRUE(e->VerifyFirmwareOnFlash()) << e->Result().code << " " << e->Result().message;
    // A name held only by the running code would be lost here; after the restart it has to come
    // from flash.
    line.slot(1).Drive().Restart();
    // Moves the simulated clock, so the drive's start takes no real time.
    line.clock().Advance(3000);
    EXPECT_EQ(line.slot(1).Drive().RunningName(), "SBFM2.00");
  }
}

TEST_F(IspFlashTest, BlockSplittingOfTheNormalCode) {
  struct Case {
    uint32_t dataBytes;
    // Empty for a normal code of just 16 KiB, since the 0x80 transfer has already carried all of
    // it. 129 sectors give one full block with index 0 and one sector with index 1.
    std::vector<std::string> sends;  // count, block index, flag
    std::vector<std::string> reads;  // header first
  } cases[] = {
      {0, {}, {"8 0 0"}},
      {128 * 512, {"128 0 1"}, {"8 0 0", "128 0 1"}},
      {129 * 512, {"128 0 1", "1 1 1"}, {"8 0 0", "128 0 1", "1 1 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataBytes);
    UseImage(Spec(c.dataBytes));
    simtest::SimTestLine line(SimLineText(1, "tester", kBootDrive));
    auto e = OnBurner(line);
    ASSERT_TRUE(e->ISPProgramFlash(false, false, "")) << e->Result().code << " " << e->Result().message;
    EXPECT_EQ(Transfers(line, 0x82), c.sends);
    EXPECT_EQ(Transfers(line, 0x31), c.reads);
    // 32 sectors of 512 bytes are the first 16 KiB, sent the same way whatever the size of the
    // rest.
    EXPECT_EQ(Transfers(line, 0x80), std::vector<std::string>{"32 0 0"});
    EXPECT_EQ(Transfers(line, 0x41).size(), 1u);
    EXPECT_EQ(Drive(line, 1).code, sim::CodeState::Production);
    // Only the longest case is held as a golden file, as it has both a full block and a remainder.
    if (c.dataBytes == 129 * 512)
      enginetest::ExpectGolden("isp-flash-129.txt",
                               enginetest::LogText(line.slot(1)) + "--- report\n" + enginetest::ReportLines(Report(1)));
  }
}

TEST_F(IspFlashTest, FailuresGiveTheirCodes) {
  // 129 sectors make one full block and one remainder, so both kinds of transfer exist to fail.
  // The 0x31 reads then run header, block 0, remainder, which is what at=2 and at=3 pick out.
  UseImage(Spec(129 * 512));
  struct Case {
    const char* fault;
    const char* code;
    // Brackets in the expected text are escaped because regex_match reads them as groups; it also
    // demands that the whole message match.
    const char* message;  // regular expression
  } cases[] = {
      {"vendor=0x80 -> status=2", "I_F0A", "issue Vender_Send_Seed command Failed !!"},
      {"vendor=0x82 -> status=2", "I_F0C", "issue Vender_Send_Binfile_loop:0 Failed !!"},
      {"vendor=0x82 at=2 -> status=2", "I_F0C", "issue Vender_Send_Binfile_remainder Failed !!"},
      // A block damaged on its way: the drive's check after the transfer.
      {"vendor=0x82 at=2 -> corrupt_out", "I_F0C", "CRC fail after Send_Binfile \\(LBA Hi=0xee\\) !!"},
      {"vendor=0x41 -> status=2", "I_F28", "Issue ISPProgramFlash Command failed !!"},
      {"vendor=0x41 -> drive=50,busy=40000", "I_F87",
       "After issue ISPProgramFlash, polling Device status\\(d0\\) TimeOut\\(30sec\\) !!"},
      {"vendor=0x31 -> status=2", "I_F29", "issue ISPVerifyFlash_Header failed !!!"},
      {"vendor=0x31 at=2 -> status=2", "I_F29", "issue ISPVerifyFlash_loop:0 Failed !!"},
      {"vendor=0x31 at=3 -> status=2", "I_F29", "issue ISPVerifyFlash_remainder Failed !!"},
      {"vendor=0x31 at=2 -> corrupt", "I_F29", "Compare Flash Code_loop:0 Failed !"},
      {"vendor=0x31 at=3 -> corrupt", "I_F29", "Compare Flash Code_remainder Failed !"},
      {"vendor=0x0F times=10 -> status=2", "I_F05", "Failed! Jump to Boot Fail !!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    simtest::SimTestLine line(SimLineText(1, "tester", kBootDrive));
    auto e = OnBurner(line);
    // Added only after the burner runs, so the rule neither disturbs that load nor counts its
    // commands.
    AddFault(line, 1, c.fault);
    EXPECT_FALSE(e->ISPProgramFlash(false, false, ""));
    EXPECT_EQ(e->Result().code, c.code);
    EXPECT_TRUE(std::regex_match(e->Result().message, std::regex(c.message))) << e->Result().message;
    EXPECT_NE(Report(1).find(e->Result().message), std::string::npos) << "fail report";
  }
}

TEST_F(IspFlashTest, CompareFailureDumpsBothBlocksAndKeepsItsCode) {
  UseImage(Spec(129 * 512));
  simtest::SimTestLine line(SimLineText(1, "tester", kBootDrive));
  auto e = OnBurner(line);
  ASSERT_TRUE(e->ISPProgramFlash(false, false, "")) << e->Result().message;
  // Counting starts when the rule is added: the three reads of the run above do not count, and the
  // second read from here is block 0.
  AddFault(line, 1, "vendor=0x31 at=2 -> corrupt");
  EXPECT_FALSE(e->VerifyFirmwareOnFlash());
  EXPECT_EQ(e->Result().code, "I_F29");
  EXPECT_EQ(e->Result().message, "Compare Flash Code_loop:0 Failed !");
  const std::string written = ReadFile("ISPVerify-W.txt");
  const std::string read = ReadFile("ISPVerify-R.txt");
  // 128 sectors of 512 bytes. The sizes are asserted first because the memcmp below reads that
  // many bytes.
  ASSERT_EQ(written.size(), 65536u);
  ASSERT_EQ(read.size(), 65536u);
  const std::vector<uint8_t> image = sim::BuildImage(Spec(129 * 512));
  const uint32_t pram = byteorder::GetBe32(&image[7]);
  // 0x4200 is the 512-byte header plus the first 16 KiB of normal code; with the PRAM code's
  // length added, it is where block 0 starts in the image.
  EXPECT_EQ(0, std::memcmp(written.data(), &image[0x4200 + pram], 65536)) << "the image's block";
  EXPECT_NE(written, read);

  // A dump that cannot be written leaves the step's code and message.
  ASSERT_TRUE(std::filesystem::create_directory(dir_.path() + "/ISPVerify-W.txt.blocked"));
  std::filesystem::remove(dir_.path() + "/ISPVerify-W.txt");
  // A directory under the dump's name makes opening the file for writing fail. It is made under
  // another name first, as the earlier dump still held this one.
  std::filesystem::rename(dir_.path() + "/ISPVerify-W.txt.blocked", dir_.path() + "/ISPVerify-W.txt");
  // The first rule's second read has passed, so this run needs a rule of its own.
  AddFault(line, 1, "vendor=0x31 at=2 -> corrupt");
  EXPECT_FALSE(e->VerifyFirmwareOnFlash());
  EXPECT_EQ(e->Result().code, "I_F29");
  EXPECT_EQ(e->Result().message, "Compare Flash Code_loop:0 Failed !");
}

TEST_F(IspFlashTest, NormalCodeSizesThatSendLessAreRefusedBeforeAnyTransfer) {
  struct Case {
    const char* name;
    // 0x4000 + 1000 is 17384 bytes, just under 34 sectors; 0x4000 - 512 is 31 whole sectors, one
    // short of the 32 that the 0x80 transfer sends.
    uint32_t normal;  // the header's normal code size (the image follows it)
  } cases[] = {{"not whole sectors", 0x4000 + 1000}, {"under 16 KiB", 0x4000 - 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = sim::BuildImage(Spec(0));
    const uint32_t pram = byteorder::GetBe32(&image[7]);
    image.resize(512 + pram + c.normal, 0);
    byteorder::PutBe32(&image[14], c.normal);
    // The sums cover the length in the header, so they are redone after the size is changed and
    // before UseImageFile stamps and scrambles the file. The refusal is then about the size, not a
    // sum.
    Resum(image);
    UseImageFile(image);
    // Starts on the burner, so no PRAM load puts vendor commands in the log that must stay empty.
    simtest::SimTestLine line(SimLineText(1, "tester", "state = burner\n"));
    auto e = SlotEngine(line, 1);
    EXPECT_FALSE(e->ISPProgramFlash(false, false, ""));
    EXPECT_EQ(e->Result().code, "S_F06");
    EXPECT_TRUE(VendorLog(line, 1).empty()) << "nothing sent";
    EXPECT_FALSE(e->VerifyFirmwareOnFlash());
    EXPECT_EQ(e->Result().code, "S_F06");
    EXPECT_TRUE(VendorLog(line, 1).empty()) << "nothing sent";
  }
}

TEST_F(IspFlashTest, BurnInImageSkipsTheVersionCheckOnItsStations) {
  sim::FirmwareImageSpec spec = Spec(0x800, "RDTS2.00");
  spec.rdt = true;
  // Both images are named under separate keys, and the `true` passed to the two ISP calls below
  // selects the burn-in one.
  UseImage(spec, "ISP_RDTBINCode");
  UseImage(Spec(0x800));
  struct Case {
    // RDTS2.00 does not end in the recipe's M2.00, so the version check would refuse it; stations
    // 4 and 1 leave that check out, station 2 does not.
    int station;
    bool ok;
  } cases[] = {{4, true}, {1, true}, {2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station);
    simtest::SimTestLine line(SimLineText(1, "tester", kBootDrive));
    auto e = SlotEngine(line, 1);
    e->SetStationCode(c.station);
    ASSERT_TRUE(e->ISPProgramPRAM(true, "")) << e->Result().message;
    EXPECT_EQ(e->ISPProgramFlash(true, false, ""), c.ok) << e->Result().code << " " << e->Result().message;
    // Holds for the failing station too: the version is checked on the code that already runs,
    // after the flash has been written.
    EXPECT_EQ(Drive(line, 1).code, sim::CodeState::BurnIn);
    if (!c.ok) { EXPECT_EQ(e->Result().code, "P_B05"); }
  }
}

TEST_F(IspFlashTest, ShortFormSkipsTheRunningCodeCheck) {
  // Ends in M9.99 against the recipe's M2.00, so the step can pass only if the running code is not
  // checked.
  UseImage(Spec(0x800, "SBFM9.99"));
  simtest::SimTestLine line(SimLineText(1, "tester", kBootDrive));
  auto e = OnBurner(line);
  EXPECT_TRUE(e->ISPProgramFlash(false, true, "")) << e->Result().message;
  EXPECT_TRUE(ReportHas("Short, skip check running code!!", 1));
  // The short form leaves out the check alone; the new firmware is still written.
  EXPECT_EQ(Drive(line, 1).productionName, "SBFM9.99");
}

}  // namespace
