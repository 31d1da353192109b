// The firmware download to program RAM on simulated drives: the exact transfers
// of sections of 0, 3 x 64 KiB and 197,120 bytes and an I-code section of
// 128 KiB (golden), the burner running afterwards; each failure with its code and
// the fail report; images whose section table does not fit refused before
// anything is sent; the bin-type choice; the image chosen by the drive's flash
// ID in the bring-up form; and the jump's retry pacing on the virtual clock.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "engine/GoldenLog.h"
#include "engine/IspFixture.h"
#include "sim/SimTestLine.h"
#include "support/TestFacts.h"

namespace {

using enginetest::SimLineText;
using enginetest::VendorEntry;

const char* kBootDrive = "state = boot\njump_ms = 800\n";

sim::FirmwareImageSpec GoldenSpec() {
  sim::FirmwareImageSpec spec;
  spec.name = "SBFM2.00";
  spec.burnerName = "SBBM01.0";
  spec.sections = {{{0x00000000, 0}, {0x00100000, 3 * 65536}, {0x00200000, 197120}, {}, {}, {}, {0x00800000, 131072}}};
  spec.normalDataBytes = 0x800;
  return spec;
}

class IspPramTest : public enginetest::IspFixture {};

TEST_F(IspPramTest, GoldenDownloadOfSectionsAndICode) {
  UseImage(GoldenSpec());
  simtest::SimTestLine line(SimLineText(1, "tester", kBootDrive));
  auto e = SlotEngine(line, 1);
  ASSERT_TRUE(e->ISPProgramPRAM(false, "")) << e->Result().code << " " << e->Result().message;

  const sim::DriveState& d = Drive(line, 1);
  EXPECT_EQ(d.code, sim::CodeState::Burner);
  EXPECT_EQ(d.burnerName, "SBBM01.0");
  EXPECT_EQ(e->Drive().running.burnMode, 1);
  // Program RAM as the drive received it: every transfer at its target address,
  // of the byte count its target block announced.
  std::map<uint32_t, size_t> expected = {
      {0x00100000, 65536}, {0x00110000, 65536}, {0x00120000, 65536}, {0x00200000, 65536},
      {0x00210000, 65536}, {0x00220000, 65536}, {0x00230000, 512},
  };
  std::map<uint32_t, size_t> got;
  for (const auto& [address, data] : d.features.pramData) got[address] = data.size();
  EXPECT_EQ(got, expected);
  ASSERT_EQ(d.features.icode.size(), 2u);
  EXPECT_TRUE(d.features.icodeLastSeen);

  // I-code: loop numbers in [9], the last flag in [8] on the second loop only.
  std::vector<std::string> icode;
  for (const VendorEntry& v : VendorLog(line, 1)) {
    if (v.subOp == 0xBD || v.subOp == 0xBE)
      icode.push_back(sim::HexBytes(&v.subOp, 1) + " " + std::to_string(v.count) + " " + std::to_string(v.b8) + " " +
                      std::to_string(v.b9));
  }
  EXPECT_EQ(icode, (std::vector<std::string>{"BD 128 0 0", "BD 128 1 1", "BE 128 0 0", "BE 128 0 1"}));
  enginetest::ExpectGolden("isp-pram-sections.txt",
                           enginetest::LogText(line.slot(1)) + "--- report\n" + enginetest::ReportLines(Report(1)));
}

TEST_F(IspPramTest, DownloadRunsOnBridgesToo) {
  UseImage(GoldenSpec());
  for (simtest::LineKind kind : simtest::kBridgeKinds) {
    SCOPED_TRACE(simtest::KindName(kind));
    simtest::SimTestLine line(SimLineText(1, kind, kBootDrive), kind);
    auto e = SlotEngine(line, 1);
    ASSERT_TRUE(e->ISPProgramPRAM(false, "")) << e->Result().code << " " << e->Result().message;
    EXPECT_EQ(Drive(line, 1).code, sim::CodeState::Burner);
  }
}

// Each failure of the download: the code (step letter C), the message, the fail
// report, and what the drive was left running.
TEST_F(IspPramTest, FailuresGiveTheirCodes) {
  UseImage(GoldenSpec());
  struct Case {
    const char* fault;
    const char* code;
    const char* message;  // regular expression
  } cases[] = {
      {"vendor=0x80 -> status=2", "I_C0A", "issue Vender_Send_Seed command Failed !!"},
      {"vendor=0x24 at=2 -> status=2", "I_C20", "Issue DirectWriteSRAM cmd\\. Failed !!"},
      {"vendor=0x40 at=4 -> status=2", "I_C13", "ISPProgramPRAM failed on Section_2, Loop_0"},
      {"vendor=0x40 at=7 -> status=2", "I_C13", "ISPProgramPRAM_lasted failed on Section_2"},
      {"vendor=0x30 at=2 -> status=2", "I_C0B", "Issue Vender_Check_CRC cmd\\. failed on Section_2\\."},
      // Data damaged on its way into program RAM: the drive's CRC differs.
      {"vendor=0x40 at=5 -> corrupt_out", "I_C0Ba", "CRC for Section_2 failed \\(0x[0-9a-f]+\\) !!"},
      {"vendor=0x0F times=10 -> status=2", "I_C05", "Failed! Jump to Boot Fail !!"},
      {"vendor=0xBD at=2 -> status=2", "I_CA5", "Issue ISPProgramPRAM_ICode, Loop_1 Failed !!"},
      {"vendor=0xBE at=2 -> corrupt_out", "I_CA6", "Issue ISVerifyPRAM_ICode, Loop_1 Failed !!"},
      {"key at=3 times=always -> status=2", "I_C01", "Issue Set AP key command Fail\\."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    simtest::SimTestLine line(SimLineText(1, "tester", std::string(kBootDrive) + "fault = " + c.fault + "\n"));
    auto e = SlotEngine(line, 1);
    EXPECT_FALSE(e->ISPProgramPRAM(false, ""));
    EXPECT_EQ(e->Result().code, c.code);
    EXPECT_TRUE(std::regex_match(e->Result().message, std::regex(c.message))) << e->Result().message;
    EXPECT_NE(Report(1).find(e->Result().message), std::string::npos) << "fail report";
  }
}

TEST_F(IspPramTest, ACorruptedDownloadNeverStartsTheBurner) {
  UseImage(GoldenSpec());
  simtest::SimTestLine line(
      SimLineText(1, "tester", std::string(kBootDrive) + "fault = vendor=0x40 at=2 -> corrupt_out\n"));
  auto e = SlotEngine(line, 1);
  ASSERT_FALSE(e->ISPProgramPRAM(false, ""));
  ASSERT_EQ(e->Result().code, "I_C0Ba");
  // The jump a careless tool would send anyway: the controller stays on its boot code.
  ASSERT_TRUE(e->JumpToBootCode()) << e->Result().message;
  EXPECT_EQ(Drive(line, 1).code, sim::CodeState::BootCode);
}

// Images refused before anything reaches the drive.
TEST_F(IspPramTest, ImagesThatCannotBeSentAreRefusedBeforeAnyTransfer) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> edit;
    bool rdt;
    const char* code;
    const char* message;
  } cases[] = {
      {"section 2 longer than the PRAM code",
       [](std::vector<uint8_t>& image) { byteorder::PutLe32(&image[512 + 2 * 8 + 4], 197120 + 65536); }, false, "S_C06",
       "BIN image: sections of .* bytes (run past|do not fit) the PRAM code .*"},
      {"section 1 of 4 GiB less 4 KiB",
       [](std::vector<uint8_t>& image) { byteorder::PutLe32(&image[512 + 8 + 4], 0xFFFFF000u); }, false, "S_C06",
       "BIN image: sections of .*"},
      {"an MP image where a burn-in image is asked for", [](std::vector<uint8_t>&) {}, true, "S_C06",
       "BINHeaderCheck: NOT RDT FW\\.\\(Byte-97~99\\) !!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = sim::BuildImage(GoldenSpec());
    c.edit(image);
    Resum(image);
    UseImageFile(image, "MP.bin", c.rdt ? "ISP_RDTBINCode" : "ISP_MPBINCode");
    simtest::SimTestLine line(SimLineText(1, "tester", kBootDrive));
    auto e = SlotEngine(line, 1);
    EXPECT_FALSE(e->ISPProgramPRAM(c.rdt, ""));
    EXPECT_EQ(e->Result().code, c.code);
    EXPECT_TRUE(std::regex_match(e->Result().message, std::regex(c.message))) << e->Result().message;
    EXPECT_TRUE(VendorLog(line, 1).empty()) << "nothing sent";
    EXPECT_NE(Report(1).find(e->Result().message), std::string::npos) << "fail report";
  }
}

TEST_F(IspPramTest, SectionLengthMustBeWholeSectors) {
  sim::FirmwareImageSpec spec = GoldenSpec();
  spec.sections[2].length = 197120 + 100;
  UseImage(spec);
  simtest::SimTestLine line(SimLineText(1, "tester", kBootDrive));
  auto e = SlotEngine(line, 1);
  EXPECT_FALSE(e->ISPProgramPRAM(false, ""));
  EXPECT_EQ(e->Result().code, "M_Cxx");
  EXPECT_EQ(e->Result().message, "Byte_Length must multiple of 512 bytes._Section_2 !!!");
}

TEST_F(IspPramTest, BinTypeFollowsTheSecondTypeLimit) {
  struct Case {
    const char* limit;
    int ceCount;
    bool rdt;
    const char* binType;
  } cases[] = {
      {"0", 0, false, "AD01"}, {"1", 0, false, "AD11"},  {"4", 8, false, "AD01"}, {"8", 8, false, "AD11"},
      {"16", 8, true, "AD12"}, {"17", 0, false, "AD01"}, {"17", 8, true, "AD02"},
  };
  SetParam("Flash Info", "Flash2ndMPBinType", "AD11  ");
  SetParam("Flash Info", "Flash2ndRDTBinType", "AD12");
  for (const Case& c : cases) {
    SetParam("Flash Info", "Flash2ndBinCELimit", c.limit);
    auto e = RunEngine();
    TestFacts::Drive(*e).ceCount = c.ceCount;
    EXPECT_EQ(e->RecipeBinType(c.rdt), c.binType) << c.limit << " " << c.ceCount;
  }
}

TEST_F(IspPramTest, BringUpFormChoosesTheImageByTheDrivesFlashId) {
  sim::FirmwareImageSpec a = GoldenSpec();
  a.burnerName = "SBBM01.A";
  sim::FirmwareImageSpec b = GoldenSpec();
  b.burnerName = "SBBM01.B";
  const std::vector<sim::CollectionRecord> records = {
      {"AD01", {0x98, 0x3C, 0x98, 0xB3, 0x76, 0x72, 0x08}},
      {"AD03", {0x2C, 0xA4, 0x64, 0x32, 0xAA, 0x04, 0x00}},
  };
  const std::vector<uint8_t> file =
      sim::BuildCollectionFile(records, {{"AD01", sim::BuildImage(a)}, {"AD03", sim::BuildImage(b)}});
  WriteFile("fw/All.bin", std::string(file.begin(), file.end()));

  struct Case {
    const char* flashId;
    const char* burner;  // empty: no image for this flash
  } cases[] = {
      {"2c a4 64 32 aa 04 00", "SBBM01.B"}, {"98 3c 98 b3 76 72 08", "SBBM01.A"}, {"45 de 94 93 76 50 00", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flashId);
    simtest::SimTestLine line(SimLineText(1, "tester", std::string(kBootDrive) + "flash_id = " + c.flashId + "\n"));
    auto e = SlotEngine(line, 1);
    const bool ok = e->ISPProgramPRAMWithFlashDB(".\\fw\\All.bin", true);
    if (*c.burner != 0) {
      ASSERT_TRUE(ok) << e->Result().code << " " << e->Result().message;
      EXPECT_EQ(Drive(line, 1).burnerName, c.burner);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(e->Result().code, "S_C06");
      EXPECT_NE(e->Result().message.find("45 de 94 93 76 50 00"), std::string::npos) << e->Result().message;
      EXPECT_EQ(Drive(line, 1).code, sim::CodeState::BootCode);
    }
  }
}

// The jump refused nine times: 5 s after the first refusal, 1 s after each later
// one, the tenth send goes through, then 5 s before the ready wait.
TEST_F(IspPramTest, JumpRetriesArePacedOnTheVirtualClock) {
  simtest::SimTestLine line(SimLineText(1, "tester", "state = production\nfault = vendor=0x0F times=9 -> status=2\n"));
  line.clock().Advance(2000);
  auto e = SlotEngine(line, 1);
  ASSERT_TRUE(e->JumpToBootCode()) << e->Result().message;
  std::vector<uint64_t> jumps;
  uint64_t firstAfter = 0;
  for (const sim::LoggedCommand& c : line.slot(1).Log().Entries()) {
    const sim::CommandInfo info = sim::ClassifyCdb(c.cdb.data());
    if (info.subOp == 0x0F) {
      jumps.push_back(c.timeMs);
    } else if (jumps.size() == 10 && firstAfter == 0) {
      firstAfter = c.timeMs;
    }
  }
  ASSERT_EQ(jumps.size(), 10u);
  const uint64_t cmd = jumps[1] - jumps[0] - 5000;  // the time a command itself takes
  EXPECT_EQ(jumps[9] - jumps[0], 5000 + 8 * 1000 + 9 * cmd);
  EXPECT_GE(firstAfter - jumps[9], 5000u + 300u);
  EXPECT_LT(firstAfter - jumps[9], 5000u + 300u + 100u);
}

}  // namespace
