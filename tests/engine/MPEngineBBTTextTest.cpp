// The BBT.txt file on simulated drives: the file of a small drive byte for byte,
// every mark of a drive through save and load and back onto the drive, hostile
// hand-edited text, a missing file refused, and a failed save that keeps the
// operator's previous file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "device/ByteOrder.h"
#include "engine/EngineFixture.h"
#include "engine/formats/BbtRecords.h"
#include "platform/HostFiles.h"
#include "platform/Paths.h"
#include "sim/SimLine.h"
#include "sim/SimTestLine.h"
#include "support/TestFacts.h"

using enginetest::EngineFixture;

namespace {

const char* kFile = ".\\BBT.txt";

std::string Line(const std::string& geometry) {
  return "[line]\nslots = 1\nmode = tester\n[defaults]\nboot_ms = 100\n" + geometry;
}

class BbtTextTest : public EngineFixture {
 protected:
  std::unique_ptr<CMPEngine> Engine(simtest::SimTestLine& line) {
    auto e = CMPEngine::CreateRunForm(line.slot(1).DriveNumber(), 1, 1, enginetest::kRoot, nullptr);
    enginetest::UseTransport(*e, line.Mode());
    e->WriteReport("START", true);
    EXPECT_TRUE(e->GetSystemInfo());
    return e;
  }
  // Sets the mark of (slot, die, address) in the engine's table.
  static void Mark(CMPEngine& e, const uint8_t* header, int slot, int die, uint16_t address, uint8_t mark) {
    bbt::BbtLayout layout(header, e.Drive().systemInfo.ceAddressMode);
    bbt::DieTarget t;
    std::string why;
    ASSERT_TRUE(layout.Resolve(slot, die, t, why)) << why;
    for (uint64_t row = 0; row < layout.RowsPerDie(); ++row) {
      for (uint32_t p = 0; p < layout.Planes(); ++p) {
        if (layout.BlockAddress(t, row, p) == address) {
          e.m_BbtBuffer[layout.MarkIndex(t, row, p)] = mark;
          return;
        }
      }
    }
    FAIL() << "no block " << address;
  }
};

TEST_F(BbtTextTest, FileOfASmallDrive) {
  simtest::SimTestLine line(
      Line("ce_count = 2\ndies = 1\nblocks_per_die = 16\nplanes = 2\nbad_blocks = list:0/3,1/10\n"));
  auto e = Engine(line);
  uint8_t header[64] = {};
  ASSERT_TRUE(e->ReadBBT(header));
  Mark(*e, header, 1, 0, 10, 0x84);  // factory bad, erase failed
  Mark(*e, header, 0, 0, 7, 0x34);   // later bad, erase failed
  Mark(*e, header, 1, 0, 0, 0x41);   // burn-in bad, read failed
  uint8_t record[64];
  for (int i = 0; i < 64; ++i) record[i] = static_cast<uint8_t>(i);
  std::memcpy(record, "QXRT", 4);
  ASSERT_TRUE(e->SaveBBTTextFile(kFile, e->Drive().ceCount, header, record));

  auto entry = [](int slot, const std::string& list, int count) {
    return "        CE_0" + std::to_string(slot) + "/Die_00 = " + list + "; // Count = " + std::to_string(count) +
           "\r\n";
  };
  auto empty = [&]() { return entry(0, "", 0) + entry(1, "", 0); };
  const std::string blanks(14, ' ');
  const std::string expected =
      "[Early Bad]\r\n" + entry(0, "0003", 1) + entry(1, "000a", 1) + "[Early Bad | Read Fail]\r\n" + empty() +
      "[Early Bad | Program Fail]\r\n" + empty() + "[Early Bad | Erase Fail]\r\n" + entry(0, "", 0) +
      entry(1, "000a", 1) + "[Early Bad | Raid Bad]\r\n" + empty() + "[Later Bad]\r\n" + entry(0, "0007", 1) +
      entry(1, "", 0) + "[Later Bad | Read Fail]\r\n" + empty() + "[Later Bad | Program Fail]\r\n" + empty() +
      "[Later Bad | Erase Fail]\r\n" + entry(0, "0007", 1) + entry(1, "", 0) + "[Later Bad | Raid Bad]\r\n" + empty() +
      "[RDT Bad]\r\n" + entry(0, "", 0) + entry(1, "0000", 1) + "[RDT Bad | Read Fail]\r\n" + entry(0, "", 0) +
      entry(1, "0000", 1) + "[RDT Bad | Program Fail]\r\n" + empty() + "[RDT Bad | Erase Fail]\r\n" + empty() +
      "[RDT Info]\r\n"
      "        RAW = 51 58 52 54 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \r\n" +
      blanks + "10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F \r\n" + blanks +
      "20 21 22 23 24 25 26 27 28 29 2A 2B 2C 2D 2E 2F \r\n" + blanks +
      "30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F;\r\n" + blanks + "\r\n" +
      "[BBT Parameter]\r\n"
      "        RAW = 44 42 54 50 00 01 3F 3F 3F 3F 3F 3F 3F 3F 3F 3F \r\n" +
      blanks + "3F 3F 3F 3F 3F 3F 3F 3F 3F 3F 3F 3F 3F 3F 3F 3F \r\n" + blanks +
      "3F 3F 3F 3F 08 00 00 00 02 00 01 02 01 02 20 00 \r\n" + blanks +
      "08 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00;\r\n" + blanks + "\r\n" + "// Done\r\n";
  EXPECT_EQ(ReadFile("BBT.txt"), expected);

  uint8_t loadedRecord[64] = {};
  uint8_t loadedHeader[64] = {};
  ASSERT_TRUE(e->LoadRDTInfoFromFile(kFile, loadedRecord));
  ASSERT_TRUE(e->LoadBBTParameterFromFile(kFile, loadedHeader));
  EXPECT_EQ(std::memcmp(loadedRecord, record, 64), 0);
  EXPECT_EQ(std::memcmp(loadedHeader, header, 64), 0);
}

TEST_F(BbtTextTest, EveryMarkSurvivesSaveLoadAndTheDrive) {
  simtest::SimTestLine line(Line("ce_count = 4\ndies = 2\nblocks_per_die = 512\nplanes = 2\nbad_blocks = seed:20\n"));
  auto e = Engine(line);
  uint8_t header[64] = {};
  uint8_t record[64] = {};
  ASSERT_TRUE(e->ReadRDTInfo(record));
  ASSERT_TRUE(e->ReadBBT(header));

  // Every mark the file can carry: one category, any cause bits (burn-in bad
  // blocks have no RAID section).
  std::mt19937 rng(7);
  const uint8_t categories[] = {bbt::kMarkEarly, bbt::kMarkLater, bbt::kMarkRdt};
  bbt::BbtLayout layout(header, e->Drive().systemInfo.ceAddressMode);
  int marked = 0;
  for (int s = 0; s < e->Drive().ceCount; ++s) {
    for (int d = 0; d < e->Drive().systemInfo.diesPerFlash; ++d) {
      bbt::DieTarget t;
      std::string why;
      ASSERT_TRUE(layout.Resolve(s, d, t, why)) << why;
      for (uint64_t row = 0; row < layout.RowsPerDie(); ++row) {
        for (uint32_t p = 0; p < layout.Planes(); ++p) {
          uint8_t& mark = e->m_BbtBuffer[layout.MarkIndex(t, row, p)];
          if (rng() % 4 != 0) continue;
          uint8_t category = categories[rng() % 3];
          uint8_t cause = static_cast<uint8_t>(rng() % 16);
          if (category == bbt::kMarkRdt) cause &= 0x07;
          mark = static_cast<uint8_t>(category | cause);
          ++marked;
        }
      }
    }
  }
  ASSERT_GT(marked, 500);
  const std::vector<uint8_t> original = e->m_BbtBuffer;
  ASSERT_TRUE(e->SaveBBTTextFile(kFile, e->Drive().ceCount, header, record));

  // Load into a zeroed table, as the Bad Table page does, then write it to the
  // drive and read it back.
  uint8_t fileHeader[64] = {};
  uint8_t fileRecord[64] = {};
  ASSERT_TRUE(e->LoadRDTInfoFromFile(kFile, fileRecord));
  ASSERT_TRUE(e->LoadBBTParameterFromFile(kFile, fileHeader));
  std::vector<uint8_t> table(bbt::TableSectors(fileHeader) * 512u, 0);
  ASSERT_TRUE(e->LoadBBTTextFile(kFile, table, fileHeader));
  EXPECT_EQ(table, original);

  uint16_t written = 0;
  ASSERT_TRUE(e->WriteBBT(table, fileRecord, fileHeader, &written));
  uint16_t read = 0;
  ASSERT_TRUE(e->ReadBBT(header, &read));
  EXPECT_EQ(e->m_BbtBuffer, original);
  EXPECT_EQ(read, written);
}

TEST_F(BbtTextTest, HostileTextTouchesOnlyWhatFits) {
  simtest::SimTestLine line(Line("ce_count = 2\ndies = 1\nblocks_per_die = 16\nplanes = 2\n"));
  auto e = Engine(line);
  uint8_t header[64] = {};
  ASSERT_TRUE(e->ReadBBT(header));
  std::string longLine(2'000'000, ' ');
  longLine += "0002, 0003";
  std::string text =
      "[Early Bad]\r\n"
      "        CE_99/Die_00 = 0001, 0002; // Count = 2\r\n"          // no such CE slot
      "        CE_00/Die_07 = 0001; // Count = 1\r\n"                // no such die
      "        CE_00/Die_00 = zz, 0x0001, 12345678, -1, 0004; \r\n"  // foreign tokens
      "        CE_01/Die_00 = " +
      longLine + "\r\n" +  // a line of 2 MB
      "                       , 0005; // Count = 3\r\n"
      "        CE_xx/Die_00 = 0006;\r\n"
      "        CE_01/Die_00 = 0007\r\n"  // never closed ...
      "[Bogus Section]\r\n"
      "        CE_00/Die_00 = 0009;\r\n"  // ... and not in a section
      "[Later Bad | Raid Bad]\r\n"
      "        CE_00/Die_00 = 000f;\r\n"
      "        CE_00/Die_00 = 00ff;\r\n";  // past the die's blocks
  WriteFile("BBT.txt", text);
  std::vector<uint8_t> table(bbt::TableSectors(header) * 512u, 0);
  ASSERT_TRUE(e->LoadBBTTextFile(kFile, table, header));

  std::vector<uint8_t> expected(table.size(), 0);
  bbt::BbtLayout layout(header, 1);
  auto at = [&](int slot, uint16_t address) {
    bbt::DieTarget t;
    std::string why;
    EXPECT_TRUE(layout.Resolve(slot, 0, t, why));
    return layout.MarkIndex(t, address / 2, address % 2);
  };
  expected[at(0, 1)] = 0x80;
  expected[at(0, 4)] = 0x80;
  expected[at(1, 2)] = 0x80;
  expected[at(1, 3)] = 0x80;
  expected[at(1, 5)] = 0x80;
  expected[at(0, 15)] = 0x38;
  EXPECT_EQ(table, expected);
  const std::string report = Report(1);
  EXPECT_NE(report.find("CE_99 has no CE"), std::string::npos);
  EXPECT_NE(report.find("die 7 is outside"), std::string::npos);
  EXPECT_NE(report.find("3 tokens are no block address (\"zz\", \"12345678\", \"-1\")"), std::string::npos);
  EXPECT_NE(report.find("has no CE_/Die_ numbers"), std::string::npos);
  EXPECT_NE(report.find("1 addresses are no block of this CE and die"), std::string::npos);
  EXPECT_NE(report.find("entry \"CE_01/Die_00 = 0007 \" is not closed with ';', dropped"), std::string::npos);
}

// Section headers are read trimmed, as the record reader reads them: entries under
// an indented header take that section's mark, not the one above it. An entry not
// closed before the next entry or the end is reported as dropped.
TEST_F(BbtTextTest, IndentedHeadersAndUnclosedEntries) {
  simtest::SimTestLine line(Line("ce_count = 2\ndies = 1\nblocks_per_die = 16\nplanes = 2\n"));
  auto e = Engine(line);
  uint8_t header[64] = {};
  ASSERT_TRUE(e->ReadBBT(header));
  WriteFile("BBT.txt",
            "[Early Bad]\r\n"
            "        CE_00/Die_00 = 0001;\r\n"
            "    [Later Bad]\r\n"
            "        CE_00/Die_00 = 0002;\r\n"
            "        CE_00/Die_00 = 0003\r\n"  // never closed: the next entry begins
            "        CE_01/Die_00 = 0004;\r\n"
            "        CE_01/Die_00 = 0005\r\n");  // never closed: the file ends
  std::vector<uint8_t> table(bbt::TableSectors(header) * 512u, 0);
  ASSERT_TRUE(e->LoadBBTTextFile(kFile, table, header));
  bbt::BbtLayout layout(header, 1);
  auto mark = [&](int slot, uint16_t address) {
    bbt::DieTarget t;
    std::string why;
    EXPECT_TRUE(layout.Resolve(slot, 0, t, why));
    return table[layout.MarkIndex(t, address / 2, address % 2)];
  };
  EXPECT_EQ(mark(0, 1), 0x80);
  EXPECT_EQ(mark(0, 2), 0x30);
  EXPECT_EQ(mark(0, 3), 0);
  EXPECT_EQ(mark(1, 4), 0x30);
  EXPECT_EQ(mark(1, 5), 0);
  const std::string report = Report(1);
  EXPECT_NE(report.find("entry \"CE_00/Die_00 = 0003 \" is not closed with ';', dropped"), std::string::npos);
  EXPECT_NE(report.find("entry \"CE_01/Die_00 = 0005 \" is not closed with ';', dropped"), std::string::npos);
}

// A header whose dies all fold onto one die of the table: every (CE slot, die) pair
// of 32 slots and 255 dies lands on the same 65,536 marks. Counting, saving and
// loading walk that die once (not once a pair), and give what a walk a pair gives.
TEST_F(BbtTextTest, FoldedDiesOfAHostileHeaderWalkTheTableOnce) {
  auto e = RunEngine(1, 1, 1);
  e->WriteReport("START", true);
  uint8_t header[64] = {};
  std::memcpy(header, "DBTP", 4);
  byteorder::PutLe32(header + bbtheader::kRowsPerDie, 65536);
  header[bbtheader::kUnitDivisor] = 1;
  header[bbtheader::kFoldFlag] = 1;
  header[bbtheader::kFoldDivisor] = 1;
  header[bbtheader::kUnitsPerRow] = 1;
  header[bbtheader::kDiesPerRow] = 1;
  header[bbtheader::kPlanes] = 1;
  byteorder::PutLe16(header + bbtheader::kLengthSectors, 128);
  TestFacts::Drive(*e).systemInfo.diesPerFlash = 255;
  TestFacts::Drive(*e).systemInfo.ceAddressMode = 1;
  TestFacts::Drive(*e).ceCount = 32;
  e->m_BbtBuffer.assign(65536, 0);
  for (uint16_t row : {5, 6, 7}) e->m_BbtBuffer[row] = bbt::kMarkEarly;

  uint32_t counts[4] = {};
  e->CountBadBlockTotals(counts, 32, header);
  EXPECT_EQ(counts[0], 3u * 32 * 255);
  EXPECT_EQ(e->CountBadBlocksOfCE(32, 3, header, bbt::kMarkEarly, 0), 3u * 255);

  ASSERT_TRUE(e->SaveBBTTextFile(kFile, 2, header, header));
  std::vector<uint8_t> table(65536, 0);
  ASSERT_TRUE(e->LoadBBTTextFile(kFile, table, header));
  EXPECT_EQ(table, e->m_BbtBuffer);
}

TEST_F(BbtTextTest, MissingFileIsRefused) {
  simtest::SimTestLine line(Line(""));
  auto e = Engine(line);
  uint8_t header[64] = {};
  ASSERT_TRUE(e->ReadBBT(header));
  std::vector<uint8_t> table(64, 0);
  EXPECT_FALSE(e->LoadBBTTextFile(kFile, table, header));
  EXPECT_EQ(e->Result().code, "A_x08");
  EXPECT_EQ(e->Result().message, "BBT file " + plat::ToHostPath(".\\BBT.txt") + " is not found");

  uint8_t record[64];
  std::memset(record, 0xEE, sizeof record);
  EXPECT_FALSE(e->LoadRDTInfoFromFile(kFile, record));
  EXPECT_FALSE(e->LoadBBTParameterFromFile(kFile, record));
  EXPECT_EQ(record[0], 0xEE);

  // A file without the record leaves the output as it was, and that is no failure.
  WriteFile("BBT.txt", "[Early Bad]\r\n// Done\r\n");
  EXPECT_TRUE(e->LoadRDTInfoFromFile(kFile, record));
  EXPECT_EQ(record[0], 0xEE);
}

TEST_F(BbtTextTest, FailedSaveKeepsThePreviousFile) {
  simtest::SimTestLine line(Line("ce_count = 2\ndies = 1\nblocks_per_die = 16\nplanes = 2\n"));
  auto e = Engine(line);
  uint8_t header[64] = {};
  uint8_t record[64] = {};
  ASSERT_TRUE(e->ReadBBT(header));
  WriteFile("BBT.txt", "the operator's saved table\r\n");
  // The new file disappears before it can replace the old one.
  plat::detail::SetBeforeRenameHook([](const std::string& temp) { ::unlink(temp.c_str()); });
  const bool saved = e->SaveBBTTextFile(kFile, 2, header, record);
  plat::detail::SetBeforeRenameHook(nullptr);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadFile("BBT.txt"), "the operator's saved table\r\n");
  EXPECT_EQ(e->Result().code, "A_x08");
  EXPECT_EQ(e->Result().message.rfind("Open save file Failed.", 0), 0u);
  EXPECT_TRUE(messages_->Saw("Open save file Failed."));

  ASSERT_TRUE(e->SaveBBTTextFile(kFile, 2, header, record));
  EXPECT_EQ(ReadFile("BBT.txt").rfind("[Early Bad]\r\n", 0), 0u);
}

}  // namespace
