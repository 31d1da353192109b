// Capacity and info-block check: capacity snapping, the set size in 64 bits on a
// drive of more than 2 TB, the info-block compare with its cleared fields, skips
// and field messages; good-card marks per station (kept, reduced, written,
// demanded); the info code update with the firmware name cut to 8 characters and
// the ISP code erase.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/SimStepFixture.h"
#include "engine/formats/InfoBlockRules.h"
#include "engine/rules/CapacityRules.h"
#include "sim/SimTestLine.h"
#include "support/TestFacts.h"

namespace {

using enginetest::SimLineText;

// The expected values show where the snapping turns. 90 % of 2048 is 1843.2, so 1843 still falls
// to 1024 while 1844 rises to 2048. Above the table of powers of two the result is a whole
// multiple of 1024: 2,000,000 gives 1953 * 1024 = 1,999,872, which lies below the input.
TEST(CapacityRulesTest, PhysicalSizeSnapsToTheRecipeSizes) {
  const std::pair<uint64_t, uint64_t> cases[] = {
      {100, 100},
      {120, 128},
      {500, 512},
      {8, 8},
      {10, 10},
      {820, 1024},
      {900, 1024},
      {1800, 1024},
      {1843, 1024},
      {1844, 2048},
      {1900, 2048},
      {4096, 4096},
      {2'000'000, 1'999'872},
  };
  for (const auto& [size, snapped] : cases) EXPECT_EQ(capacity::SnapPhysicalSizeMB(size), snapped) << size;
}

// One more GB adds 1,953,504 sectors, so 4000 GB exceeds 2000 GB by 2000 * 1,953,504 =
// 3,907,008,000. The same step separates the 3999 and 4000 GB set sizes in
// SetSizeBeyondThirtyTwoBits.
TEST(CapacityRulesTest, IdemaSectorsInSixtyFourBits) {
  EXPECT_EQ(infoblock::IdemaSectors(120), 234'441'648u);
  EXPECT_EQ(infoblock::IdemaSectors(2000), 3'907'029'168u);  // beyond 31 bits
  EXPECT_EQ(infoblock::IdemaSectors(4000), 7'814'037'168u);  // beyond 32 bits
}

class CheckInfoTest : public enginetest::SimStepFixture {
 protected:
  // A block as BuildInfoBlock leaves it: maker, serial, model, sectors, marks.
  static std::vector<uint8_t> Block() {
    std::vector<uint8_t> b(512, 0);
    std::memcpy(b.data(), "Vortel", 6);
    // ATA text is stored with the two characters of each pair swapped, so byte 18 holds the 'N' of
    // "SN0001" and byte 38 the 'X' of "QX7310". The serial and model cases below change exactly
    // these bytes, and their expected messages depend on the swap.
    infoblock::PutAtaText(&b[infoblock::kSerial], 20, "SN0001");
    infoblock::PutAtaText(&b[infoblock::kModel], 40, "QX7310 SSD 120GB");
    b[98] = 2;
    // Bytes 100 to 103 hold the set size in sectors, lowest byte first: B0 6D F9 0D reads as
    // 0x0DF96DB0. The set size case raises byte 101 to 0x6E and expects 0df96eb0 in the message.
    b[100] = 0xB0;
    b[101] = 0x6D;
    b[102] = 0xF9;
    b[103] = 0x0D;
    // The AP version is printed from bytes 501 to 505: the three letters, then byte 504, then byte
    // 505 in hex. "V02", 5 and 0x12 therefore show as V025.12.
    std::memcpy(&b[501], "V02", 3);
    b[504] = 5;
    b[505] = 0x12;
    std::memcpy(&b[476], "WO-2026-001", 11);
    return b;
  }
  // Counts the hits in one snapshot of slot 1's report. The search resumes one character after a
  // hit, so overlapping hits would count too.
  int Count(const std::string& text) const {
    const std::string report = Report(1);
    int n = 0;
    for (size_t at = report.find(text); at != std::string::npos; at = report.find(text, at + 1)) ++n;
    return n;
  }
};

TEST_F(CheckInfoTest, InfoBlockCompareClearedFieldsSkipsAndMessages) {
  struct Case {
    const char* name;
    // Position and new value of the bytes changed in the drive's copy. The built block stays as
    // Block() made it, so an empty list means two identical blocks.
    std::vector<std::pair<size_t, uint8_t>> driveChanges;
    // Decides whether the tolerated differences apply. A changed byte 18 or 422 passes with a
    // supported controller; without one the same change ends in I_G15 at that position.
    bool supported;
    const char* option;  // "Key=1" or nullptr
    const char* code;    // nullptr: passes
    // The order of the two values in a message is not uniform. Most print the built value first
    // and the drive's second, as in pos=200(00-07), but the model message prints the drive's name
    // first. With Skip_APVersion_Check the number part shows as 0.00 on both sides, while the
    // letters are still compared.
    const char* message;
  } cases[] = {
      {"identical", {}, true, nullptr, nullptr, nullptr},
      {"serial, date and marks",
       {{18, 'X'}, {37, 'Y'}, {507, 9}, {510, 1}, {511, 0x13}},
       true,
       nullptr,
       nullptr,
       nullptr},
      {"the same, unsupported controller",
       {{18, 'X'}, {507, 9}, {511, 0x13}},
       false,
       nullptr,
       "I_G15",
       "Info Block NOT correctly! pos=18(4e-58)"},
      {"scan values, pads and duties", {{308, 1}, {317, 2}, {386, 3}, {387, 4}}, true, nullptr, nullptr, nullptr},
      {"burn-in record bytes and firmware revision",
       {{422, 1}, {424, 1}, {461, 1}, {464, 1}, {492, 'A'}, {499, 1}},
       true,
       nullptr,
       nullptr,
       nullptr},
      {"the same, unsupported controller: a plain difference",
       {{422, 1}},
       false,
       nullptr,
       "I_G15",
       "Info Block NOT correctly! pos=422(00-01)"},
      {"not an info block", {{5, 'x'}}, true, nullptr, "I_G03", "Can't Find Info Block on Device -V-o-r-t-e-x"},
      {"version mark", {{500, 1}}, true, nullptr, "I_G15", "Info Block NOT correctly! pos=500(00-01)"},
      {"version mark skipped", {{500, 1}, {504, 6}, {505, 0x13}}, true, "Skip_APVersion_Check", nullptr, nullptr},
      {"AP version", {{504, 6}}, true, nullptr, "I_G15", "AP Version NOT matched !!! (V025.12-V026.12)"},
      {"AP version letters are not skipped",
       {{502, '3'}},
       true,
       "Skip_APVersion_Check",
       "I_G15",
       "AP Version NOT matched !!! (V020.00-V320.00)"},
      {"working order",
       {{480, 'Z'}},
       true,
       nullptr,
       "I_G15",
       "Working Order Info(byte_476~491) NOT matched (pos=480)!!!"},
      {"working order skipped", {{480, 'Z'}}, true, "Skip_WO_Check", nullptr, nullptr},
      {"model", {{38, 'R'}}, true, nullptr, "I_G15", "Model Name NOT matched !!! (QR7310 SSD 120GB-QX7310 SSD 120GB)"},
      {"device type", {{98, 3}}, true, nullptr, "I_G15", "Device Type setting(byte-98) NOT matched !!! (02-03)"},
      {"set size",
       {{101, 0x6E}},
       true,
       nullptr,
       "I_G15",
       "Set SSD Size(byte-100~103) NOT matched !!! (0df96db0-0df96eb0)"},
      {"anything else", {{200, 7}}, true, nullptr, "I_G15", "Info Block NOT correctly! pos=200(00-07)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.option != nullptr) SetParam("Options", c.option, "1");
    auto e = RunEngine(3, 1, 1);
    e->WriteReport("START", true);
    e->m_SupportedController = c.supported ? 1 : 0;
    std::vector<uint8_t> built = Block();
    // Both buffers start equal and are filled by hand, so the listed changes are the sole
    // difference CheckInfo can find and no drive has to be read.
    std::vector<uint8_t> drive = built;
    for (const auto& [pos, value] : c.driveChanges) drive[pos] = value;
    std::memcpy(e->m_InfoBlockBuffer, built.data(), 512);
    std::memcpy(e->m_Buffer512A, drive.data(), 512);
    EXPECT_EQ(e->CheckInfo(1), c.code == nullptr);
    if (c.code != nullptr) {
      EXPECT_EQ(e->Result().code, c.code);
      EXPECT_EQ(e->Result().message, c.message);
      // Exactly one section also means that the report carries none from the failing cases that
      // ran earlier in this loop.
      EXPECT_EQ(Count("Error Message :"), 1);
      // The dumps belong to a failed compare. A block without the expected maker text ends in
      // I_G03 and must leave neither file.
      const bool dumps = std::string(c.code) == "I_G15";
      EXPECT_EQ(Exists("CheckInfo_ModifyBuf.txt"), dumps);
      EXPECT_EQ(Exists("CheckInfo_InfoBInfo.txt"), dumps);
      if (dumps) { EXPECT_EQ(ReadFile("CheckInfo_InfoBInfo.txt").size(), 512u); }
    } else {
      EXPECT_NE(Report(1).find("[ Success ] Check InfoBlock progress OK."), std::string::npos);
    }
    // The engine's own buffers are compared, not cleared.
    EXPECT_EQ(std::memcmp(e->m_Buffer512A, drive.data(), 512), 0);
    // Without this reset the skip would stay in force for the following cases, which expect the
    // very mismatch it hides.
    if (c.option != nullptr) SetParam("Options", c.option, "");
    // The I_G03 case runs after cases that dump and expects both files to be absent, so leftovers
    // would make it fail.
    for (const char* f : {"CheckInfo_ModifyBuf.txt", "CheckInfo_InfoBInfo.txt"}) std::remove(f);
  }
}

// The capacity check on a simulated drive of 4000 GB: the set size's sectors are
// beyond 32 bits and compare and print whole.
TEST_F(CheckInfoTest, SetSizeBeyondThirtyTwoBits) {
  SetParam("Options", "AutoCapacity_DynamicCE_En", "1");  // no physical size compare
  struct Case {
    const char* setSize;
    // A value here takes the place of the sectors derived from the set size: with 120 GB and
    // 7814037168 the check compares 7814037168, not 234,441,648, and passes. Left empty, the set
    // size decides.
    const char* lba;
    bool passes;
    const char* text;
  } cases[] = {
      {"4000", "", true, "Capacity Setting: 7814037168 - Actually: 7814037168 sectors"},
      {"3999", "", false, "Set Device Capacity Is Not Matched param.ini Setting(7812083664-7814037168)"},
      {"120", "7814037168", true, "Capacity Setting: 7814037168 - Actually: 7814037168 sectors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setSize);
    SetParam("Options", "SetSSDSize", c.setSize);
    SetParam("Options", "SetSSDSizeLBA", c.lba);
    simtest::SimTestLine line(SimLineText(1, "tester", "capacity_gb = 4000\n"));
    auto e = SlotEngine(line, 1);
    EXPECT_EQ(e->CheckCapacity(), c.passes) << e->Result().code << " " << e->Result().message;
    // Holds for the failing case too, because the drive's size is read before it is compared. Cut
    // to 32 bits it would be 3,519,069,872.
    EXPECT_EQ(e->Drive().logicalSizeSectors, 7'814'037'168u);
    if (c.passes) {
      EXPECT_TRUE(ReportHas(c.text, 1)) << Report(1);
    } else {
      EXPECT_EQ(e->Result().code, "M_G08");
      EXPECT_EQ(e->Result().message, c.text);
    }
  }
  for (const char* key : {"AutoCapacity_DynamicCE_En", "SetSSDSize", "SetSSDSizeLBA"}) SetParam("Options", key, "");
}

TEST_F(CheckInfoTest, PhysicalSizeAndRecipeCapacity) {
  struct Case {
    const char* name;
    const char* flhCapacity;
    const char* code;
    const char* message;
  } cases[] = {
      {"physical size differs", "1", "M_G11", "Physical Size Is Not Matched param.ini Setting (1-%PHYS%)"},
      {"recipe capacity: logical size within 80 %", "%PHYS%", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(SimLineText(1, "tester"));
    // A first engine asks the simulated drive for its physical size, so the test does not depend
    // on a fixed number. The size is snapped as the check does it, since the snapped value is what
    // the recipe is compared with and what the message prints.
    auto probe = SlotEngine(line, 1);
    ASSERT_TRUE(probe->GetSystemInfo());
    const std::string phys = std::to_string(capacity::SnapPhysicalSizeMB(probe->Drive().systemInfo.physicalSizeMB));
    // Searching from the start again after each replacement still ends, because the inserted text
    // is digits only and can't form the placeholder anew.
    auto fill = [&](std::string text) {
      for (size_t at = text.find("%PHYS%"); at != std::string::npos; at = text.find("%PHYS%"))
        text.replace(at, 6, phys);
      return text;
    };
    SetParam("Flash Info", "Flh_Capacity", fill(c.flhCapacity));
    auto e = SlotEngine(line, 1);
    const bool ok = e->CheckCapacity();
    if (c.code == nullptr) {
      EXPECT_TRUE(ok) << e->Result().code << " " << e->Result().message;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(e->Result().code, c.code);
      EXPECT_EQ(e->Result().message, fill(c.message));
    }
  }
  SetParam("Flash Info", "Flh_Capacity", "");
}

TEST_F(CheckInfoTest, GoodCardMarksKeptReducedAndWrittenPerStation) {
  struct Case {
    int station;
    uint8_t onDrive;
    int mark;
    // What ReadInfoPage retains of the drive's mark. Station 2 keeps all of 0x13; station 1 masks
    // it with 0x05 and keeps 0x01.
    uint8_t kept;
    // The kept bits joined with those of the new mark: 1 adds 0x01, 2 adds 0x02, 3 adds 0x05, 4
    // adds 0x10 and 7 adds nothing. Station 3 with 0x17 on the drive and mark 4 gives 0x05 | 0x10
    // = 0x15.
    uint8_t written;
  } cases[] = {
      {2, 0x13, 3, 0x13, 0x17},  // kept whole
      {1, 0x13, 2, 0x01, 0x03},  // stations 1, 3, 4, 5, 8 keep 0x01 and 0x04 only
      {3, 0x17, 4, 0x05, 0x15}, {8, 0x02, 1, 0x00, 0x01}, {2, 0x00, 3, 0x00, 0x05},  // mark 3: both bits in one write
      {2, 0x00, 4, 0x00, 0x10}, {2, 0x00, 7, 0x00, 0x00},                            // no bit of its own
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.station) + " mark " + std::to_string(c.mark));
    simtest::SimTestLine line(SimLineText(1, "tester"));
    {
      // The inner braces release the slot's mutex before the engine starts to work on the same
      // slot.
      std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
      Drive(line, 1).infoPages[0][511] = c.onDrive;
    }
    auto e = SlotEngine(line, 1);
    // The station must be set before ReadInfoPage, which uses it to choose the bits to keep.
    e->SetStationCode(c.station);
    ASSERT_TRUE(e->ReadInfoPage());
    EXPECT_EQ(e->m_KeptGoodCardMark, c.kept);
    std::memcpy(e->m_Buffer512A, e->m_InfoPageBuffer, 512);
    // Equal blocks let the compare inside WriteInfoBlock pass. This copy still has the old mark in
    // byte 511, yet station 1 writes 0x03 and not 0x13, so the written mark comes from
    // m_KeptGoodCardMark and not from the buffer.
    std::memcpy(e->m_InfoBlockBuffer, e->m_InfoPageBuffer, 512);
    e->m_Buffer512A[511] = 0;  // what the drive's copy holds before the mark
    ASSERT_TRUE(e->WriteInfoBlock(c.mark)) << e->Result().code << " " << e->Result().message;
    // Declared last, the lock is released before the engine and the line are destroyed.
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    EXPECT_EQ(Drive(line, 1).infoPages[0][511], c.written);
  }
}

TEST_F(CheckInfoTest, ReadInfoPageOnBurnInFirmwareReadsNothing) {
  simtest::SimTestLine line(SimLineText(1, "tester"));
  auto e = SlotEngine(line, 1);
  TestFacts::Drive(*e).running.rdtCodeRunning = 1;
  // A stale value, so that the zero expected below proves that ReadInfoPage clears the mark even
  // when it sends no command. The unchanged log size proves the latter.
  e->m_KeptGoodCardMark = 0x13;
  const size_t before = line.slot(1).Log().Size();
  EXPECT_TRUE(e->ReadInfoPage());
  EXPECT_EQ(e->m_KeptGoodCardMark, 0u);
  EXPECT_EQ(line.slot(1).Log().Size(), before);
}

TEST_F(CheckInfoTest, WriteFailuresKeepTheirCodes) {
  {
    simtest::SimTestLine line(SimLineText(1, "tester", "fault = vendor=0x25 times=always -> status=2\n"));
    auto e = SlotEngine(line, 1);
    std::vector<uint8_t> b = Block();
    std::memcpy(e->m_Buffer512A, b.data(), 512);
    std::memcpy(e->m_InfoBlockBuffer, b.data(), 512);
    EXPECT_FALSE(e->WriteInfoBlock(1));
    EXPECT_EQ(e->Result().code, "I_Q10");
    EXPECT_EQ(e->Result().message, "Issue Write Info Block Command Failed.");
    // The dump holds the block as it was to be sent: the mark is already in byte 511 although the
    // write failed. No info page was read here, so no kept bits join it.
    const std::string dump = ReadFile("GInfoB_w.txt");
    ASSERT_EQ(dump.size(), 512u);
    EXPECT_EQ(static_cast<uint8_t>(dump[511]), 0x01);
  }
  {
    // A block that does not compare: one fail section, the check's code.
    simtest::SimTestLine line(SimLineText(1, "tester"));
    auto e = SlotEngine(line, 1);
    std::vector<uint8_t> b = Block();
    std::memcpy(e->m_InfoBlockBuffer, b.data(), 512);
    // Changed after the first copy, so the two buffers differ in byte 200 alone.
    b[200] = 1;
    std::memcpy(e->m_Buffer512A, b.data(), 512);
    EXPECT_FALSE(e->WriteInfoBlock(1));
    EXPECT_EQ(e->Result().code, "I_G15");
    EXPECT_EQ(Count("Error Message :"), 1);
  }
}

TEST_F(CheckInfoTest, GoodCardMarkDemands) {
  struct Case {
    uint8_t mark;
    uint8_t industrial;
    // One flag per stage, in the order PreTest-Init, QC, BurnIn, PC BurnIn, tested against mark
    // bits 0x01, 0x02, 0x04 and 0x10. Mark 0x03 with the third flag set fails because 0x04 is
    // absent.
    uint8_t demand[4];
    int station;
    // Mark 0x21 carries the up-load bit 0x20. Station 6 refuses it with S_x18 while this option is
    // empty and accepts it with "1".
    const char* runUpLoad;
    const char* code;
    const char* message;
  } cases[] = {
      {0x17, 0, {1, 1, 1, 1}, 2, "", nullptr, nullptr},
      {0x16, 0, {1, 0, 0, 0}, 2, "", "P_x02", "Good Card Mark NOT enable(16), NOT pass PreTest-Init stage!!"},
      {0x01, 0, {1, 1, 0, 0}, 2, "", "P_x02", "Good Card Mark NOT enable(01), NOT pass QC stage!!"},
      {0x03, 0, {0, 0, 1, 0}, 2, "", "P_x02", "Good Card Mark NOT enable(03), NOT pass (Self_)BurnIn stage!!"},
      {0x07, 0, {0, 0, 0, 1}, 2, "", "P_x02", "Good Card Mark NOT enable(07), NOT pass PC BurnIn Test!!"},
      {0x21, 0, {1, 0, 0, 0}, 6, "", "S_x18", "Have UpLoad Good Mark but don't set RunUpLoad on param.ini file!!"},
      {0x21, 0, {1, 0, 0, 0}, 6, "1", nullptr, nullptr},
      {0x21, 0, {1, 0, 0, 0}, 2, "", nullptr, nullptr},  // the up-load mark matters on the QC station only
      {0x01, 1, {1, 0, 0, 0}, 6, "", "S_x23", "Testing sample have do RMA Test!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message ? c.message : "passes");
    // Set in every round, also to the empty string, so the "1" of one case does not reach the
    // next.
    SetParam("Options", "RunUpLoad", c.runUpLoad);
    auto e = RunEngine();
    e->SetStationCode(c.station);
    e->m_Buffer512A[511] = c.mark;
    e->m_Buffer512A[510] = c.industrial;
    EXPECT_EQ(e->CheckGoodCardMark(c.demand[0], c.demand[1], c.demand[2], c.demand[3]), c.code == nullptr);
    if (c.code != nullptr) {
      EXPECT_EQ(e->Result().code, c.code);
      EXPECT_EQ(e->Result().message, c.message);
    }
  }
  SetParam("Options", "RunUpLoad", "");
}

TEST_F(CheckInfoTest, InfoCodeUpdateAndIspCodeErase) {
  struct Case {
    const char* name;
    // The name is cut or padded with spaces to 8 characters, then each pair is swapped: "ABC"
    // becomes "ABC" and five spaces, stored as "BA", " C" and four spaces.
    const char* expected;  // bytes 79-86 as stored
  } cases[] = {
      {"ABCDEFGHIJ", "BADCFEHG"},  // cut to 8
      {"ABC", "BA C    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetParam("Options", "Set Firmware Name", c.name);
    simtest::SimTestLine line(SimLineText(1, "tester"));
    {
      std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
      // A filler that the update does not write itself. Bytes 6 and 87 must still hold it
      // afterwards, which shows that the update changes its own fields and writes the rest back as
      // read.
      Drive(line, 1).infoCode.assign(512, 0xEE);
    }
    auto e = SlotEngine(line, 1);
    ASSERT_TRUE(e->UpdateInfoCode()) << e->Result().message;
    std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
    const std::vector<uint8_t>& code = Drive(line, 1).infoCode;
    EXPECT_EQ(std::string(code.begin(), code.begin() + 6), "Vortel");
    EXPECT_EQ(code[6], 0xEE);
    EXPECT_EQ(code[78], '3');
    EXPECT_EQ(std::string(code.begin() + 79, code.begin() + 87), c.expected);
    EXPECT_EQ(code[87], 0xEE);
  }
  SetParam("Options", "Set Firmware Name", "");

  // With this fault the update already fails at its read. The erase then succeeds on the same
  // engine, so it needs neither that command nor a clean earlier result.
  simtest::SimTestLine line(SimLineText(1, "tester", "fault = vendor=0x29 times=always -> status=2\n"));
  auto e = SlotEngine(line, 1);
  EXPECT_FALSE(e->UpdateInfoCode());
  EXPECT_EQ(e->Result().code, "M_x04");
  EXPECT_EQ(e->Result().message, "Update Info Code - Read fail!!!");
  ASSERT_TRUE(e->DoEraseISPCode());
  std::lock_guard<std::mutex> lock(line.slot(1).Mutex());
  EXPECT_TRUE(Drive(line, 1).ispCodeErased);
}

}  // namespace
