// The simulated drive on its own: run states on virtual time, the vendor lock,
// records built from one geometry, registers, info pages and the sector store.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sim/DriveReplies.h"
#include "sim/SimBytes.h"
#include "sim/SimDrive.h"
#include "support/ScopedVirtualClock.h"

namespace {

using sim::AtaCommand;
using sim::AtaOutcome;
using sim::AtaTransfer;
using sim::CodeState;
using sim::DataPhase;

// Copies the default access key into a command that carries no data, so tests send it through
// NonData. Vendor commands abort until it has been accepted, and each start or jump makes it
// necessary again.
AtaCommand Key() {
  const AccessKeyPattern k = kDefaultAccessKey;
  AtaCommand c;
  c.command = k.command;
  c.feature = k.feature;
  c.count = k.count;
  c.lbaLow = k.lbaLow;
  c.lbaMid = k.lbaMid;
  c.lbaHigh = k.lbaHigh;
  c.device = k.device;
  return c;
}

// The sub-operation travels in the feature register. The default count of one sector matches the
// 512-byte buffers that callers pass.
AtaCommand Vendor(uint8_t command, uint8_t subOp, uint8_t count = 1) {
  AtaCommand c;
  c.command = command;
  c.feature = subOp;
  c.count = count;
  return c;
}

// Both helpers hand over a pointer into the vector, so the vector must keep its size and stay
// alive until Execute returns.
AtaTransfer In(std::vector<uint8_t>& buf) { return {DataPhase::In, buf.data(), static_cast<uint32_t>(buf.size())}; }
AtaTransfer Out(std::vector<uint8_t>& buf) { return {DataPhase::Out, buf.data(), static_cast<uint32_t>(buf.size())}; }

class SimDriveTest : public ::testing::Test {
 protected:
  // No PowerOn is needed here: a newly built drive already accepts commands. The two times are
  // what tests count against, so an advance of 2000 ms outlasts either a boot or a jump.
  SimDriveTest() {
    drive_.State().registers = sim::DefaultRegisters();
    drive_.State().bootMs = 1500;
    drive_.State().jumpMs = 800;
  }
  // The direction comes from the caller and not from the command, which lets a test pair a read
  // command with a data-out transfer on purpose.
  AtaOutcome Run(const AtaCommand& c, std::vector<uint8_t>& buf, bool in = true) {
    return drive_.Execute(c, in ? In(buf) : Out(buf));
  }
  AtaOutcome NonData(const AtaCommand& c) { return drive_.Execute(c, AtaTransfer{}); }
  // The request block holds the address in bytes 0-3 and the value in bytes 4-7, both
  // little-endian. The drive must already have accepted the key. A failed ASSERT here ends only
  // this helper; the calling test goes on.
  void WriteReg(uint32_t address, uint32_t value) {
    std::vector<uint8_t> req(512, 0);
    sim::PutLe32(&req[0], address);
    sim::PutLe32(&req[4], value);
    AtaCommand c = Vendor(0x31, 0x60);
    c.lbaMid = 4;
    ASSERT_EQ(Run(c, req, false), AtaOutcome::Done);
  }

  // Declared before the drive so that virtual time is in place when the drive is built and still
  // there when it is destroyed.
  testsupport::ScopedVirtualClock clock_;
  sim::SimDrive drive_;
};

TEST_F(SimDriveTest, PowerOnBootsForTheBootTimeThenIsReady) {
  drive_.PowerOff();
  EXPECT_EQ(drive_.Status(), 0x00);
  drive_.PowerOn();
  EXPECT_EQ(drive_.Status(), 0xD0);
  std::vector<uint8_t> id(512);
  // During boot even a standard command is turned away as NotReady, which is distinct from the
  // Aborted of a refused command.
  EXPECT_EQ(Run(AtaCommand{0xEC}, id), AtaOutcome::NotReady);
  // Checks both sides of the limit: at 1499 ms the busy bit 0x80 is still set (0xD0), and at 1500
  // ms it is gone (0x50).
  clock_->Advance(1499);
  EXPECT_EQ(drive_.Status(), 0xD0);
  clock_->Advance(1);
  EXPECT_EQ(drive_.Status(), 0x50);
  EXPECT_EQ(Run(AtaCommand{0xEC}, id), AtaOutcome::Done);
}

TEST_F(SimDriveTest, StartWithErrorBitShows51Once) {
  // 0x51 is the ready status 0x50 plus the error bit 0x01. Reading the status does not clear it;
  // after the next completed command it reads 0x50.
  drive_.State().statusAfterStart = 0x51;
  drive_.Restart();
  clock_->Advance(2000);
  EXPECT_EQ(drive_.Status(), 0x51);
  EXPECT_EQ(NonData(Key()), AtaOutcome::Done);
  EXPECT_EQ(drive_.Status(), 0x50);
}

TEST_F(SimDriveTest, VendorSetIsLockedUntilTheKeyAndAfterEveryStart) {
  std::vector<uint8_t> buf(512);
  // A locked vendor command fails as an unsupported one does in ATA: the error bit in the status
  // and ABRT (0x04) in the error register.
  EXPECT_EQ(Run(Vendor(0x21, 0x13), buf), AtaOutcome::Aborted);
  EXPECT_EQ(drive_.State().out.status, 0x51);
  EXPECT_EQ(drive_.State().out.error, 0x04);
  ASSERT_EQ(NonData(Key()), AtaOutcome::Done);
  EXPECT_EQ(drive_.State().out.count, 1) << "key accepted: count 1, LBA low 1";
  EXPECT_EQ(drive_.State().out.LbaLow(), 1);
  EXPECT_EQ(Run(Vendor(0x21, 0x13), buf), AtaOutcome::Done);

  struct Case {
    const char* what;
    void (*act)(sim::SimDrive&);
  } cases[] = {
      {"card reset", [](sim::SimDrive& d) { d.Restart(); }},
      {"tester reset", [](sim::SimDrive& d) { d.TesterReset(); }},
      {"jump", [](sim::SimDrive& d) { d.Jump(); }},
  };
  for (const auto& c : cases) {
    // Each case unlocks first; otherwise the lock left by the previous case would make the abort
    // below pass without the action having any effect.
    ASSERT_EQ(NonData(Key()), AtaOutcome::Done) << c.what;
    c.act(drive_);
    // Waits out the boot or the jump, since a busy drive would answer NotReady and hide whether
    // the lock is back.
    clock_->Advance(2000);
    EXPECT_EQ(Run(Vendor(0x21, 0x13), buf), AtaOutcome::Aborted) << c.what;
  }
  // A standard command never needs the key.
  EXPECT_EQ(Run(AtaCommand{0xEC}, buf), AtaOutcome::Done);
}

TEST_F(SimDriveTest, RefusedKeyAndUnknownSubOperationAbort) {
  std::vector<uint8_t> buf(512);
  drive_.State().refuseKey = true;
  EXPECT_EQ(NonData(Key()), AtaOutcome::Aborted);
  drive_.State().refuseKey = false;
  // With the key accepted, the aborts that follow can only come from the sub-operation, the
  // direction or the running code, not from the lock.
  ASSERT_EQ(NonData(Key()), AtaOutcome::Done);
  EXPECT_EQ(Run(Vendor(0x21, 0xEE), buf), AtaOutcome::Aborted) << "no such sub-operation";
  EXPECT_EQ(Run(Vendor(0x21, 0x13), buf, false), AtaOutcome::Aborted) << "vendor read with data out";
  EXPECT_EQ(Run(Vendor(0x21, 0x28), buf), AtaOutcome::Done);
  // Setting the code directly is not a start, so the drive stays unlocked.
  drive_.State().code = CodeState::BootCode;
  EXPECT_EQ(Run(Vendor(0x21, 0x28), buf), AtaOutcome::Aborted) << "the boot code has no info pages";
}

TEST_F(SimDriveTest, IdentifyFollowsTheRunningCodeAndTheInfoBlock) {
  auto& s = drive_.State();
  s.serial = "SERIAL-77";
  s.model = "QX7310 240GB";
  s.geometry.capacityGB = 240;
  s.sataSpeed = 2;
  s.devslpEnabled = true;
  std::vector<uint8_t> id(512);
  ASSERT_EQ(Run(AtaCommand{0xEC}, id), AtaOutcome::Done);
  // Byte offsets are twice the IDENTIFY word numbers: serial at word 10, firmware revision at word
  // 23, model at word 27, 48-bit sector count at word 100.
  EXPECT_EQ(sim::GetAtaText(&id[20], 20), "SERIAL-77");
  EXPECT_EQ(sim::GetAtaText(&id[54], 40), "QX7310 240GB");
  EXPECT_EQ(sim::GetAtaText(&id[46], 8), s.productionName);
  // The IDEMA rule gives 97,696,368 + 1,953,504 x (240 - 50) = 468,862,128 sectors. That exceeds
  // 0x0FFFFFFF (268,435,455), so the 28-bit count below is held at its maximum.
  EXPECT_EQ(sim::GetLe32(&id[200]), 468'862'128u) << "IDEMA size of 240 GB";
  EXPECT_EQ(sim::GetLe16(&id[120]) | (sim::GetLe16(&id[122]) << 16), 0x0FFFFFFF)
      << "words 60-61 stop at 28 bits; words 100-103 carry the size";
  // Word 76 has one bit per supported speed: bit 1 for gen 1 and bit 2 for gen 2, so a gen 2 drive
  // shows 0x06.
  EXPECT_EQ(sim::GetLe16(&id[152]) & 0xFF, 0x06) << "SATA gen 2";
  EXPECT_EQ(sim::GetLe16(&id[158]) & 0x0100, 0x0100) << "DEVSLP enabled";
  uint8_t sum = 0;
  // The last byte of the block is chosen so that all 512 bytes add up to 0 modulo 256.
  for (uint8_t b : id) sum = static_cast<uint8_t>(sum + b);
  EXPECT_EQ(sum, 0) << "checksum word";

  // The info block, once written, gives serial, model and sectors.
  std::vector<uint8_t> page = sim::BuildDefaultInfoBlock(s);
  // The drive state still holds SERIAL-77 and 240 GB, so seeing these new values in IDENTIFY
  // proves that they come from the stored page.
  sim::PutAtaText(&page[18], 20, "FROM-INFO");
  sim::PutLe32(&page[100], 1'000'000);
  ASSERT_EQ(NonData(Key()), AtaOutcome::Done);
  AtaCommand write = Vendor(0x31, 0x25);
  ASSERT_EQ(Run(write, page, false), AtaOutcome::Done);
  ASSERT_EQ(Run(AtaCommand{0xEC}, id), AtaOutcome::Done);
  EXPECT_EQ(sim::GetAtaText(&id[20], 20), "FROM-INFO");
  EXPECT_EQ(sim::GetLe32(&id[200]), 1'000'000u);
  std::vector<uint8_t> back(512);
  ASSERT_EQ(Run(Vendor(0x21, 0x28), back), AtaOutcome::Done);
  EXPECT_EQ(back, page) << "stored exactly as written";

  // The info block is still stored, yet the boot code answers with its own model and firmware
  // name.
  s.code = CodeState::BootCode;
  ASSERT_EQ(Run(AtaCommand{0xEC}, id), AtaOutcome::Done);
  EXPECT_EQ(sim::GetAtaText(&id[54], 40).substr(0, 4), "QX00");
  EXPECT_EQ(sim::GetAtaText(&id[46], 8), s.bootName);
}

TEST_F(SimDriveTest, SystemInformationAndFlashIdsComeFromOneGeometry) {
  auto& g = drive_.State().geometry;
  g.ceCount = 8;
  g.ceBitmap = 0xF0F;  // 8 CEs at positions 0-3 and 8-11
  g.diesPerCe = 2;
  g.planesPerDie = 4;
  g.blocksPerDie = 1000;
  g.pagesPerBlock = 384;
  g.pageKB = 8;
  g.cell = sim::CellType::Mlc;
  g.dramMB = 1024;
  // Position 9 is one of the present CEs (bit 9 of 0xF0F is set), so its differing ID must appear
  // in both the single read and the table.
  g.idOverrides[9] = {0xAD, 0xDE, 0x14, 0xA7, 0x42, 0x4A, 0x00};
  drive_.State().errorId = 0x0100;
  ASSERT_EQ(NonData(Key()), AtaOutcome::Done);

  std::vector<uint8_t> info(512);
  ASSERT_EQ(Run(Vendor(0x21, 0x13), info), AtaOutcome::Done);
  EXPECT_EQ(info[0], 8);
  EXPECT_EQ(info[3], 10) << "1024 MB = 1 << 10";
  EXPECT_EQ(info[6], 2);
  // Two dies of 1000 blocks give 2000 per CE; eight such CEs give the 16000 checked at offset 208.
  EXPECT_EQ(sim::GetLe32(&info[28]), 2000u);
  EXPECT_EQ(sim::GetLe32(&info[40]), 16u);
  EXPECT_EQ(sim::GetLe32(&info[208]), 16000u);
  EXPECT_EQ(sim::GetLe32(&info[212]), 16u * 384u);
  EXPECT_EQ(sim::GetLe32(&info[216]), g.UserBlocks());
  EXPECT_EQ(info[232] & 0x80, 0x80) << "four planes";
  EXPECT_EQ(info[228] & 0x08, 0x08) << "8K page";
  EXPECT_EQ(info[229] & 0x38, 0x10) << "MLC only";
  EXPECT_EQ(sim::GetLe16(&info[256]), 0x0100);
  EXPECT_EQ(sim::GetLe32(&info[328]), 0xF0Fu);
  // The DRAM size is in 512-byte sectors: 1024 MB x 2048 sectors per MB.
  EXPECT_EQ(sim::GetLe32(&info[312]), 1024u * 2048u);

  std::vector<uint8_t> table(512);
  ASSERT_EQ(Run(Vendor(0x21, 0x15), table), AtaOutcome::Done);
  // The table has 64 entries of 8 bytes, filling one sector, with an entry for absent positions
  // too. The single read picks its CE through LBA high and must return the same entry.
  for (int ce = 0; ce < 64; ++ce) {
    std::vector<uint8_t> one(512);
    AtaCommand c = Vendor(0x21, 0x14);
    c.lbaHigh = static_cast<uint8_t>(ce);
    ASSERT_EQ(Run(c, one), AtaOutcome::Done);
    EXPECT_EQ(0, std::memcmp(one.data(), &table[ce * 8], 8)) << "CE " << ce;
    // An absent position expects an empty ID, CE 9 its override, and other present ones the common
    // ID. For example bit 4 of 0xF0F is 0, so CE 4 is empty, while CE 8 gives flashId.
    sim::FlashId expected = ((0xF0Full >> ce) & 1) == 0 ? sim::FlashId{} : ce == 9 ? g.idOverrides[9] : g.flashId;
    EXPECT_EQ(0, std::memcmp(one.data(), expected.data(), 7)) << "CE " << ce;
  }
}

TEST_F(SimDriveTest, RegisterReadUsesTheLatchedAddressAndWidth) {
  ASSERT_EQ(NonData(Key()), AtaOutcome::Done);
  WriteReg(0x04002180, 0x12345678);
  std::vector<uint8_t> req(512, 0);
  sim::PutLe32(&req[0], 0x04002180);
  // The read command has no room for a 32-bit address, so this data-out command stores it
  // beforehand. The read then names only the access width in bytes, in LBA mid.
  AtaCommand latch = Vendor(0x31, 0x24);
  latch.lbaHigh = 0x33;
  ASSERT_EQ(Run(latch, req, false), AtaOutcome::Done);
  std::vector<uint8_t> reply(512);
  AtaCommand read = Vendor(0x21, 0x61);
  read.lbaMid = 4;
  ASSERT_EQ(Run(read, reply), AtaOutcome::Done);
  EXPECT_EQ(sim::GetLe32(&reply[0]), 0x04002180u);
  EXPECT_EQ(sim::GetLe32(&reply[4]), 0x12345678u);
  // No new latch is sent: the address survives the first read, and a width of 1 returns just the
  // lowest byte of 0x12345678.
  read.lbaMid = 1;
  ASSERT_EQ(Run(read, reply), AtaOutcome::Done);
  EXPECT_EQ(sim::GetLe32(&reply[4]), 0x78u) << "one-byte access";
}

TEST_F(SimDriveTest, JumpFollowsBootSelectAndTheBurner) {
  auto& s = drive_.State();
  ASSERT_EQ(NonData(Key()), AtaOutcome::Done);
  WriteReg(sim::kRegBootSelect, 2);
  drive_.Jump();
  clock_->Advance(799);
  EXPECT_EQ(drive_.Status(), 0xD0);
  clock_->Advance(1);
  EXPECT_EQ(s.code, CodeState::BootCode);
  EXPECT_EQ(drive_.RunningName(), s.bootName);

  // Set in the state and not through WriteReg, because the jump has locked the vendor set again.
  s.registers[sim::kRegBootSelect] = 0;
  // From here the clock stands still: Jump settles the running code at once, and only the busy
  // status lasts for the jump time.
  drive_.Jump();
  EXPECT_EQ(s.code, CodeState::BootCode) << "no burner downloaded";
  s.pramLoaded = true;
  // From the boot code a jump enters the burner once program RAM is loaded; from the burner it
  // depends on whether flash was programmed in the session. The steps build on each other, so
  // their order matters.
  drive_.Jump();
  EXPECT_EQ(s.code, CodeState::Burner);
  drive_.Jump();
  EXPECT_EQ(s.code, CodeState::BootCode) << "nothing programmed in this burner session";
  drive_.Jump();
  EXPECT_EQ(s.code, CodeState::Burner) << "program RAM kept until power-off";
  s.flashProgrammedInSession = true;
  drive_.Jump();
  EXPECT_EQ(s.code, CodeState::Production) << "valid firmware programmed in this session";
  s.flashFirmwareValid = false;
  drive_.Restart();
  EXPECT_EQ(s.code, CodeState::BootCode) << "a start without firmware enters the boot code";
}

TEST_F(SimDriveTest, SectorTransfersUseUserAreaOrDramByCode) {
  std::vector<uint8_t> data(8 * 512);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  // A 28-bit WRITE DMA: LBA mid 0x10 means sector 0x1000, and 0x40 within device 0xE0 selects LBA
  // addressing. Eight sectors match the 4096 bytes of data.
  AtaCommand write{0xCA};
  write.count = 8;
  write.lbaMid = 0x10;
  write.device = 0xE0;
  ASSERT_EQ(Run(write, data, false), AtaOutcome::Done);
  std::vector<uint8_t> back(8 * 512);
  AtaCommand read = write;
  read.command = 0xC8;
  ASSERT_EQ(Run(read, back), AtaOutcome::Done);
  EXPECT_EQ(back, data);

  // The command still asks for 8 sectors while the buffer holds 4, so count and transfer length
  // disagree.
  std::vector<uint8_t> wrongLength(4 * 512);
  EXPECT_EQ(Run(read, wrongLength), AtaOutcome::Aborted);

  AtaCommand beyond = read;
  beyond.ext = true;
  beyond.command = 0x25;
  // Starts 4 sectors before the end and asks for 8, so the last 4 lie outside and the whole
  // command is refused.
  beyond.lba48 = sim::ExportedSectors(drive_.State()) - 4;
  EXPECT_EQ(Run(beyond, back), AtaOutcome::Aborted);
  EXPECT_EQ(drive_.State().out.error, 0x10) << "ID not found";

  // The buffer still holds the pattern from the earlier read, so the zeros must come from this
  // one; nothing was written to DRAM before.
  drive_.State().code = CodeState::Burner;
  ASSERT_EQ(Run(read, back), AtaOutcome::Done);
  EXPECT_EQ(back, std::vector<uint8_t>(back.size(), 0)) << "the burner reads DRAM, not the user area";
}

TEST(SparseStoreTest, GigabyteOfOnePatternStaysSmall) {
  sim::SparseStore store;
  std::vector<uint8_t> chunk(2048 * 512);
  for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<uint8_t>((i * 131) >> 3);
  // 2,097,152 sectors, written as 1024 runs of 1 MiB. With 64 sectors to a chunk, 32768 chunks are
  // stored, but they can share at most 32 buffers because each run repeats the same data.
  const uint64_t sectors = (1ull << 30) / 512;
  for (uint64_t lba = 0; lba < sectors; lba += 2048) store.Write(lba, 2048, chunk.data());
  EXPECT_EQ(store.StoredChunks(), sectors / sim::SparseStore::kChunkSectors);
  EXPECT_LE(store.DistinctBuffers(), 2048u / sim::SparseStore::kChunkSectors);

  std::vector<uint8_t> back(chunk.size());
  store.Read(sectors - 2048, 2048, back.data());
  EXPECT_EQ(back, chunk);

  // An unaligned write changes only its sectors.
  std::vector<uint8_t> one(512, 0xAB);
  // Sector 100 lies inside the chunk of sectors 64-127, so reading 99 to 101 shows that its
  // neighbours in that chunk keep their old bytes.
  store.Write(100, 1, one.data());
  store.Read(99, 3, back.data());
  EXPECT_EQ(0, std::memcmp(back.data(), &chunk[99 * 512], 512));
  EXPECT_EQ(0, std::memcmp(back.data() + 512, one.data(), 512));
  EXPECT_EQ(0, std::memcmp(back.data() + 1024, &chunk[101 * 512], 512));

  std::vector<uint8_t> zeros(chunk.size(), 0);
  for (uint64_t lba = 0; lba < sectors; lba += 2048) store.Write(lba, 2048, zeros.data());
  EXPECT_EQ(store.StoredChunks(), 0u) << "zeros written back are dropped";
  // back[0] held 0x40 from sector 99, so the zero shows that reading a dropped chunk fills the
  // buffer and does not leave it untouched.
  store.Read(5, 2, back.data());
  EXPECT_EQ(back[0], 0);
}

}  // namespace

namespace {

// User-data writes fail at the plan's chance per page: a failed write is aborted
// with nothing written, and the block it began in grows bad (later bad, program
// fail) on the CE its place gives: blocks follow each other across the present
// CEs (here positions 1, 3 and 6). A drive without the chance writes.
TEST_F(SimDriveTest, WritesFailAtTheirChanceAndGrowTheirBlockBad) {
  drive_.State().code = CodeState::Production;
  drive_.State().geometry.ceBitmap = 0x4A;
  const uint64_t perBlock = drive_.State().geometry.SectorsPerBlock();
  struct Case {
    // Only the two extremes are used, certain failure and no failure, so no outcome depends on a
    // random draw.
    uint32_t ppm;
    uint64_t lba;
    int ce;  // -1: the write goes through
    // The block number on the CE. With three present CEs, running block 4 falls on index 4 % 3 =
    // 1, which is position 3, and on block 4 / 3 = 1 there.
    uint32_t block;
  } cases[] = {
      {1'000'000, 0, 1, 0},
      {1'000'000, perBlock + 8, 3, 0},
      {1'000'000, 2 * perBlock, 6, 0},
      {1'000'000, 4 * perBlock, 3, 1},
      {0, 0, -1, 0},
  };
  // The passing case must stay last: it leaves 0x5A at sector 0, which would make the read-back
  // check of a failing case at the same sector fail.
  for (const Case& c : cases) {
    SCOPED_TRACE("lba " + std::to_string(c.lba) + " at " + std::to_string(c.ppm) + " ppm");
    // Marks outlast a command, so without this the count of exactly one would include earlier
    // cases.
    drive_.State().bbt.marks.clear();
    drive_.State().features.erase.faults.writeFailPpm = c.ppm;
    std::vector<uint8_t> data(8 * 512, 0x5A);
    AtaCommand write{0x35};  // WRITE DMA EXT
    write.ext = true;
    write.count = 8;
    write.lba48 = c.lba;
    AtaCommand read = write;
    read.command = 0x25;
    std::vector<uint8_t> back(data.size(), 0xEE);
    if (c.ce < 0) {
      EXPECT_EQ(Run(write, data, false), AtaOutcome::Done);
      EXPECT_TRUE(drive_.State().bbt.marks.empty());
      ASSERT_EQ(Run(read, back), AtaOutcome::Done);
      EXPECT_EQ(back, data);
      continue;
    }
    EXPECT_EQ(Run(write, data, false), AtaOutcome::Aborted);
    EXPECT_EQ(drive_.State().out.status, 0x51);
    EXPECT_EQ(drive_.State().out.error, 0x04);
    ASSERT_EQ(drive_.State().bbt.marks.size(), 1u);
    // The key packs the CE into the upper 32 bits and the block into the lower: CE 3, block 1
    // gives 0x300000001.
    EXPECT_EQ(drive_.State().bbt.marks.begin()->first, (static_cast<uint64_t>(c.ce) << 32) | c.block);
    EXPECT_EQ(drive_.State().bbt.marks.begin()->second, 0x32);
    drive_.State().features.erase.faults.writeFailPpm = 0;
    ASSERT_EQ(Run(read, back), AtaOutcome::Done);
    EXPECT_NE(back, data) << "nothing of a failed write is written";
  }
}

}  // namespace
