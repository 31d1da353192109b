// Flash ID, system information, IDENTIFY, unique ID and SMART reads of the engine
// against simulated drives in every running code, in tester and U2A mode.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/SlotEngineFixture.h"
#include "engine/rules/FlashIdMask.h"
#include "sim/CommandInfo.h"
#include "sim/DriveReplies.h"
#include "sim/SimTestLine.h"

namespace {

using enginetest::SlotEngineFixture;
using simtest::SimTestLine;

// Runs the engine's reads of flash ID, system information, IDENTIFY, unique ID and SMART data
// against simulated drives. A recipe text shapes the drive, the engine issues commands to it, and
// the decoded values are checked in Drive(), Result() and the slot's report. Several tests call
// the same engine twice and change the drive or a setting in between, to show which values are
// kept and which are read afresh. CountSubOp classifies the logged commands of a slot, which lets
// a test prove how many positions were read or that no command was sent. The log adds up over the
// life of a line, so the order of calls matters to the counts.
size_t CountSubOp(sim::SimSlot& slot, int subOp) {
  return slot.Log().Count(
      [subOp](const sim::LoggedCommand& c) { return sim::ClassifyCdb(c.cdb.data()).subOp == subOp; });
}

class FlashIdSimTest : public SlotEngineFixture {
 protected:
  std::string SlotReport() { return Report(1); }
};

// The decoded facts must be the same for each kind of line and each running code; SMART alone
// differs. The expected values are the simulator's defaults, so a change of those defaults has to
// be followed here.
TEST_F(FlashIdSimTest, EveryRunningCodeInBothModesReadsTheDrive) {
  struct Code {
    const char* state;
    bool smart;  // the info-block read behind the SMART read is refused by the boot code
  };
  const Code codes[] = {{"boot", false}, {"burner", true}, {"production", true}, {"burnin", true}};
  for (simtest::LineKind kind : simtest::kEveryLineKind) {
    for (const Code& code : codes) {
      SCOPED_TRACE(std::string(code.state) + " " + simtest::KindName(kind));
      SimTestLine line(std::string("[line]\nslots = 1\nmode = auto\n[slot 1]\nstate = ") + code.state + "\n", kind);
      // The mode is left to detection, and it must come out as U2A exactly for the bridge kinds.
      ASSERT_EQ(line.line().U2AMode(), simtest::IsBridge(kind));
      auto engine = SlotEngine(1, line.Mode());

      ASSERT_TRUE(engine->ChkRC(3, false, false, "")) << engine->Result().message;
      ASSERT_TRUE(engine->CheckFlashID(false, false)) << engine->Result().message;
      EXPECT_EQ(engine->Drive().flashIdText, "98 3c 98 b3 76 72 08");
      EXPECT_EQ(engine->Drive().flashMakerCode, 0x98);
      EXPECT_EQ(engine->Drive().flashDeviceCode, 0x3C);
      // This ID needs no correction, so the text is the drive's own and the flag stays 0.
      EXPECT_EQ(engine->m_bFlashIdAdjusted, 0);

      ASSERT_TRUE(engine->GetSystemInfo()) << engine->Result().message;
      EXPECT_EQ(engine->Drive().ceCount, 4);
      EXPECT_EQ(engine->Drive().systemInfo.channelCount, 2);
      EXPECT_EQ(engine->Drive().systemInfo.diesPerFlash, 1);
      EXPECT_EQ(engine->Drive().systemInfo.planesPerDie, 2);
      EXPECT_EQ(engine->Drive().systemInfo.blocksPerCe, 4096u);
      EXPECT_EQ(engine->Drive().systemInfo.sectorsPerPage, 32u);
      EXPECT_EQ(engine->Drive().systemInfo.dramSizeMB, 256);
      EXPECT_EQ(engine->Drive().systemInfo.physicalSizeMB, 65536u);
      EXPECT_EQ(engine->Drive().systemInfo.userSizeMB, 57244u);
      EXPECT_STREQ(FlashTypeName(engine->Drive().systemInfo.type), "TLC_16K");
      EXPECT_EQ(engine->Drive().systemInfo.interfaceB, 1);
      // One bit for each of the four CEs.
      EXPECT_EQ(engine->Drive().systemInfo.ceBitmap, 0x0Fu);
      EXPECT_EQ(engine->Drive().systemInfo.dieCapacityCode, 4);
      EXPECT_EQ(engine->Drive().systemInfo.capacityExponent, 4);
      EXPECT_EQ(engine->Drive().systemInfo.geometryFactor, 2);
      EXPECT_EQ(engine->Drive().systemInfo.dashVersion, 1);

      ASSERT_TRUE(engine->ReadIdentifyInfo(1, false)) << engine->Result().message;
      EXPECT_EQ(engine->Drive().logicalSizeSectors, 117231408u);
      // 2048 sectors of 512 bytes make one MB, and the division drops the rest: 57241. This count
      // comes from IDENTIFY and differs from the 57244 that system information gives as user size.
      EXPECT_EQ(engine->m_LogicalSizeMB, 117231408u / 2048);
      EXPECT_EQ(engine->Drive().sataSpeed, 3);
      // The name depends on the running code, so it is taken from the simulated drive.
      EXPECT_EQ(engine->Drive().running.name, line.slot(1).Drive().RunningName());

      std::vector<uint8_t> smart(512, 0);
      EXPECT_EQ(engine->ReadSmartData(smart.data()), code.smart) << engine->Result().message;
      if (code.smart) {
        // Attribute 4 begins at byte 2 + 12 * 4 = 50, and its raw value 5 bytes later is the
        // temperature.
        EXPECT_EQ(smart[2 + 12 * 4], 0xC2);
        EXPECT_EQ(smart[2 + 12 * 4 + 5], 38);
      } else {
        EXPECT_EQ(engine->Result().message, "Issue DirectReadInfoBlock Command Failed");
      }
    }
  }
}

TEST_F(FlashIdSimTest, InjectedErrorIdFailsAndKeepsTheValuesDecodedBefore) {
  SimTestLine line("[line]\nslots = 1\n");
  auto engine = SlotEngine();
  ASSERT_TRUE(engine->GetSystemInfo());
  {
    // The drive's state is shared with the simulator that answers commands, so it is changed under
    // the slot's mutex.
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    auto& state = line.slot(1).Drive().State();
    state.errorId = 0x0006;
    state.errorInfo = 0x00000005;
    // The geometry changes together with the error. If the engine decoded past the error, it would
    // show 8 CEs and another cell type below.
    state.geometry.ceCount = 8;
    state.geometry.cell = sim::CellType::Mlc;
  }
  EXPECT_FALSE(engine->GetSystemInfo());
  EXPECT_EQ(engine->Result().code, "I_x08");
  EXPECT_EQ(engine->Result().message, "Have Error happened, check Error_ID & Error_Info. !!!");
  // The error ID itself is stored although the call fails; the values after it stay from the first
  // read.
  EXPECT_EQ(engine->Drive().systemInfo.errorId, 6);
  EXPECT_EQ(engine->Drive().ceCount, 4);
  EXPECT_STREQ(FlashTypeName(engine->Drive().systemInfo.type), "TLC_16K");
  std::string report = SlotReport();
  EXPECT_NE(report.find("   ErrorID=0x06, ErrorInfo=0x0005 \r\n"), std::string::npos) << report;
  // For this kind of error the info is a bit map of CEs: 5 is binary 101, which names CE 0 and CE
  // 2.
  EXPECT_NE(report.find("        Fail CE: 0,2, \r\n"), std::string::npos) << report;

  // A start-up error of the hardware kind names no CE.
  SimTestLine second("[line]\nslots = 1\n[slot 1]\nerror_id = 200\nerror_info = 3\n");
  auto other = SlotEngine();
  EXPECT_FALSE(other->GetSystemInfo());
  EXPECT_EQ(other->Result().message, "     HW_INIT_ERR_CE0_NOT_EXIST");
  report = SlotReport();
  EXPECT_NE(report.find("ErrorID=0x200, ErrorInfo=0x0003"), std::string::npos);
  // The first engine's report did contain "Fail CE", so this also relies on the report starting
  // anew for the second engine.
  EXPECT_EQ(report.find("Fail CE"), std::string::npos);
}

// With the first argument true, the engine looks for a position whose ID equals Flh_ID under the
// mask; with the second also true, it takes the first present flash instead. The stored ID is the
// one read from the drive, not the recipe's.
TEST_F(FlashIdSimTest, RecipeFlashIdUnderTheMask) {
  // Position 2 alone carries the ID the recipe asks for; the other present positions keep the
  // default one.
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nce_count = 4\nflash_id.2 = 2C 84 64 54 A9 00 00\n");
  SetFlashIdMaskText("FFFFFFFFFFFFFF");
  SetParam("Flash Info", "Flh_ID", "  2C 84 64 54 A9 00 01 ");
  auto engine = SlotEngine();
  EXPECT_FALSE(engine->CheckFlashID(true, false));
  EXPECT_EQ(engine->Result().code, "I_x09");
  EXPECT_EQ(engine->Result().message, "Don't get corrected FlashID.");
  // The last byte differs, 01 against 00, so no position matches and all 64 are read before the
  // call gives up. The count has to be taken before the next call adds to the log.
  EXPECT_EQ(CountSubOp(line.slot(1), 0x14), 64u);

  SetParam("Flash Info", "Flh_ID", "2C 84 64 54 A9 00 00");
  ASSERT_TRUE(engine->CheckFlashID(true, false));
  EXPECT_EQ(engine->Drive().flashIdText, "2c 84 64 54 a9 00 00");

  ASSERT_TRUE(engine->CheckFlashID(true, true));  // take the first present one
  EXPECT_EQ(engine->Drive().flashIdText, "98 3c 98 b3 76 72 08");

  // Mask byte 00 leaves the last byte out, so 77 in the recipe matches 00 on the drive. Letter
  // case does not matter either.
  SetFlashIdMaskText("FFFFFFFFFFFF00");
  SetParam("Flash Info", "Flh_ID", "2c 84 64 54 a9 00 77");
  ASSERT_TRUE(engine->CheckFlashID(true, false));
  EXPECT_EQ(engine->Drive().flashIdText, "2c 84 64 54 a9 00 00");

  // Nothing matches, but the check is switched off: the last position read is kept.
  SetFlashIdMaskText("FFFFFFFFFFFFFF");
  SetParam("Flash Info", "Flh_ID", "ad de 14 ab 42 00 00");
  SetParam("Options", "skip_check_Flash", "1");
  ASSERT_TRUE(engine->CheckFlashID(true, false));
  // The search ran through to the last position, which holds no flash and reads as zeros.
  EXPECT_EQ(engine->Drive().flashIdText, "00 00 00 00 00 00 00");
  SetFlashIdMaskText("");
}

TEST_F(FlashIdSimTest, EmptyPositionFormsAreSkippedAndKnownIdsAdjusted) {
  for (const char* form : {"00", "ff", "blanks"}) {
    SCOPED_TRACE(form);
    // Map C is binary 1100, so flash sits at positions 2 and 3. The search reads 0, 1 and 2 and
    // stops there, which gives the three commands counted below.
    SimTestLine line(std::string("[line]\nslots = 1\n[slot 1]\nce_map = C\nabsent_id = ") + form +
                     "\nflash_id = 98 DE 95 32 7A 55 0A\n");
    auto engine = SlotEngine();
    ASSERT_TRUE(engine->CheckFlashID(false, false));
    EXPECT_EQ(CountSubOp(line.slot(1), 0x14), 3u);  // positions 0 and 1 are empty
    // Device code DE is rewritten to EE in the text, in flashDeviceCode and in the report, and the
    // flag records the change.
    EXPECT_EQ(engine->Drive().flashIdText, "98 ee 95 32 7a 55 0a");
    EXPECT_EQ(engine->m_bFlashIdAdjusted, 1);
    EXPECT_EQ(engine->Drive().flashDeviceCode, 0xEE);
    EXPECT_NE(SlotReport().find("   98 ee 95 32 7a 55 0a \r\n"), std::string::npos);
  }
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nflash_id = 98 D7 94 32 76 55 99\n");
  auto engine = SlotEngine();
  SetFlashIdMaskText("");  // every present flash matches an empty mask
  // The correction also applies when the recipe check is on: D7 becomes E7.
  ASSERT_TRUE(engine->CheckFlashID(true, false));
  EXPECT_EQ(engine->Drive().flashIdText, "98 e7 94 32 76 55 99");
  EXPECT_EQ(engine->m_bFlashIdAdjusted, 1);
}

TEST_F(FlashIdSimTest, FlashIdCommandFailure) {
  // The fault hits the second flash ID command. The first call needs a single read, so the second
  // call is the one that fails.
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nfault = vendor=0x14 at=2 -> status=2\n");
  auto engine = SlotEngine();
  ASSERT_TRUE(engine->CheckFlashID(false, false));  // one read: position 0 is present
  EXPECT_FALSE(engine->CheckFlashID(false, false));
  EXPECT_EQ(engine->Result().code, "I_x09");
  EXPECT_EQ(engine->Result().message, "Issue GetFlashID Command Failed.");
}

// With DownLoadInfo set, GetSystemInfo also writes the page it read to Log/BINInfo and creates the
// folder on demand. A dump that cannot be written fails the call, but an error reported by the
// drive takes precedence over it.
TEST_F(FlashIdSimTest, DumpFolderIsCreatedAndAFailedDumpNeverHidesTheRealError) {
  SimTestLine line("[line]\nslots = 1\n");
  SetParam("Options", "DownLoadInfo", "1");
  auto engine = SlotEngine();
  ASSERT_FALSE(Exists("Log/BINInfo"));
  ASSERT_TRUE(engine->GetSystemInfo()) << engine->Result().message;
  std::string dump = ReadFile("Log/BINInfo/SystemInfo-1.bin");
  ASSERT_EQ(dump.size(), 512u);
  // The dump must be byte for byte the page the engine keeps in m_PageArea[1].
  EXPECT_EQ(std::memcmp(dump.data(), engine->m_PageArea[1], 512), 0);

  // The folder cannot exist: a file of its name is in the way.
  std::filesystem::remove_all(dir_.file("Log/BINInfo"));
  dir_.write("Log/BINInfo", "in the way");
  EXPECT_FALSE(engine->GetSystemInfo());
  EXPECT_EQ(engine->Result().code, "A_x08");
  EXPECT_EQ(engine->Result().message, "Open SystemInfo Save File Failed !!");

  {
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    line.slot(1).Drive().State().errorId = 0x1001;
  }
  // Both faults are present now: the folder is still blocked and the drive reports an error. The
  // result must name the drive's error and not the file.
  EXPECT_FALSE(engine->GetSystemInfo());
  EXPECT_EQ(engine->Result().code, "I_x08");
  EXPECT_EQ(engine->Result().message, "     Erase operation time out.");
}

TEST_F(FlashIdSimTest, DynamicCeMapSetsTheFlashNumber) {
  SimTestLine line("[line]\nslots = 1\n");
  auto engine = SlotEngine();
  // Two bits are set, so the adopted map stands for 2 CEs. It survives the first GetSystemInfo and
  // takes effect once the setting is on, which is looked up at each call.
  engine->AdoptCeMap(0x0003);
  ASSERT_TRUE(engine->GetSystemInfo());
  EXPECT_EQ(engine->Drive().ceCount, 4);  // setting off
  SetParam("Options", "AutoCapacity_DynamicCE_En", "1");
  ASSERT_TRUE(engine->GetSystemInfo());
  EXPECT_EQ(engine->Drive().ceCount, 2);
  std::string report = SlotReport();
  // The adopted map is reported in both cases, so the log shows when it was known but not applied.
  EXPECT_NE(report.find("   Get CE Map=3, AutoCapacity_DynamicCE_En=0 \r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("   Get CE Map=3, AutoCapacity_DynamicCE_En=1 \r\n"), std::string::npos) << report;
}

TEST_F(FlashIdSimTest, SystemInfoFlagsFromTheDrive) {
  // Each sysinfo key overrides one position of the reply, and together they switch on flags that
  // the default drive leaves off.
  SimTestLine line(
      "[line]\nslots = 1\n[slot 1]\nsysinfo.226 = 40\nsysinfo.225 = 80\nsysinfo.365 = 3\nsysinfo.366 = 2\n"
      "sysinfo.7 = 1\nsysinfo.362 = 1\n");
  auto engine = SlotEngine();
  ASSERT_TRUE(engine->GetSystemInfo());
  EXPECT_EQ(engine->Drive().systemInfo.exactSize, 1);
  EXPECT_EQ(engine->Drive().systemInfo.interfaceD, 1);
  // The default drive reports interface B; here D takes its place.
  EXPECT_EQ(engine->Drive().systemInfo.interfaceB, 0);
  EXPECT_EQ(engine->Drive().systemInfo.badBlockCompanion, 1);
  EXPECT_EQ(engine->Drive().systemInfo.rdtLoops, 3);
  EXPECT_EQ(engine->Drive().systemInfo.rdtFastPageLoops, 2);
  // The total is the sum of both loop counts, 3 + 2.
  EXPECT_EQ(engine->Drive().systemInfo.RdtTotalLoops(), 5);
  EXPECT_EQ(engine->Drive().systemInfo.dpsTable, 1);
  EXPECT_EQ(engine->Drive().systemInfo.dynamicCe, 1);
  // 4 CEs of 4096 blocks are 16384, or 32 x 512, so rounding to that multiple would leave the size
  // unchanged.
  EXPECT_EQ(engine->Drive().systemInfo.physicalSizeMB, 65536u);  // 16384 blocks: already a multiple of 512
}

// The second argument of ReadIdentifyInfo selects label mode, which requires a serial number.
// Normal mode requires one only at some stations, and it also fills the speed, the DevSleep flag
// and the sizes.
TEST_F(FlashIdSimTest, IdentifyInLabelAndNormalMode) {
  SimTestLine line(
      "[line]\nslots = 1\n[slot 1]\nserial = LBL0042\nsata_speed = 2\ncapacity_gb = 4000\ninfo_block = no\n");
  auto engine = SlotEngine();
  ASSERT_TRUE(engine->ReadIdentifyInfo(1, true));
  EXPECT_EQ(engine->Drive().serialNumber, "LBL0042");
  EXPECT_EQ(engine->Drive().running.name, "SBFM1.03");
  EXPECT_NE(SlotReport().find("   Get SN: LBL0042 \r\n"), std::string::npos);

  ASSERT_TRUE(engine->ReadIdentifyInfo(1, false));
  EXPECT_EQ(engine->Drive().sataSpeed, 2);
  EXPECT_EQ(engine->m_bDevSleepEnabled, 0);
  // Words 60-61 are full: the 48-bit count, beyond 32 bits, is kept whole.
  EXPECT_EQ(engine->Drive().logicalSizeSectors, 7814037168u);
  EXPECT_EQ(engine->m_LogicalSizeCopy, 7814037168u);
  EXPECT_EQ(engine->m_LogicalSizeMB, 7814037168u / 2048);

  {
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    auto& state = line.slot(1).Drive().State();
    // The serial and the DevSleep flag change on the live drive, so the calls below prove that
    // both are read again each time.
    state.serial.clear();
    state.devslpEnabled = true;
  }
  EXPECT_FALSE(engine->ReadIdentifyInfo(1, true));
  EXPECT_EQ(engine->Result().code, "S_x21");
  EXPECT_EQ(engine->Result().message, "Serial Number is empty !!!");
  ASSERT_TRUE(engine->ReadIdentifyInfo(1, false));  // the serial matters only at the QC station
  EXPECT_EQ(engine->m_bDevSleepEnabled, 1);
  // The same read that has just passed now fails, because the station code alone makes the serial
  // mandatory.
  engine->SetStationCode(6);
  EXPECT_FALSE(engine->ReadIdentifyInfo(1, false));
  EXPECT_EQ(engine->Result().code, "S_x21");
}

// The interface flags come from GetSystemInfo, so it has to run first. Without a flag the call
// returns true and sends nothing, so success alone does not mean that an ID was read.
TEST_F(FlashIdSimTest, UniqueIdOnlyForInterfacesBAndD) {
  SimTestLine line("[line]\nslots = 1\n");
  auto engine = SlotEngine();
  EXPECT_TRUE(engine->ReadUniqueID(0, 0x30));  // nothing decoded yet: no interface flag
  EXPECT_EQ(CountSubOp(line.slot(1), 0x16), 0u);
  ASSERT_TRUE(engine->GetSystemInfo());
  ASSERT_TRUE(engine->ReadUniqueID(1, 0x30));
  EXPECT_EQ(CountSubOp(line.slot(1), 0x16), 1u);
  // The reply lands in the same m_PageArea[1] that GetSystemInfo uses, so it must be used before
  // another read overwrites it.
  const uint8_t* id = engine->m_PageArea[1];
  // The 16 ID bytes are followed by their complements, for example 12 by ED. The cast is needed
  // because ~ works on int and would give a negative number.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(static_cast<uint8_t>(~id[i]), id[16 + i]);

  EXPECT_FALSE(engine->ReadUniqueID(9, 0x30));  // no flash at position 9
  EXPECT_EQ(engine->Result().code, "I_J16");
  EXPECT_EQ(engine->Result().message, "Issue ReadUniqueID Command Failed !!!");
  EXPECT_NE(SlotReport().find("[ Fail ]  Error Message : Issue ReadUniqueID Command Failed !!! \r\n"),
            std::string::npos);
}

TEST_F(FlashIdSimTest, ScanAllTablePrint) {
  // Map 5 is binary 101, so positions 0 and 2 hold flash.
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nce_map = 5\n");
  auto engine = SlotEngine();
  // The scan fills the engine's own table and the print takes its rows from there, so the scan has
  // to come first.
  ASSERT_TRUE(engine->GetScanAllFlashID(engine->m_ScanAllFlashIdTable));
  engine->PrintScanAllFlashIDTable();
  std::string report = SlotReport();
  EXPECT_NE(report.find("   Print ScanAllFlashID Table as following: \r\n"), std::string::npos);
  // A row has 8 bytes, one more than the flash ID, and the last one is 00. Empty positions are
  // printed too, up to CE_63.
  EXPECT_NE(report.find("        CE_0: 98_3c_98_b3_76_72_08_00 \r\n"), std::string::npos);
  EXPECT_NE(report.find("        CE_1: 00_00_00_00_00_00_00_00 \r\n"), std::string::npos);
  EXPECT_NE(report.find("        CE_2: 98_3c_98_b3_76_72_08_00 \r\n"), std::string::npos);
  EXPECT_NE(report.find("        CE_63: 00_00_00_00_00_00_00_00 \r\n"), std::string::npos);
}

// Indexes count from 0 and blanks around a field are trimmed. An empty field, an index out of
// range and a negative index all give "", so a caller cannot tell them apart. Text without the
// delimiter, such as "abc", also gives "" for index 0, not the whole text.
TEST(TextFieldTest, FieldsByDelimiter) {
  struct Case {
    const char* text;
    int index;
    const char* field;
  };
  const Case cases[] = {
      {"a, b ,c", 0, "a"}, {"a, b ,c", 1, "b"}, {"a, b ,c", 2, "c"}, {"a, b ,c", 3, ""}, {"a,,c", 1, ""},
      {"a,b,", 2, ""},     {"abc", 0, ""},      {",x", 0, ""},       {",x", 1, "x"},     {"a,b", -1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CMPEngine::GetTextField(c.text, ",", c.index), c.field) << c.text << " " << c.index;
  // An empty delimiter splits nothing and gives an empty field.
  EXPECT_EQ(CMPEngine::GetTextField("a;b", "", 0), "");
}

}  // namespace
