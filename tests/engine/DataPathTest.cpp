// Data-path tests: the command choice, the transfer size and the areas (the
// 120 GB example, the 48-bit limit, a small drive), and the tests on simulated
// drives: a single flipped byte found in the first, a middle and the last
// (partial) chunk at the right LBA, the data landing on the intended LBAs with
// every command form in tester and U2A mode, FLUSH CACHE, the supply voltage, and a
// read that moves only part of its data without saying so.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ChunkPattern.h"
#include "engine/ProgressTarget.h"
#include "engine/SimStepFixture.h"
#include "engine/rules/DataPathPlan.h"
#include "platform/ForwardingTransport.h"
#include "platform/Transport.h"
#include "platform/TransportRegistry.h"
#include "sim/DriveReplies.h"
#include "sim/SimBytes.h"

using datapath::TransferForm;
using enginetest::SimStepFixture;

TEST(DataPathPlan, CommandChoiceMatrix) {
  const uint64_t limit = datapath::k28BitLimit;
  struct Row {
    int testerType;
    bool disable48;
    uint64_t lba;
    TransferForm form;
  } rows[] = {
      {1, false, 0, TransferForm::Ata28},
      {1, false, limit, TransferForm::Ata28},
      {1, false, limit + 1, TransferForm::LayoutA48},
      {3, false, limit + 1, TransferForm::LayoutA48},
      {3, true, limit + 1, TransferForm::LayoutA48},
      {4, false, 0, TransferForm::LayoutB48},
      {4, false, limit + 1, TransferForm::LayoutB48},
      {4, true, 0, TransferForm::Ata28},
      {4, true, limit + 1, TransferForm::LayoutA48},
      {0, false, limit + 1, TransferForm::LayoutA48},
  };
  for (const Row& r : rows)
    EXPECT_EQ(datapath::ChooseTransfer(r.testerType, r.disable48, r.lba), r.form)
        << r.testerType << " " << r.disable48 << " " << r.lba;
}

TEST(DataPathPlan, TransferSizeAndItsClamp) {
  struct Row {
    bool usb3;
    int sc;
    bool usb3Form, layoutA;
    uint32_t n;
    bool clamped;
  } rows[] = {
      {false, 0, false, false, 128, false},  {true, 0, true, false, 2048, false},
      {false, 64, false, true, 64, false},   {false, 256, false, false, 256, false},
      {false, 256, false, true, 255, true},  {false, 300, false, false, 256, true},
      {true, 5000, true, false, 4096, true}, {true, 4096, true, false, 4096, false},
      {false, -5, false, false, 1, true},
  };
  for (const Row& r : rows) {
    bool clamped = false;
    EXPECT_EQ(datapath::TransferSectors(r.usb3, r.sc, r.usb3Form, r.layoutA, clamped), r.n) << r.sc;
    EXPECT_EQ(clamped, r.clamped) << r.sc;
  }
}

TEST(DataPathPlan, AreasOfThe120GBExampleAndTheLimits) {
  // 120 GB: physical 122880 MB, 234,441,648 sectors.
  const uint64_t l120 = 234441648;
  EXPECT_EQ(datapath::DmaLoops(122880), 300);
  EXPECT_EQ(datapath::PioLoops(122880), 150);
  datapath::DmaPlan dma = datapath::PlanDma(l120, 300, 128, false);
  ASSERT_EQ(dma.area1.chunks.size(), 300u);
  EXPECT_EQ(dma.area1.End(), 38400u);
  EXPECT_EQ(dma.area2.start, l120 - 300 * 128 - 2560);
  ASSERT_EQ(dma.area2.chunks.size(), 300u);
  EXPECT_EQ(dma.area2.End(), l120 - 2560);
  datapath::Area pio = datapath::PlanPio(l120, 150, 128, false);
  EXPECT_EQ(pio.start, l120 / 2);
  EXPECT_EQ(pio.chunks.size(), 150u);

  // The USB3 transfer size: area 2 keeps its start, only whole chunks inside the drive.
  dma = datapath::PlanDma(l120, 300, 2048, false);
  EXPECT_EQ(dma.area2.chunks.size(), (300u * 128 + 2560) / 2048);
  EXPECT_LE(dma.area2.End(), l120);

  // 1 TB with the 48-bit commands disabled: area 2 and the burn-in range stay below
  // LBA 251,658,240.
  const uint64_t l1t = 1953525168;
  dma = datapath::PlanDma(l1t, 400, 128, true);
  EXPECT_EQ(dma.area2.start, datapath::k28BitLimit - 401 * 128);
  EXPECT_LE(dma.area2.End(), datapath::k28BitLimit);
  datapath::BurnInPlan burn = datapath::PlanBurnIn(l1t, 3145728, true);
  EXPECT_EQ(burn.end, datapath::k28BitLimit);
  EXPECT_EQ(burn.begin, datapath::k28BitLimit - 3145728);
  pio = datapath::PlanPio(l1t, 200, 128, true);
  EXPECT_LE(pio.End(), datapath::k28BitLimit);

  // A percentage of 100 starts at LBA 0; whole chunks while lba + n < end, then the rest.
  burn = datapath::PlanBurnIn(1000, 1000, false);
  EXPECT_EQ(burn.begin, 0u);
  EXPECT_EQ(datapath::BurnInChunk(burn, 0, 128), 128u);
  EXPECT_EQ(datapath::BurnInChunk(burn, 896, 128), 104u);
  EXPECT_EQ(datapath::BurnInChunk(burn, 1000, 128), 0u);
  burn = datapath::PlanBurnIn(1024, 1024, false);
  EXPECT_EQ(datapath::BurnInChunk(burn, 896, 128), 128u);  // the last chunk, taken as the rest

  // A drive smaller than the end area: area 2 starts at 0 instead of a wrapped LBA.
  dma = datapath::PlanDma(10000, 100, 128, false);
  EXPECT_TRUE(dma.area2Clamped);
  EXPECT_EQ(dma.area2.start, 0u);
  EXPECT_TRUE(dma.area1.chunks.empty());
  EXPECT_EQ(dma.area2.chunks.size(), 10000u / 128);
  EXPECT_LE(dma.area2.End(), 10000u);
}

// The read-back check, for every kind of pattern: equal buffers come back all
// zero; a buffer that differs anywhere (the first block, a later one, the partial
// tail, the last byte) comes back as it was read, so the failure dumps show what
// the drive sent.
TEST(ChunkPattern, CompareAndClearClearsOnlyAMatch) {
  std::vector<uint8_t> held(10000);
  for (size_t i = 0; i < held.size(); ++i) held[i] = static_cast<uint8_t>(i * 7 + 1);
  const struct Kind {
    const char* name;
    datapath::ChunkPattern pattern;
  } kinds[] = {{"held", datapath::ChunkPattern::Held(held.data())},
               {"random", datapath::ChunkPattern::Random(0x1234)},
               {"counting", datapath::ChunkPattern::Counting()},
               {"filled", datapath::ChunkPattern::Filled(0xA5)}};
  const struct Case {
    size_t bytes;
    long differAt;  // -1: the same
  } cases[] = {{0, -1},     {1, -1},     {63, -1},     {64, -1},     {1000, -1},   {8192, -1},
               {1, 0},      {64, 0},     {64, 63},     {1000, 0},    {1000, 130},  {1000, 959},
               {1000, 960}, {1000, 999}, {8192, 4095}, {8192, 4096}, {8192, 8191}, {10000, 9000}};
  for (const Kind& k : kinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(k.name) + ", " + std::to_string(c.bytes) + " bytes, differing at " +
                   std::to_string(c.differAt));
      std::vector<uint8_t> read(c.bytes);
      k.pattern.Lay(read.data(), c.bytes);
      if (c.differAt >= 0) read[static_cast<size_t>(c.differAt)] ^= 0x10;
      const std::vector<uint8_t> asRead = read;
      const bool same = k.pattern.CompareAndClear(read.data(), c.bytes);
      EXPECT_EQ(same, c.differAt < 0);
      EXPECT_EQ(read, same ? std::vector<uint8_t>(c.bytes, 0) : asRead);
    }
  }
}

// The random bytes as the header gives them: the first two generators' first
// words, then the last generator's first word and the first generator's second
// (splitmix64's first word from seed 0 is 0xE220A8397B1DCDAF); another seed gives
// other bytes.
TEST(ChunkPattern, RandomBytesGolden) {
  std::vector<uint8_t> bytes(72);
  datapath::ChunkPattern::Random(0).Lay(bytes.data(), bytes.size());
  const std::vector<uint8_t> first = {0xF4, 0x7D, 0xC5, 0x8C, 0x0E, 0x26, 0x61, 0x66,
                                      0x3F, 0xEA, 0x63, 0xE2, 0xF2, 0xCD, 0xDC, 0x3E};
  const std::vector<uint8_t> across = {0x6A, 0xC9, 0x9D, 0xBE, 0x1F, 0xD4, 0x74, 0x5E,
                                       0x0F, 0x0A, 0x23, 0x1B, 0x03, 0xA8, 0xD7, 0x2E};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), first);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 56, bytes.end()), across);
  std::vector<uint8_t> other(72);
  datapath::ChunkPattern::Random(1).Lay(other.data(), other.size());
  EXPECT_NE(bytes, other);
}

namespace {

const std::string kParam = "[Device Info]\r\nControllerType=QX7310\r\n";

std::vector<uint8_t> Sector(sim::DriveState& d, uint64_t lba) {
  std::vector<uint8_t> s(512, 0);
  d.userData.Read(lba, 1, s.data());
  return s;
}

// The pages of a page area that are in memory.
size_t ResidentPages(const PageArea& area) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((area.size() + page - 1) / page);
  if (mincore(area.data(), area.size(), in.data()) != 0) return in.size();
  return static_cast<size_t>(std::count_if(in.begin(), in.end(), [](unsigned char v) { return (v & 1) != 0; }));
}

std::vector<uint8_t> Counting() {
  std::vector<uint8_t> s(512);
  for (int i = 0; i < 512; ++i) s[i] = static_cast<uint8_t>(i);
  return s;
}

// A transport whose handles move only the first half of the data of one read of
// `length` bytes (the `which`-th, counted from 1) and still report it whole, as a
// bridge that drops the end of a transfer would.
class HalfReadHandle : public plat::ForwardingHandle {
 public:
  HalfReadHandle(std::unique_ptr<plat::IDeviceHandle> inner, std::function<bool(uint32_t)> cut)
      : plat::ForwardingHandle(std::move(inner)), cut_(std::move(cut)) {}
  plat::ScsiResult Send(const plat::ScsiRequest& request) override {
    if (request.direction != plat::DataDirection::In || !cut_(request.length)) return Inner().Send(request);
    std::vector<uint8_t> whole(request.length);
    plat::ScsiRequest copy = request;
    copy.data = whole.data();
    const plat::ScsiResult result = Inner().Send(copy);
    std::memcpy(request.data, whole.data(), whole.size() / 2);
    return result;
  }

 private:
  std::function<bool(uint32_t)> cut_;
};

class HalfReadTransport : public plat::ForwardingTransport {
 public:
  HalfReadTransport(std::shared_ptr<plat::IDeviceTransport> inner, uint32_t length, int which)
      : plat::ForwardingTransport(std::move(inner)), length_(length), which_(which) {}
  std::unique_ptr<plat::IDeviceHandle> Open(const std::string& path, uint32_t& osError) override {
    auto handle = Inner().Open(path, osError);
    if (!handle) return nullptr;
    return std::make_unique<HalfReadHandle>(std::move(handle),
                                            [this](uint32_t length) { return length == length_ && ++seen_ == which_; });
  }

 private:
  uint32_t length_;
  int which_;
  int seen_ = 0;
};

}  // namespace

class DataPathSimTest : public SimStepFixture {};

// A read that fills only half its buffer and reports success never passes the
// compare on what an earlier chunk left in the buffer: each test fails at the
// chunk of that read (the third of 16 sectors), whatever the earlier chunks read.
TEST_F(DataPathSimTest, ReadThatMovesHalfItsDataFailsTheCompare) {
  WriteFile("param.ini", kParam + "[Write_Read BurnIn]\r\nSC=16\r\n");
  enum class Step { Dma, Pio, BurnIn };
  const struct Case {
    const char* name;
    Step step;
    int testerKind;
    const char* code;
    const char* message;  // before the chunk's LBA
  } cases[] = {{"DMA", Step::Dma, 4, "F_K19", "Compare Data In UDMA Mode Failed,LBA=0x"},
               {"PIO", Step::Pio, 1, "F_K13", "Compare Data In PIO Mode Failed,LBA=0x"},
               {"burn-in", Step::BurnIn, 3, "F_K19", "Compare Data In UDMA Mode Failed,LBA=0x"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    simtest::SimTestLine line(
        enginetest::SimLineText(3, "tester", "[slot 3]\ntester_kind = " + std::to_string(c.testerKind) + "\n"));
    auto previous = plat::SwapTransport(nullptr);
    plat::SwapTransport(std::make_shared<HalfReadTransport>(previous, 16 * 512, 3));
    auto e = SlotEngine(line, 3);
    e->SetBoard({.type = c.testerKind});
    const uint64_t logical = sim::ExportedSectors(Drive(line, 3));
    uint64_t first = 0;  // the LBA of the first chunk read
    bool passed = false;
    switch (c.step) {
      case Step::Dma: passed = e->CopyCompareTestDMA(nullptr, 100); break;
      case Step::Pio:
        first = logical / 2;
        passed = e->CopyCompareTestPIO(nullptr, 10);
        break;
      case Step::BurnIn:
        first = logical - 1048;
        passed = e->WriteReadBurnInTest(nullptr, 30, 0.0005f, 1, 1);
        break;
    }
    plat::SwapTransport(previous);
    EXPECT_FALSE(passed);
    EXPECT_EQ(e->Result().code, c.code);
    char lba[24];
    std::snprintf(lba, sizeof lba, "%08llx", static_cast<unsigned long long>(first + 2 * 16));
    EXPECT_EQ(e->Result().message, std::string(c.message) + lba);
  }
}

// A single flipped byte in the first, a middle and the last (partial) chunk of the
// burn-in range fails with F_K19 at that chunk's LBA, on the tester and the bridge.
// The last chunk of the range has its own dumps, also when it is a whole chunk.
TEST_F(DataPathSimTest, FlippedByteFailsAtItsChunk) {
  struct Case {
    const char* name;
    float gigabytes;  // 0.0005 GB: eight whole chunks of 128 and 24 sectors; 2^-11 GB: eight whole chunks
    uint64_t length;  // sectors of the range
    uint64_t chunk;   // chunk start, from the range's start
    uint64_t sector;  // corrupt sector within the chunk
    bool last;
    uint32_t sectors;  // of the chunk
  } cases[] = {{"first", 0.0005f, 1048, 0, 5, false, 128},
               {"middle", 0.0005f, 1048, 4 * 128, 100, false, 128},
               {"last, partial", 0.0005f, 1048, 8 * 128, 23, true, 24},
               {"last, whole", 0.00048828125f, 1024, 7 * 128, 127, true, 128}};
  for (simtest::LineKind kind : simtest::kEveryLineKind) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + simtest::KindName(kind));
      const bool u2a = simtest::IsBridge(kind);
      simtest::SimTestLine line(enginetest::SimLineText(3, u2a ? "u2a" : "tester", "[slot 3]\ntester_kind = 3\n"),
                                kind);
      auto e = SlotEngine(line, 3);
      e->SetBoard({.type = u2a ? 0 : 3});
      sim::DriveState& d = Drive(line, 3);
      const uint64_t logical = sim::ExportedSectors(d);
      const uint64_t begin = logical - c.length;
      d.features.corruptReads[begin + c.chunk + c.sector] = 77;
      ASSERT_FALSE(e->WriteReadBurnInTest(nullptr, 30, c.gigabytes, 1, 1));
      EXPECT_EQ(e->Result().code, "F_K19");
      char message[96];
      std::snprintf(message, sizeof message, "Compare Data In UDMA Mode Failed,LBA=0x%08llx",
                    static_cast<unsigned long long>(begin + c.chunk));
      EXPECT_EQ(e->Result().message, message);
      const char* patternDump = c.last ? "WRTest_DMA_GBuffer34.txt" : "WRTest_DMA_GBuffer33.txt";
      const char* readDump = c.last ? "WRTest_DMA_GBuffer64.txt" : "WRTest_DMA_GBuffer63.txt";
      ASSERT_TRUE(Exists(patternDump));
      const std::string pattern = ReadFile(patternDump);
      const std::string read = ReadFile(readDump);
      EXPECT_EQ(pattern.size(), c.sectors * 512u);
      ASSERT_EQ(read.size(), pattern.size());
      size_t differing = 0;
      for (size_t i = 0; i < read.size(); ++i) differing += read[i] != pattern[i];
      EXPECT_EQ(differing, 1u);
      EXPECT_NE(read[c.sector * 512 + 77], pattern[c.sector * 512 + 77]);
      ::unlink(dir_.file(patternDump).c_str());
      ::unlink(dir_.file(readDump).c_str());
    }
  }
}

TEST_F(DataPathSimTest, CopyCompareTestsFindAFlippedByte) {
  WriteFile("param.ini", kParam + "[Write_Read BurnIn]\r\nSC=16\r\n");
  {
    simtest::SimTestLine line(enginetest::SimLineText(3, "tester"));
    auto e = SlotEngine(line, 3);
    e->SetBoard({.type = 4});
    CProgressPosition progress;
    ASSERT_TRUE(e->CopyCompareTestDMA(&progress, 100)) << e->Result().message;
    EXPECT_EQ(progress.GetPos(), 100);
    EXPECT_TRUE(ReportHas("     Area1: start LBA=0x0, End LBA= 0x640"));  // 100 chunks of 16
    EXPECT_NE(Report().find("Copy-Compare Test OK- Total take "), std::string::npos);
    // Everything written was cleared again, and the test's buffers hold no memory.
    EXPECT_EQ(Sector(Drive(line, 3), 0x63F), std::vector<uint8_t>(512, 0));
    EXPECT_EQ(ResidentPages(e->m_PageAreaBase[0]), 0u);
    EXPECT_EQ(ResidentPages(e->m_PageAreaBase[1]), 0u);

    // Area 1 dumps carry the LBA in their names; area 2 its own names.
    Drive(line, 3).features.corruptReads[0x35] = 1;
    EXPECT_FALSE(e->CopyCompareTestDMA(nullptr, 100));
    EXPECT_EQ(e->Result().code, "F_K19");
    EXPECT_EQ(e->Result().message, "Compare Data In UDMA Mode Failed,LBA=0x00000030");
    // The pattern's dump is what was written: it and the read differ in the one byte.
    const std::string written = ReadFile("WRTest_DMA_GBuffer31_0x00000030.bin");
    const std::string read = ReadFile("WRTest_DMA_GBuffer61_0x00000030.bin");
    ASSERT_EQ(written.size(), 16u * 512);
    ASSERT_EQ(read.size(), written.size());
    size_t differing = 0;
    for (size_t i = 0; i < read.size(); ++i) differing += read[i] != written[i];
    EXPECT_EQ(differing, 1u);
    EXPECT_NE(read[5 * 512 + 1], written[5 * 512 + 1]);
    Drive(line, 3).features.corruptReads.clear();
    const uint64_t logical = e->Drive().logicalSizeSectors;
    const uint64_t area2 = logical - 100 * 128 - 2560;
    Drive(line, 3).features.corruptReads[area2 + 16 * 7 + 3] = 9;
    EXPECT_FALSE(e->CopyCompareTestDMA(nullptr, 100));
    char message[96];
    std::snprintf(message, sizeof message, "Compare Data In UDMA Mode Failed,LBA=0x%08llx",
                  static_cast<unsigned long long>(area2 + 16 * 7));
    EXPECT_EQ(e->Result().message, message);
    EXPECT_TRUE(Exists("WRTest_DMA_GBuffer32.txt"));
  }
  {
    simtest::SimTestLine line(enginetest::SimLineText(3, "tester", "[slot 3]\ntester_kind = 1\n"));
    auto e = SlotEngine(line, 3);
    e->SetBoard({.type = 1});
    const uint64_t middle = sim::ExportedSectors(Drive(line, 3)) / 2;
    Drive(line, 3).features.corruptReads[middle + 16 * 49 + 15] = 511;  // the last of 50 chunks
    EXPECT_FALSE(e->CopyCompareTestPIO(nullptr, 10));
    EXPECT_EQ(e->Result().code, "F_K13");
    char message[96];
    std::snprintf(message, sizeof message, "Compare Data In PIO Mode Failed,LBA=0x%08llx",
                  static_cast<unsigned long long>(middle + 16 * 49));
    EXPECT_EQ(e->Result().message, message);
    EXPECT_TRUE(Exists("WRTest_PIO_GBuffer3.txt"));
    EXPECT_TRUE(Exists("WRTest_PIO_GBuffer6.txt"));
    // PIO commands through the tunnel (20 / 30).
    EXPECT_GT(line.slot(3).Log().CountPrefix({0x08, 0xF2, 0x71, 0x03, 0x30}), 0u);
  }
}

// Data lands on the intended LBAs with every command form: layout A on older
// testers, layout B on the SATA3 tester, and through the bridge (converted) for
// both layouts, on a drive whose end lies above the 28-bit limit.
TEST_F(DataPathSimTest, BothTransportModesReachTheIntendedLbas) {
  WriteFile("param.ini", kParam + "SSD Size=BGA_NAND_uSSD 256GB\r\n");  // keeps what it wrote
  struct Case {
    const char* name;
    bool u2a;
    int kind;
    bool dma;                                    // DMA test (its end area), else burn-in test
    std::initializer_list<uint8_t> blockPrefix;  // the 48-bit command form used
  } cases[] = {
      {"tester kind 3, layout A", false, 3, false, {0x08, 0xF2, 0x48, 0x35}},
      {"tester kind 4, layout B", false, 4, false, {0x08, 0xF2, 0x48, 0x35}},
      {"bridge, layout A converted", true, 0, false, {0x85, 0x17}},
      {"bridge, DMA test, layout B converted", true, 0, true, {0x85, 0x17}},
  };
  for (const auto& [c, lineKind] : simtest::OnTheirLines(cases)) {
    SCOPED_TRACE(std::string(c.name) + " " + simtest::KindName(lineKind));
    simtest::SimTestLine line(enginetest::SimLineText(3, c.u2a ? "u2a" : "tester",
                                                      "[slot 3]\ncapacity_gb = 256\ntester_kind = " +
                                                          std::to_string(c.kind ? c.kind : 4) + "\n"),
                              lineKind);
    auto e = SlotEngine(line, 3);
    e->SetBoard({.type = c.kind});
    sim::DriveState& d = Drive(line, 3);
    const uint64_t logical = sim::ExportedSectors(d);
    ASSERT_GT(logical - 4096, datapath::k28BitLimit);
    if (c.dma) {
      // The end area is cleared again: a flipped byte at its last chunk proves
      // that the reads reach it.
      const uint64_t area2 = logical - 100 * 128 - 2560;
      d.features.corruptReads[area2 + 99 * 128] = 0;
      ASSERT_FALSE(e->CopyCompareTestDMA(nullptr, 100));
      EXPECT_EQ(e->Result().code, "F_K19");
      char message[96];
      std::snprintf(message, sizeof message, "Compare Data In UDMA Mode Failed,LBA=0x%08llx",
                    static_cast<unsigned long long>(area2 + 99 * 128));
      EXPECT_EQ(e->Result().message, message);
      EXPECT_NE(Sector(d, area2 + 99 * 128 + 1), std::vector<uint8_t>(512, 0));  // written there
      EXPECT_EQ(Sector(d, area2 - 1), std::vector<uint8_t>(512, 0));
    } else {
      // Two loops: the second writes the counting pattern and is kept.
      ASSERT_TRUE(e->WriteReadBurnInTest(nullptr, 30, 0.001f, 1, 2)) << e->Result().message;
      const uint64_t begin = logical - static_cast<uint64_t>(0.001f * 1024 * 2048);
      EXPECT_EQ(Sector(d, begin), Counting());
      EXPECT_EQ(Sector(d, logical - 1), Counting());
      EXPECT_EQ(Sector(d, begin - 1), std::vector<uint8_t>(512, 0));
    }
    EXPECT_GT(line.slot(3).Log().CountPrefix(c.blockPrefix), 0u);
  }
}

TEST_F(DataPathSimTest, FlushVoltageAndTransferSize) {
  // FLUSH CACHE refused by the drive.
  {
    WriteFile("param.ini", kParam + "[Write_Read BurnIn]\r\nSC=16\r\n");
    simtest::SimTestLine line(enginetest::SimLineText(3, "tester", "[slot 3]\nfault = ata=0xE7 -> status=2\n"));
    auto e = SlotEngine(line, 3);
    e->SetBoard({.type = 4});
    EXPECT_FALSE(e->CopyCompareTestDMA(nullptr, 100));
    EXPECT_EQ(e->Result().code, "I_x32");
    EXPECT_EQ(e->Result().message, "issue FLUSH_CACHE command failed!!!");
  }
  // A 1.8-inch tester: the test voltage (53, or AdjustRWtestVoltage) and back to 1.
  {
    WriteFile("param.ini", kParam + "[Write_Read BurnIn]\r\nSC=16\r\n[Options]\r\nAdjustRWtestVoltage=50\r\n");
    simtest::SimTestLine line(enginetest::SimLineText(3, "tester", "[slot 3]\ntester_kind = 2\n"));
    auto e = SlotEngine(line, 3);
    e->SetBoard({.type = 2});
    ASSERT_TRUE(e->CopyCompareTestPIO(nullptr, 10)) << e->Result().message;
    EXPECT_EQ(line.slot(3).Log().CountPrefix({0x08, 0xF2, 0x50, 0x18, 50}), 1u);
    EXPECT_EQ(line.slot(3).Board()->VoltageLevel(), 1);
  }
  // SC beyond the count of the 28-bit commands: clamped and logged.
  {
    WriteFile("param.ini", kParam + "[Write_Read BurnIn]\r\nSC=300\r\n");
    simtest::SimTestLine line(enginetest::SimLineText(3, "tester", "[slot 3]\ntester_kind = 1\n"));
    auto e = SlotEngine(line, 3);
    e->SetBoard({.type = 1});
    ASSERT_TRUE(e->WriteReadBurnInTest(nullptr, 30, 0.001f, 1, 1)) << e->Result().message;
    EXPECT_TRUE(ReportHas("     [Write_Read BurnIn] SC=300 does not fit the transfer, 256 sectors used"));
  }
  // Toward a bridge the 28-bit commands carry at most 255 sectors (a count of 0
  // is read differently by different bridges).
  for (simtest::LineKind kind : simtest::kBridgeKinds) {
    SCOPED_TRACE(simtest::KindName(kind));
    WriteFile("param.ini", kParam + "[Write_Read BurnIn]\r\nSC=256\r\n[Options]\r\nDisable48BitCommand=1\r\n");
    simtest::SimTestLine line(enginetest::SimLineText(3, kind), kind);
    auto e = SlotEngine(line, 3);
    ASSERT_TRUE(e->WriteReadBurnInTest(nullptr, 30, 0.001f, 1, 1)) << e->Result().message;
    EXPECT_TRUE(ReportHas("     [Write_Read BurnIn] SC=256 does not fit the transfer, 255 sectors used"));
    EXPECT_GT(line.slot(3).Log().CountPrefix({0xA1, 0x16, 0x06, 0x00, 0xFF}), 0u);
  }
}

TEST_F(DataPathSimTest, SmallDriveKeepsItsAreasInside) {
  WriteFile("param.ini", kParam + "[Write_Read BurnIn]\r\nSC=16\r\n");
  simtest::SimTestLine line(enginetest::SimLineText(3, "tester"));
  sim::DriveState& d = Drive(line, 3);
  sim::PutLe32(d.infoPages.at(0).data() + 100, 10000);  // the drive exports 10,000 sectors
  auto e = SlotEngine(line, 3);
  e->SetBoard({.type = 4});
  ASSERT_TRUE(e->CopyCompareTestDMA(nullptr, 100)) << e->Result().message;
  EXPECT_TRUE(ReportHas("     Logical Size 0x2710 is smaller than the end area, Area2 starts at LBA 0"));
  // No command went past the drive's end.
  size_t refused = line.slot(3).Log().Count([](const sim::LoggedCommand& c) { return !c.Ok(); });
  EXPECT_EQ(refused, 0u);

  sim::PutLe32(d.infoPages.at(0).data() + 100, 8);  // not even one chunk
  EXPECT_FALSE(e->CopyCompareTestDMA(nullptr, 100));
  EXPECT_EQ(e->Result().code, "F_K17");
  EXPECT_EQ(e->Result().message, "Logical Size=0x8 too small for the Copy-Compare areas");
}

TEST_F(DataPathSimTest, ChunkedTransfersIn128SectorPieces) {
  simtest::SimTestLine line(enginetest::SimLineText(3, "tester", "[slot 3]\ntester_kind = 3\n"));
  auto e = SlotEngine(line, 3);
  e->SetBoard({.type = 3});
  std::vector<uint8_t> data(300 * 512 + 100);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 13);
  ASSERT_TRUE(e->WriteDataChunked(data.data(), static_cast<uint32_t>(data.size()), 5000, 1));
  // 128 + 128 + 44 sectors with layout A; the 100 bytes of a partial sector are not sent.
  EXPECT_EQ(line.slot(3).Log().CountPrefix({0x08, 0xF2, 0x48, 0x35}), 3u);
  std::vector<uint8_t> back(300 * 512, 0);
  ASSERT_TRUE(e->ReadDataChunked(back.data(), static_cast<uint32_t>(back.size()), 5000, 0));
  EXPECT_EQ(0, std::memcmp(back.data(), data.data(), back.size()));
  EXPECT_EQ(line.slot(3).Log().CountPrefix({0x08, 0xF2, 0x71, 0x88, 0xC8}), 3u);
  // A failing piece ends the transfer.
  EXPECT_FALSE(e->ReadDataChunked(back.data(), 512, 1ull << 40, 0));
}
