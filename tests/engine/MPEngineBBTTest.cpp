// Bad-block table and burn-in records on a simulated drive: chunked reads, paged
// writes with the record behind the table, the CRC that a write stores and a read
// checks, the failures of the Part's table, counting and listing of factory bad
// blocks, and headers whose values do not fit (no access outside the table).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/FormatText.h"
#include "engine/formats/BbtRecords.h"
#include "sim/BbtRegion.h"
#include "sim/SimLine.h"
#include "sim/SimTestLine.h"
#include "support/TestFacts.h"

using enginetest::EngineFixture;

namespace {

// Two dies of 1024 blocks, two planes, four CEs: 512 block rows per die.
const char* kGeometry = "dies = 2\nblocks_per_die = 1024\nplanes = 2\nce_count = 4\npage_kb = 16\n";

std::string Line(const std::string& extra = "") {
  return std::string("[line]\nslots = 2\nmode = tester\n[defaults]\nboot_ms = 100\n") + kGeometry + extra;
}

class BbtEngineTest : public EngineFixture {
 protected:
  std::unique_ptr<CMPEngine> Engine(simtest::SimTestLine& line, int slot = 1) {
    auto e = CMPEngine::CreateRunForm(line.slot(slot).DriveNumber(), 1, slot, enginetest::kRoot, nullptr);
    enginetest::UseTransport(*e, line.Mode());
    e->WriteReport("START", true);
    EXPECT_TRUE(e->GetSystemInfo()) << e->Result().code << " " << e->Result().message;
    return e;
  }
  sim::DriveState& Drive(simtest::SimTestLine& line, int slot = 1) { return line.slot(slot).Drive().State(); }

  // (count, mode, sector offset) of every read-BBT / write-BBT command of the slot.
  static std::vector<std::vector<int>> BbtCommands(simtest::SimTestLine& line, uint8_t subOp, int slot = 1) {
    std::vector<std::vector<int>> out;
    for (const sim::LoggedCommand& c : line.slot(slot).Log().Entries()) {
      if (c.cdb[2] == 0x71 && c.cdb[5] == subOp) out.push_back({c.cdb[6], c.cdb[7], c.cdb[8] | (c.cdb[9] << 8)});
    }
    return out;
  }
};

TEST_F(BbtEngineTest, TableIsReadInChunksOf128Sectors) {
  struct Case {
    uint32_t sectors;
    std::vector<std::vector<int>> reads;
  };
  const Case cases[] = {
      {256, {{1, 1, 0}, {128, 0, 0}, {128, 0, 128}}},
      {300, {{1, 1, 0}, {128, 0, 0}, {128, 0, 128}, {44, 0, 256}}},
      {44, {{1, 1, 0}, {44, 0, 0}}},
  };
  for (const Case& c : cases) {
    simtest::SimTestLine line(Line());
    Drive(line).bbt.tableSectors = c.sectors;
    auto e = Engine(line);
    line.slot(1).Log().Clear();
    uint8_t header[64] = {};
    ASSERT_TRUE(e->ReadBBT(header)) << c.sectors;
    EXPECT_EQ(BbtCommands(line, 0x7F), c.reads) << c.sectors;
    EXPECT_EQ(e->m_BbtBuffer.size(), c.sectors * 512u);
    EXPECT_EQ(e->GetBBTByteLength(header), c.sectors * 512u);
    // The table arrived whole: the record sector after it is not part of it.
    EXPECT_EQ(std::memcmp(e->m_BbtBuffer.data(), Drive(line).bbt.area.data(), e->m_BbtBuffer.size()), 0);
  }
}

TEST_F(BbtEngineTest, WriteGoesPageByPageAndTheRecordBehindTheTable) {
  simtest::SimTestLine line(Line());
  Drive(line).bbt.tableSectors = 200;
  auto e = Engine(line);
  uint8_t header[64] = {};
  ASSERT_TRUE(e->ReadBBT(header));
  std::vector<uint8_t> table = e->m_BbtBuffer;
  line.slot(1).Log().Clear();

  uint16_t written = 0;
  ASSERT_TRUE(e->WriteBBT(table, nullptr, header, &written));
  // 16 KB pages: 32 sectors a page, six whole pages and 8 sectors, record at 224.
  std::vector<std::vector<int>> expected;
  for (int i = 0; i < 6; ++i) expected.push_back({32, 0, 32 * i});
  expected.push_back({8, 0, 192});
  expected.push_back({1, 0, 224});
  EXPECT_EQ(BbtCommands(line, 0x81), expected);

  const uint8_t* record = Drive(line).bbt.area.data() + 224 * 512;
  EXPECT_EQ(std::memcmp(record, "QXRT", 4), 0);
  EXPECT_EQ(byteorder::GetLe16(record + 21), written);
  for (int i = 4; i < 512; ++i) {
    if (i == 21 || i == 22) continue;  // a fresh record: magic and CRC only
    ASSERT_EQ(record[i], 0) << i;
  }
}

TEST_F(BbtEngineTest, ChecksumWrittenIsChecksumRead) {
  simtest::SimTestLine line(Line("bad_blocks = list:0/5,0/1030,2/7\n"));
  auto e = Engine(line);
  uint8_t header[64] = {};
  uint8_t record[64] = {};
  uint16_t stored = 0;
  uint16_t read = 0;
  ASSERT_TRUE(e->ReadRDTInfo(record, &stored));
  ASSERT_TRUE(e->ReadBBT(header, &read));
  EXPECT_EQ(read, stored);  // the drive's own table and record agree
  EXPECT_EQ(read, sim::BbtTableCrc(Drive(line)));

  // Mark two more blocks and write the table back with the burn-in record.
  std::vector<uint8_t> table = e->m_BbtBuffer;
  table[100] = 0x34;
  table[2000] = 0x41;
  uint16_t written = 0;
  ASSERT_TRUE(e->WriteBBT(table, record, header, &written));
  EXPECT_NE(written, read);
  EXPECT_EQ(byteorder::GetLe16(record + 21), written);  // the caller's record carries it too
  EXPECT_TRUE(record[15 + 2] & 0x10);                   // RDT_BuildBBT kept from the drive's record

  uint8_t back[64] = {};
  uint16_t storedAfter = 0;
  uint16_t readAfter = 0;
  ASSERT_TRUE(e->ReadRDTInfo(back, &storedAfter));
  ASSERT_TRUE(e->ReadBBT(header, &readAfter));
  EXPECT_EQ(storedAfter, written);
  EXPECT_EQ(readAfter, written);
  EXPECT_EQ(e->m_BbtBuffer, table);
  EXPECT_NE(Report(1).find(FormatText("Write BBT checksum:%x", written)), std::string::npos);
  EXPECT_NE(Report(1).find(FormatText("Read BBT checksum:%x", written)), std::string::npos);
  EXPECT_NE(Report(1).find("RDT_BuildBBT:1"), std::string::npos);
}

TEST_F(BbtEngineTest, CorruptedTableNoLongerMatchesItsRecord) {
  simtest::SimTestLine line(Line("state_fault = bbt-bad-crc\n"));
  auto e = Engine(line);
  uint8_t header[64] = {};
  uint8_t record[64] = {};
  uint16_t stored = 0;
  uint16_t read = 0;
  ASSERT_TRUE(e->ReadRDTInfo(record, &stored));
  ASSERT_TRUE(e->ReadBBT(header, &read));
  EXPECT_NE(read, stored);
}

TEST_F(BbtEngineTest, FailuresOfTheRecordsAndCommands) {
  // Each case: the drive's fault, the call that must fail on it (given the engine,
  // the line and the header of a table read first where the call needs one), and
  // what the failure records. A null code or message is not looked at.
  using Step = std::function<bool(CMPEngine&, simtest::SimTestLine&)>;
  struct Case {
    const char* what;
    const char* fault;
    bool openSession;  // GetSystemInfo first, as the steps do
    Step step;
    const char* code;
    const char* message;
    bool tableEmpty;  // nothing of the table is kept
  };
  auto readBbt = [](CMPEngine& e, simtest::SimTestLine&) {
    uint8_t header[64] = {};
    return e.ReadBBT(header);
  };
  auto readRecord = [](CMPEngine& e, simtest::SimTestLine&) {
    uint8_t record[64] = {};
    return e.ReadRDTInfo(record);
  };
  const Case cases[] = {
      {"a wrong magic records nothing", "state_fault = bbt-bad-header\n", true, readBbt, "", nullptr, true},
      {"no burn-in record", "state_fault = rdt-no-record\n", true, readRecord, "", nullptr, false},
      {"a table chunk fails", "fault = vendor=0x7F at=2 -> status=2\n", true, readBbt, nullptr,
       "Issue Read BBT Command Failed !!!", true},
      {"the record read fails", "fault = vendor=0x7F -> status=2\n", true, readRecord, nullptr,
       "Issue ReadRDTInfo Command Failed !!!", false},
      {"the table write fails", "fault = vendor=0x81 at=2 -> status=2\n", true,
       [](CMPEngine& e, simtest::SimTestLine&) {
         uint8_t header[64] = {};
         EXPECT_TRUE(e.ReadBBT(header));
         std::vector<uint8_t> table = e.m_BbtBuffer;
         return e.WriteBBT(table, nullptr, header);
       },
       "F_T32", "Issue Write BBT Command Failed !!!", false},
      {"a table shorter than the header's length is refused before anything is sent", "", true,
       [](CMPEngine& e, simtest::SimTestLine& line) {
         uint8_t header[64] = {};
         EXPECT_TRUE(e.ReadBBT(header));
         std::vector<uint8_t> table(e.m_BbtBuffer.size() - 1, 0);
         line.slot(1).Log().Clear();
         const bool written = e.WriteBBT(table, nullptr, header);
         EXPECT_TRUE(BbtCommands(line, 0x81).empty());
         return written;
       },
       "F_T32", nullptr, false},
      {"the vendor key is refused", "fault = key times=always -> oserror=5\n", false, readBbt, "I_J01", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    simtest::SimTestLine line(Line(c.fault));
    std::unique_ptr<CMPEngine> e;
    if (c.openSession) {
      e = Engine(line);
    } else {
      e = CMPEngine::CreateRunForm(line.slot(1).DriveNumber(), 1, 1, enginetest::kRoot, nullptr);
      enginetest::UseTransport(*e, line.Mode());
    }
    EXPECT_FALSE(c.step(*e, line));
    if (c.code) { EXPECT_EQ(e->Result().code, c.code); }
    if (c.message) {
      EXPECT_EQ(e->Result().message, c.message);
      EXPECT_NE(Report(1).find(c.message), std::string::npos);
    }
    if (c.tableEmpty) { EXPECT_TRUE(e->m_BbtBuffer.empty()); }
  }
}

TEST_F(BbtEngineTest, CountingAndListingFactoryBadBlocks) {
  // CE 0: block 5 (die 0, plane 1) and block 1030 (die 1, row 3, plane 0); CE 2: block 7.
  simtest::SimTestLine line(Line("bad_blocks = list:0/5,0/1030,2/7\n"));
  auto e = Engine(line);
  uint8_t header[64] = {};
  ASSERT_TRUE(e->ReadBBT(header));
  const int slots = e->Drive().ceCount;
  ASSERT_EQ(slots, 4);

  CMPEngine::BadBlockCounters counters;
  e->CountBadBlocksPerCEDiePlane(counters, slots, header, 1, 0);
  EXPECT_EQ(counters[0][0][1], 1);
  EXPECT_EQ(counters[0][1][0], 1);
  EXPECT_EQ(counters[2][0][1], 1);
  int total = 0;
  for (auto& ce : counters)
    for (auto& die : ce)
      for (int n : die) total += n;
  EXPECT_EQ(total, 3);

  std::vector<uint16_t> list(CMPEngine::kBbtListEntries, 0x1234);
  e->ListBadBlocks(list, 0, 1, header, 1, 0);
  EXPECT_EQ(list[0], 1030);
  EXPECT_EQ(list[1], 0xFFFF);
  EXPECT_EQ(list.back(), 0xFFFF);

  // A factory bad block with an erase cause: listed under early bad + erase fail,
  // no longer under early bad without cause, and counted as early bad.
  bbt::BbtLayout layout(header, e->Drive().systemInfo.ceAddressMode);
  bbt::DieTarget t;
  std::string why;
  ASSERT_TRUE(layout.Resolve(0, 0, t, why));
  e->m_BbtBuffer[layout.MarkIndex(t, 2, 1)] = 0x84;
  int count = -1;
  e->ListBadBlocksByMask(list, &count, 0, 0, header, 0x80, 0x04);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(list[0], 5);
  e->ListBadBlocks(list, 0, 0, header, 1, 0);
  EXPECT_EQ(list[0], 0xFFFF);
  uint32_t totals[4] = {};
  e->CountBadBlockTotals(totals, slots, header);
  EXPECT_EQ(totals[0], 3u);
  EXPECT_EQ(totals[1], 0u);
  EXPECT_EQ(totals[2], 0u);
  EXPECT_EQ(totals[3], 512u * 2 * 2 * 4 - 3);
  EXPECT_EQ(e->CountBadBlocksOfCE(slots, 0, header, 0x80, 0), 2u);
  EXPECT_EQ(e->CountBadBlocksOfCE(slots, -1, header, 0x80, 0x70), 3u);

  // The UI's CE map leaves CE 0 alone.
  e->AdoptCeMap(0x0004);
  EXPECT_EQ(e->CountBadBlocksOfCE(slots, -1, header, 0x80, 0), 1u);
}

TEST_F(BbtEngineTest, SlotWithoutCeIsLeftAlone) {
  // CE positions 0, 1 and 3, CE slots by position (system information byte 362).
  simtest::SimTestLine line(Line("ce_map = 0B\nsysinfo.362 = 1\n"));
  auto e = Engine(line);
  uint8_t header[64] = {};
  ASSERT_TRUE(e->ReadBBT(header));
  EXPECT_EQ(header[4 + 2], bbt::kNoCe);
  std::vector<uint16_t> list(CMPEngine::kBbtListEntries, 0x1234);
  int count = 77;
  e->ListBadBlocks(list, 2, 0, header, 1, 0);
  e->ListBadBlocksByMask(list, &count, 2, 0, header, 0x80, 0);
  EXPECT_EQ(list[0], 0x1234);  // untouched
  EXPECT_EQ(count, 77);
}

TEST_F(BbtEngineTest, HeaderValuesThatDoNotFitStayOutsideNothing) {
  // Headers a broken or foreign firmware might send: every walk stays inside the
  // table (the test binary runs under the address sanitizer as well).
  struct Case {
    const char* what;
    std::vector<std::pair<int, uint8_t>> bytes;
  };
  const Case cases[] = {
      {"rows far beyond the table", {{36, 0xFF}, {37, 0xFF}, {38, 0xFF}, {39, 0x7F}}},
      {"CE codes beyond the units", {{4, 200}, {5, 4}, {40, 16}}},
      {"zero unit divisor", {{40, 0}}},
      {"folded dies with a zero fold divisor", {{41, 1}, {42, 0}}},
      {"planes beyond the counters", {{45, 9}}},
      {"one die per row, two on the flash", {{44, 1}}},
      {"length of a single sector", {{46, 1}, {47, 0}}},
  };
  for (const Case& c : cases) {
    simtest::SimTestLine line(Line("bad_blocks = seed:50\n"));
    sim::EnsureBbtRegion(Drive(line));
    for (auto [at, v] : c.bytes) Drive(line).bbt.header[at] = v;
    auto e = Engine(line);
    uint8_t header[64] = {};
    uint16_t crc = 0;
    ASSERT_TRUE(e->ReadBBT(header, &crc)) << c.what;
    CMPEngine::BadBlockCounters counters;
    e->CountBadBlocksPerCEDiePlane(counters, 64, header, 3, 255);
    uint32_t totals[4] = {};
    e->CountBadBlockTotals(totals, 64, header);
    e->CountBadBlocksOfCE(64, -1, header, 0xFF, 0);
    std::vector<uint16_t> list(CMPEngine::kBbtListEntries);
    int count = 0;
    for (int s = 0; s < 4; ++s) {
      for (int d = 0; d < 4; ++d) {
        e->ListBadBlocks(list, s, d, header, 3, 255);
        e->ListBadBlocksByMask(list, &count, s, d, header, 0xF0, 0);
      }
    }
    // The misfit was reported.
    const std::string report = Report(1);
    bool noted = false;
    for (const char* words : {"unusable", "block rows", "outside the", "counted up to"}) {
      noted = noted || report.find(words) != std::string::npos;
    }
    EXPECT_TRUE(noted) << c.what << "\n" << report;
  }
}

TEST_F(BbtEngineTest, ByteLengthWithoutHeaderFollowsTheGeometry) {
  simtest::SimTestLine line(Line());
  auto e = Engine(line);
  // 8192 physical blocks x 4 CEs x 2 planes = 65536 bytes, already whole 16 KB pages.
  EXPECT_EQ(e->GetBBTByteLength(), 65536u);
  TestFacts::Drive(*e).systemInfo.totalBlocks = 8193;
  EXPECT_EQ(e->GetBBTByteLength(), 65536u + 16384u);
}

}  // namespace
