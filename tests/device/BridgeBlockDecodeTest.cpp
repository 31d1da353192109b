// Every block a builder sends toward a bridge, read as a SCSI/ATA translation layer
// reads it (SatDecoder.h), against what the same builder sends a tester board: the
// same taskfile, the same kind of transfer, the same direction and the same length,
// and nothing a layer would refuse or read its own way. The builders run through a
// transport that records what they send; the rows are those of the golden table.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/BuilderGoldenRows.h"
#include "device/BuilderTestSupport.h"
#include "device/DriveCommand.h"
#include "device/SatDecoder.h"
#include "platform/MockTransport.h"
#include "platform/TransportRegistry.h"
#include "support/ScopedVirtualClock.h"

namespace {

using buildertest::Buffers;
using buildertest::kDrive;
using plat::DataDirection;
using satdecode::Kind;
using satdecode::Phase;

struct Recorded {
  std::vector<uint8_t> cdb;
  DataDirection direction = DataDirection::None;
  uint32_t length = 0;
};

// Accepts every command with status GOOD and remembers it.
class RecordingTransport : public plat::IDeviceTransport {
 public:
  std::unique_ptr<plat::IDeviceHandle> Open(const std::string&, uint32_t& osError) override {
    osError = 0;
    return std::make_unique<Handle>(*this);
  }
  std::vector<Recorded> Sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
  }

 private:
  class Handle : public plat::IDeviceHandle {
   public:
    explicit Handle(RecordingTransport& owner) : owner_(owner) {}
    plat::ScsiResult Send(const plat::ScsiRequest& request) override {
      std::lock_guard<std::mutex> lock(owner_.mutex_);
      owner_.sent_.push_back({std::vector<uint8_t>(request.cdb, request.cdb + 16), request.direction,
                              request.data != nullptr ? request.length : 0});
      return {};
    }

   private:
    RecordingTransport& owner_;
  };
  mutable std::mutex mutex_;
  std::vector<Recorded> sent_;
};

std::vector<Recorded> SendsOf(const buildertest::Row& row, bool u2a, Buffers& buffers) {
  buildertest::ScopedMode mode(u2a);
  auto transport = std::make_shared<RecordingTransport>();
  auto previous = plat::SwapTransport(transport);
  CDriveCommand command(kDrive, mode.Mode());
  row.call(command, buffers);
  plat::SwapTransport(previous);
  return transport->Sent();
}

// What a tester-mode block asks of the drive, in the decoder's terms.
struct Intended {
  bool known = false;
  satdecode::Taskfile taskfile;
  Kind kind = Kind::Unknown;
  Phase phase = Phase::None;
  uint32_t bytes = 0;
};

Intended FromTunnel(const Recorded& r) {
  const std::vector<uint8_t>& b = r.cdb;
  Intended i;
  i.known = true;
  i.taskfile = {b[4], b[5], b[6], static_cast<uint64_t>(b[7]) | (b[8] << 8) | (b[9] << 16), b[10], false};
  const uint32_t data = r.direction == DataDirection::None ? 0 : r.length;
  switch (b[3]) {
    case 0x00: i.kind = Kind::NonData; break;  // a read-back of 16 bytes is the board's register reply
    case 0x01:
      i.kind = Kind::Pio;
      i.phase = Phase::In;
      i.bytes = data;
      break;
    case 0x03:
      i.kind = Kind::Pio;
      i.phase = Phase::Out;
      i.bytes = data;
      break;
    case 0x09:
      // The vendor control shape moves nothing through a board; toward a bridge it
      // carries the count's zero blocks, as its PIO data-out protocol announces.
      i.kind = Kind::Pio;
      i.phase = Phase::Out;
      i.bytes = data != 0 ? data : b[6] * 512u;
      break;
    case 0x88:
      i.kind = Kind::Dma;
      i.phase = Phase::In;
      i.bytes = data;
      break;
    case 0x89:
      i.kind = Kind::Dma;
      i.phase = Phase::Out;
      i.bytes = data;
      break;
    default: i.known = false; break;
  }
  return i;
}

Intended FromBlockIo(const Recorded& r, BlockIoLayout layout) {
  const std::vector<uint8_t>& b = r.cdb;
  Intended i;
  i.known = true;
  uint16_t count = 0;
  uint64_t lba = 0;
  const size_t lbaAt = layout == BlockIoLayout::A ? 5 : 6;
  count = layout == BlockIoLayout::A ? b[4] : static_cast<uint16_t>(b[4] | (b[5] << 8));
  for (int k = 0; k < 6; ++k) lba |= static_cast<uint64_t>(b[lbaAt + k]) << (8 * k);
  // 48-bit commands address by LBA: device bit 6.
  i.taskfile = {b[3], 0, count, lba, 0x40, true};
  i.bytes = r.length;
  switch (b[3]) {
    case 0x24:
      i.kind = Kind::Pio;
      i.phase = Phase::In;
      break;
    case 0x34:
      i.kind = Kind::Pio;
      i.phase = Phase::Out;
      break;
    case 0x25:
      i.kind = Kind::Dma;
      i.phase = Phase::In;
      break;
    case 0x35:
      i.kind = Kind::Dma;
      i.phase = Phase::Out;
      break;
    default: i.known = false; break;
  }
  return i;
}

Phase PhaseOf(const Recorded& r) {
  if (r.direction == DataDirection::None || r.length == 0) return Phase::None;
  return r.direction == DataDirection::In ? Phase::In : Phase::Out;
}

class BridgeBlockDecodeTest : public ::testing::Test {
 protected:
  buildertest::ScopedAccessKeySetting key_;  // the built-in pattern
  testsupport::ScopedVirtualClock clock_;
};

TEST_F(BridgeBlockDecodeTest, EveryBridgeBlockMeansWhatTheTesterBlockMeans) {
  Buffers buffers;
  size_t decoded = 0;
  for (const buildertest::Row& row : buildertest::GoldenRows()) {
    SCOPED_TRACE(row.name);
    const std::vector<Recorded> bridge = SendsOf(row, true, buffers);
    const std::vector<Recorded> tester = SendsOf(row, false, buffers);
    for (size_t n = 0; n < bridge.size(); ++n) {
      const Recorded& sent = bridge[n];
      if (sent.cdb[0] != 0xA1 && sent.cdb[0] != 0x85) continue;  // never converted
      SCOPED_TRACE("bridge block " + plat::HexText(sent.cdb));
      ++decoded;
      const satdecode::Decoded d = satdecode::Decode(sent.cdb);
      for (const std::string& problem : d.problems) ADD_FAILURE() << problem;

      ASSERT_LT(n, tester.size());
      const Recorded& board = tester[n];
      if (board.cdb == sent.cdb) continue;  // a pass-through block in both modes: nothing to compare with
      ASSERT_EQ(board.cdb[0], 0x08);
      if (board.cdb[2] == 0x50) {
        // A board command: toward a bridge only a read of the registers remains.
        EXPECT_EQ(d.kind, Kind::RegisterRead);
        EXPECT_TRUE(d.checkCondition);
        continue;
      }
      const Intended meant = board.cdb[2] == 0x71 ? FromTunnel(board) : FromBlockIo(board, row.layout);
      ASSERT_TRUE(meant.known) << plat::HexText(board.cdb);
      EXPECT_EQ(satdecode::Describe(d.taskfile), satdecode::Describe(meant.taskfile));
      EXPECT_STREQ(satdecode::Name(d.kind), satdecode::Name(meant.kind));
      EXPECT_STREQ(satdecode::Name(d.phase), satdecode::Name(meant.phase));
      EXPECT_EQ(d.bytes, meant.bytes);
      // The request carries exactly the data phase the layer expects.
      EXPECT_STREQ(satdecode::Name(PhaseOf(sent)), satdecode::Name(d.phase));
      EXPECT_EQ(PhaseOf(sent) == Phase::None ? 0u : sent.length, d.bytes);
    }
  }
  EXPECT_GT(decoded, 90u);  // the table reaches (nearly) every builder
}

// The decoder itself on blocks whose reading is known from the standard, including
// the faults it must see.
TEST(SatDecoderTest, ReadsTheFieldsAsTheStandardDefinesThem) {
  struct Case {
    const char* block;
    Kind kind;
    Phase phase;
    uint32_t bytes;
    const char* taskfile;
    size_t problems;
  } cases[] = {
      {"A1 08 0E 00 01 00 00 00 A0 EC", Kind::Pio, Phase::In, 512,
       "cmd EC feat 0000 count 0001 lba 000000000000 dev A0", 0},
      {"A1 16 06 00 08 00 10 00 E0 CA", Kind::Dma, Phase::Out, 4096,
       "cmd CA feat 0000 count 0008 lba 000000001000 dev E0", 0},
      {"85 15 0E 00 00 01 00 34 9A 12 78 00 56 40 25 00", Kind::Dma, Phase::In, 131072,
       "cmd 25 feat 0000 count 0100 lba 00123456789A dev 40 ext", 0},
      {"85 08 0E 00 01 00 01 00 00 00 00 00 00 A0 EC", Kind::Pio, Phase::In, 512,
       "cmd EC feat 0001 count 0001 lba 000000000000 dev A0", 0},
      {"A1 08 0A 00 02 00 00 00 A0 21", Kind::Pio, Phase::In, 2, "cmd 21 feat 0000 count 0002 lba 000000000000 dev A0",
       0},
      {"A1 06 20 DA 00 00 4F C2 A0 B0", Kind::NonData, Phase::None, 0,
       "cmd B0 feat 00DA count 0000 lba 000000C24F00 dev A0", 0},
      {"A1 1E 2E 00 01", Kind::RegisterRead, Phase::None, 0, "cmd 00 feat 0000 count 0001 lba 000000000000 dev 00", 0},
      // Faults: T_DIR against the protocol, no length, a count of 0, a length on a
      // non-data protocol, ignored upper bytes, a reserved protocol.
      {"A1 08 06 00 01 00 00 00 A0 EC", Kind::Pio, Phase::In, 512,
       "cmd EC feat 0000 count 0001 lba 000000000000 dev A0", 1},
      {"A1 0A 00 00 01 00 00 00 A0 31", Kind::Pio, Phase::Out, 0, "cmd 31 feat 0000 count 0001 lba 000000000000 dev A0",
       1},
      {"A1 14 0E 00 00 00 FF FF EF C8", Kind::Dma, Phase::In, 0, "cmd C8 feat 0000 count 0000 lba 000000FFFF00 dev EF",
       1},
      {"A1 06 0E 46 05 01 02 03 A0 21", Kind::NonData, Phase::None, 0,
       "cmd 21 feat 0046 count 0005 lba 000000030201 dev A0", 1},
      {"85 08 0E 00 00 01 01 00 00 00 00 00 00 A0 EC", Kind::Pio, Phase::In, 512,
       "cmd EC feat 0000 count 0001 lba 000000000000 dev A0", 1},
      {"A1 04 00", Kind::Unknown, Phase::None, 0, "cmd 00 feat 0000 count 0000 lba 000000000000 dev 00", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const satdecode::Decoded d = satdecode::Decode(plat::HexBytes(c.block));
    EXPECT_STREQ(satdecode::Name(d.kind), satdecode::Name(c.kind));
    EXPECT_STREQ(satdecode::Name(d.phase), satdecode::Name(c.phase));
    EXPECT_EQ(d.bytes, c.bytes);
    EXPECT_EQ(satdecode::Describe(d.taskfile), c.taskfile);
    EXPECT_EQ(d.problems.size(), c.problems);
  }
}

}  // namespace
