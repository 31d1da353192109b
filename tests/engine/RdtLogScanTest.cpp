// Reading the burn-in logs into lines, counts and times: the texts the operator
// sees, the end markers, the bounds on what a log may say, and the ECC-bit table at
// its page boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "device/ByteOrder.h"
#include "device/layouts/RdtInfoLayout.h"
#include "device/layouts/RdtLogLayout.h"
#include "engine/formats/RdtLogScan.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Put(Bytes& log, const Bytes& record) { log.insert(log.end(), record.begin(), record.end()); }
void PutEnd(Bytes& log, const uint8_t* end, size_t n) { log.insert(log.end(), end, end + n); }

Bytes TempRecord(uint8_t cycle, uint8_t step, uint8_t kind, uint8_t code, uint32_t ms = 0) {
  Bytes r(8, 0);
  r[0] = cycle;
  r[2] = static_cast<uint8_t>(step << 4 | kind);
  r[3] = code;
  byteorder::PutLe32(r.data() + 4, ms);
  return r;
}

TEST(RdtLogScanTest, TemperatureRowsSensorsAndInfoRecord) {
  Bytes log;
  Put(log, TempRecord(1, 1, 15, 0, 100));  // a row before any reading: empty texts
  Put(log, TempRecord(1, 2, 1, 0));
  Put(log, TempRecord(1, 2, 2, 16));
  Put(log, TempRecord(1, 2, 3, 17));  // 17 repeats the text decoded last
  Put(log, TempRecord(1, 2, 15, 0, 3'725'000));
  Put(log, TempRecord(2, 1, 15, 0, 2'000));
  PutEnd(log, rdtlog::kEndAA55, 8);
  Put(log, TempRecord(9, 9, 15, 0, 9'999'999));  // behind the marker: not a row
  Bytes info(64, 0);
  std::memcpy(info.data(), "QXRT", 4);
  Put(log, info);
  const rdtscan::TemperatureLog six = rdtscan::ScanTemperatureLog(log, false);
  EXPECT_EQ(six.rows,
            (std::vector<std::string>{"1,1,,,,,,,100", "1,2,<-35,>110,>110,,,,3725000", "2,1,<-35,>110,>110,,,,2000"}));
  EXPECT_TRUE(six.anyRecord);
  EXPECT_EQ(six.longestMs, 3'725'000u);
  ASSERT_TRUE(six.infoAt.has_value());
  EXPECT_EQ(*six.infoAt, 8u * 8);
  EXPECT_EQ(rdtscan::ScanTemperatureLog(log, true).rows[1], "1,2,<-35,>110,>110,3725000");

  Bytes empty;
  PutEnd(empty, rdtlog::kEndAA55, 8);
  const rdtscan::TemperatureLog none = rdtscan::ScanTemperatureLog(empty, false);
  EXPECT_FALSE(none.anyRecord);
  EXPECT_TRUE(none.rows.empty());
  EXPECT_FALSE(none.infoAt.has_value());
}

TEST(RdtLogScanTest, InfoRecordLinesAndTotalTime) {
  uint8_t r[64] = {};
  std::memcpy(r, "QXRT", 4);
  r[rdtinfo::kTestFlags] = 0x80;  // loops stored halved
  r[rdtinfo::kLoopsDone] = 5;
  r[rdtinfo::kLoopsSet] = 10;
  r[rdtinfo::kFlags] = 0x04;
  r[rdtinfo::kSlcEcc] = 12;
  r[rdtinfo::kTlcEcc] = 40;
  std::memcpy(r + rdtinfo::kFwVersion, "R103", 4);
  byteorder::PutLe32(r + rdtinfo::kTotalSeconds, 3730);
  const std::vector<std::string> lines = rdtscan::RdtInfoLines(r);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "RDT total time= 1:2:10 (h/m/s)");
  EXPECT_EQ(lines[1], "RDT Info_TLC/SLC ECC = 40/12");
  EXPECT_EQ(lines[2], "RDT Info_RDT Loop = 10/20");
  EXPECT_EQ(lines[3], "Two Pass Program Type = 1");
  EXPECT_EQ(lines[7], "RDT_TotalTime      = 1:02:10");
  EXPECT_EQ(lines[8], "RDT_FWVersion    =103");
  EXPECT_EQ(rdtscan::HoursMinutesSeconds(3730), "1:2:10");
}

TEST(RdtLogScanTest, DramRecordsAndBothEnds) {
  auto record = [](uint8_t result, uint32_t ms) {
    Bytes r(8, 0);
    r[0] = result;
    r[1] = 3;
    r[2] = 0x20;
    r[3] = 9;
    byteorder::PutLe32(r.data() + 4, ms);
    return r;
  };
  Bytes log;
  Put(log, record(0, 2500));
  Put(log, record(2, 2500));
  Put(log, Bytes{255, 0, 0, 0, 0, 0, 0, 0});
  Put(log, record(1, 1));
  const rdtscan::DramLog d = rdtscan::ScanDramLog(log);
  EXPECT_EQ(d.rows, (std::vector<std::string>{"3,2,50,SDR Test PASS,2500", "3,2,50,SDR Test UnKnown results,2500"}));
  EXPECT_FALSE(d.allPassed);
  EXPECT_EQ(d.timeMs, 5000u);
  Bytes ended;
  PutEnd(ended, rdtlog::kEndCC33, 8);
  Put(ended, record(0, 1));
  EXPECT_FALSE(rdtscan::ScanDramLog(ended).anyRecord);
}

Bytes StlRecord(uint8_t type, uint8_t ce, uint8_t ch, uint8_t kind, uint16_t cycle, uint16_t raw, uint8_t phase = 0) {
  Bytes r(32, 0);
  r[0] = type;
  r[1] = ce;
  r[2] = ch;
  r[3] = 1;
  byteorder::PutLe16(r.data() + 4, 0x120);
  byteorder::PutLe16(r.data() + 6, 7);
  r[8] = static_cast<uint8_t>(-5);
  r[9] = 2;
  r[10] = phase;
  byteorder::PutLe16(r.data() + 11, raw);
  r[13] = kind;
  byteorder::PutLe32(r.data() + 14, 1500);
  byteorder::PutLe16(r.data() + 18, cycle);
  return r;
}

TEST(RdtLogScanTest, SpecialLogPassesCountsAndCriteria) {
  Bytes log;
  Put(log, StlRecord(2, 1, 0, 27, 150, 26));    // erase fail, over the criteria of cycle 150
  Put(log, StlRecord(0, 0, 1, 29, 3, 0xFFFF));  // SLC: cycle shown x 1000, invalid bits
  Put(log, StlRecord(5, 2, 0, 28, 0, 7, 1));    // SLC baking, over threshold
  Put(log, StlRecord(3, 3, 1, 28, 0, 7, 0));    // TLC baking program fail
  Put(log, StlRecord(2, 1, 0, 27, 1000, 200));  // cycle 1000: no criteria
  Put(log, StlRecord(12, 1, 0, 27, 10, 200));   // type 12: never shown or counted
  Put(log, StlRecord(2, 32, 0, 27, 10, 1));     // CE 32: skipped
  Put(log, StlRecord(2, 0, 4, 27, 10, 1));      // channel 4: skipped
  PutEnd(log, rdtlog::special::kEnd, 16);
  Put(log, StlRecord(2, 5, 0, 27, 10, 1));  // behind the end
  const rdtscan::SpecialLog s = rdtscan::ScanSpecialLog(log);
  EXPECT_EQ(s.lines[0], (std::vector<std::string>{"150,1,0,1,288,7,1.500,26,2,-5,Erase fail",
                                                  "1000,1,0,1,288,7,1.500,200,2,-5,Erase fail"}));
  EXPECT_EQ(s.lines[1], (std::vector<std::string>{"3000,0,1,1,288,7,1.500,Invalid,2,-5,PASS"}));
  EXPECT_EQ(s.lines[2], (std::vector<std::string>{"3,1,1,288,7,2,-5,Program fail"}));
  EXPECT_EQ(s.lines[3], (std::vector<std::string>{"2,0,1,288,7,2,-5,Read correctable bit over threshold"}));
  EXPECT_EQ(s.stl[1][0], 2);
  EXPECT_EQ(s.btl[3][1], 1);
  EXPECT_FALSE(s.overEccStl);
  EXPECT_TRUE(s.overEccBtl);
  ASSERT_EQ(s.criteria.size(), 1u);
  EXPECT_EQ(s.criteria[0].errorBits, 26u);
  EXPECT_EQ(s.criteria[0].cycle, 150u);
}

// What a blank read leaves: every log says whether its end mark was found, and
// the DRAM and special test logs name their first blank record (all 00, or all FF
// where FF is no end form) before that mark.
TEST(RdtLogScanTest, EndMarksAndBlankRecords) {
  const Bytes zeros(1024, 0x00), ones(1024, 0xFF);
  Bytes temperature;
  Put(temperature, TempRecord(1, 1, 15, 0, 100));
  PutEnd(temperature, rdtlog::kEndAA55, 8);
  EXPECT_TRUE(rdtscan::ScanTemperatureLog(temperature, false).ended);
  EXPECT_FALSE(rdtscan::ScanTemperatureLog(zeros, false).ended);
  EXPECT_FALSE(rdtscan::ScanTemperatureLog(ones, false).ended);
  EXPECT_FALSE(rdtscan::ScanTemperatureLog(ones, false).infoAt.has_value());

  Bytes dram{0, 1, 0x10, 8, 100, 0, 0, 0};
  Put(dram, Bytes(8, 0));  // a blank record between two good ones
  Put(dram, Bytes{0, 2, 0x10, 8, 100, 0, 0, 0});
  PutEnd(dram, rdtlog::kEndCC33, 8);
  const rdtscan::DramLog d = rdtscan::ScanDramLog(dram);
  EXPECT_TRUE(d.ended);
  EXPECT_EQ(d.blankRecord, std::optional<size_t>(1));
  EXPECT_EQ(rdtscan::ScanDramLog(zeros).blankRecord, std::optional<size_t>(0));
  EXPECT_FALSE(rdtscan::ScanDramLog(zeros).ended);
  EXPECT_TRUE(rdtscan::ScanDramLog(ones).ended);  // byte 0 = 255 ends the log: an empty log
  EXPECT_FALSE(rdtscan::ScanDramLog(ones).anyRecord);
  dram.resize(dram.size() - 8);
  EXPECT_FALSE(rdtscan::ScanDramLog(dram).ended);

  Bytes special = StlRecord(2, 1, 0, 27, 150, 26);
  Put(special, Bytes(32, 0xFF));
  PutEnd(special, rdtlog::special::kEnd, 16);
  Put(special, Bytes(16, 0));  // the end record's other half
  const rdtscan::SpecialLog s = rdtscan::ScanSpecialLog(special);
  EXPECT_TRUE(s.ended);
  EXPECT_EQ(s.blankRecord, std::optional<size_t>(1));
  for (const Bytes* blank : {&zeros, &ones}) {
    EXPECT_FALSE(rdtscan::ScanSpecialLog(*blank).ended);
    EXPECT_EQ(rdtscan::ScanSpecialLog(*blank).blankRecord, std::optional<size_t>(0));
  }
  EXPECT_FALSE(rdtscan::ScanSpecialLog(StlRecord(0, 0, 0, 27, 1, 1)).ended);
  EXPECT_FALSE(rdtscan::ScanSpecialLog(StlRecord(0, 0, 0, 27, 1, 1)).blankRecord.has_value());

  Bytes bad(32, 0);
  bad[0] = 1;
  Bytes marker(32, 0);
  std::memcpy(marker.data(), rdtlog::kEndAA55, 8);
  Put(bad, marker);
  EXPECT_TRUE(rdtscan::ScanBadBlockLog(bad, 512, 2, false, 0).ended);
  EXPECT_FALSE(rdtscan::ScanBadBlockLog(zeros, 512, 2, false, 0).ended);
  EXPECT_FALSE(rdtscan::ScanBadBlockLog(ones, 512, 2, false, 0).ended);
}

TEST(RdtLogScanTest, ErrorBitCriteriaByCycle) {
  const struct {
    uint32_t cycle;
    int most;
  } cases[] = {{0, 22}, {99, 22}, {100, 25}, {150, 25}, {899, 35}, {999, 36}, {1000, -1}, {5000, -1}};
  for (const auto& c : cases) EXPECT_EQ(rdtscan::MaxErrorBits(c.cycle), c.most) << c.cycle;
}

Bytes BadRecord(uint8_t type, uint8_t ce, uint8_t ch, uint8_t plane, uint16_t block, bool slc = false,
                uint8_t totalLoop = 2, uint8_t runLoop = 1) {
  Bytes r(32, 0);
  r[0] = type;
  r[1] = ce;
  r[2] = ch;
  r[3] = totalLoop;
  byteorder::PutLe16(r.data() + 4, block);
  byteorder::PutLe16(r.data() + 6, 3);
  r[8] = runLoop;
  r[9] = 4;
  r[10] = 0x21;
  byteorder::PutLe16(r.data() + 11, 17);
  r[13] = 0x56;
  r[14] = 0x34;
  r[15] = 0x12;
  r[30] = slc ? 1 : 0;
  r[31] = plane;
  return r;
}

// The ECC-bit table starts at the first page boundary not below the end marker's
// last byte; without CC 33 CC 33 there, nothing behind the marker is read.
TEST(RdtLogScanTest, BadBlockLinesCountsAndTheEccTableAtAPageBoundary) {
  const uint32_t page = 512;
  Bytes log;
  Put(log, BadRecord(1, 0, 1, 2, 0x40));
  Put(log, BadRecord(3, 0, 1, 1, 0x41));
  Put(log, BadRecord(4, 0, 1, 1, 0x43, true));  // SLC: plane from its block (0x43 mod 2 = 1)
  Put(log, BadRecord(15, 0, 0, 0, 0xFFFF));
  Put(log, Bytes(4, 0x20));
  log.resize(log.size() + 28, 0);  // a blank record: skipped
  Put(log, BadRecord(255, 0, 0, 0, 0xFFFF));
  Put(log, BadRecord(2, 1, 0, 0, 0x50));   // after the end of the log: counted, no line
  Put(log, BadRecord(2, 40, 0, 0, 0x50));  // CE 40: not counted
  Bytes marker(32, 0);
  std::memcpy(marker.data(), rdtlog::kEndAA55, 8);
  const size_t markerAt = log.size();  // 256: the table comes at 512
  Put(log, marker);
  ASSERT_EQ(markerAt, 256u);
  Bytes withTable = log;
  withTable.resize(512, 0);
  PutEnd(withTable, rdtlog::badblock::kEccTableMagic, 4);
  Put(withTable, Bytes{2, 30, 0x34, 0x12, 3, 31, 0x35, 0x12});
  PutEnd(withTable, rdtlog::badblock::kEccTableEnd, 4);
  withTable.resize(2048, 0);

  const rdtscan::BadBlockLog b = rdtscan::ScanBadBlockLog(withTable, page, 2, false, 0);
  EXPECT_EQ(b.lines, (std::vector<std::string>{
                         "Factory bad block,0,1,2,0x40,3,2,1,4,NA,NA,NA,1193046",
                         "Program fail,0,1,1,0x41,3,2,1,4,2,Erase,17,1193046",
                         "Read uncorrectable fail(SLC Mode),0,1,1,0x43,3,2,1,4,2,Erase,17,1193046",
                         "Loop Mark,0,0,NA,NA,2,1,NA,NA,NA,NA",
                         "end of log,0,0,0,0xffff,3,2,1,4,2,Erase,17,1193046",
                     }));
  EXPECT_EQ(b.eccLines, (std::vector<std::string>{"2,0x1234,30", "3,0x1235,31"}));
  EXPECT_EQ(b.counts.factory[0][1][2], 1u);
  EXPECT_EQ(b.counts.later[0][1][1], 1u);
  EXPECT_EQ(b.counts.program[0][1][1], 1u);
  EXPECT_EQ(b.counts.read[0][1][1], 1u);
  EXPECT_EQ(b.counts.slcLater[0][1][1], 1u);
  EXPECT_EQ(b.counts.later[1][0][0], 1u);
  EXPECT_TRUE(b.counts.seen[1][0]);
  EXPECT_FALSE(b.counts.seen[2][0]);

  Bytes noTable = log;
  noTable.resize(1024, 0);
  const rdtscan::BadBlockLog n = rdtscan::ScanBadBlockLog(noTable, page, 2, false, 0);
  EXPECT_TRUE(n.eccLines.empty());
  EXPECT_EQ(n.lines.size(), 5u);

  // In progress: only the loop marks of the engine's total loop.
  const rdtscan::BadBlockLog p = rdtscan::ScanBadBlockLog(withTable, page, 2, true, 2);
  EXPECT_EQ(p.loopMarks, (std::vector<std::string>{"Loop Mark,0,0,2,1"}));
  EXPECT_TRUE(p.lines.empty());
}

}  // namespace
