// A slot's USB command target on the simulated line: what the device answers
// itself (sense after a failed command, the disk commands of the kernel's disk
// driver), what it passes to the board or bridge, and how each fault of the
// slot's rules shows on the bus.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gadget/FfsDescriptors.h"
#include "gadget/SlotTarget.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"
#include "support/ScopedVirtualClock.h"

namespace {

using gadget::CommandOutcome;
using gadget::CommandWrapper;
using Bytes = std::vector<uint8_t>;

struct OneSlotLine {
  explicit OneSlotLine(const std::string& slotKeys, bool u2a = false) {
    sim::Scenario scenario;
    std::string error;
    EXPECT_TRUE(sim::ParseScenario("[line]\nslots = 1\nmode = auto\n[slot 1]\n" + slotKeys, scenario, error)) << error;
    line = sim::SimLine::Create(scenario, u2a);
    target = std::make_unique<gadget::SlotTarget>(line->MakeTransport(),
                                                  "\\\\.\\PhysicalDrive" + std::to_string(line->Slot(1).DriveNumber()));
  }
  CommandOutcome Run(std::initializer_list<uint8_t> block, uint32_t length, bool in, Bytes& data) {
    CommandWrapper w;
    w.dataLength = length;
    w.dataIn = in;
    w.blockLength = static_cast<uint8_t>(block.size());
    std::copy(block.begin(), block.end(), w.block.begin());
    data.assign(length, 0);
    return target->Execute(w, data);
  }
  testsupport::ScopedVirtualClock clock;
  std::shared_ptr<sim::SimLine> line;
  std::unique_ptr<gadget::SlotTarget> target;
};

TEST(SlotTargetTest, AnswersTheDiskDriverAndKeepsSense) {
  OneSlotLine line("");
  Bytes data;
  // INQUIRY reaches the board.
  CommandOutcome outcome = line.Run({0x12, 0, 0, 0, 36, 0}, 36, true, data);
  EXPECT_EQ(outcome.kind, CommandOutcome::Kind::Status);
  EXPECT_EQ(outcome.scsiStatus, 0);
  EXPECT_EQ(std::string(data.begin() + 8, data.begin() + 14), "VORTEL");
  EXPECT_EQ(std::string(data.begin() + 16, data.begin() + 28), "SATA3-TESTER");

  // READ CAPACITY (10) and (16): the last block of the size the disk-size query gives.
  const uint64_t blocks = line.line->Slot(1).Device().CapacityBytes() / 512;
  ASSERT_GT(blocks, 1u);
  outcome = line.Run({0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 8, true, data);
  EXPECT_EQ(outcome.residue, 0u);
  const uint64_t last10 = uint64_t{data[0]} << 24 | uint64_t{data[1]} << 16 | uint64_t{data[2]} << 8 | data[3];
  EXPECT_EQ(last10, std::min<uint64_t>(blocks - 1, 0xFFFFFFFF));
  EXPECT_EQ(data[6], 0x02);  // 512-byte blocks
  outcome = line.Run({0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32, 0, 0}, 32, true, data);
  uint64_t last16 = 0;
  for (int i = 0; i < 8; ++i) last16 = last16 << 8 | data[static_cast<size_t>(i)];
  EXPECT_EQ(last16, blocks - 1);
  // MODE SENSE (6) with room for 192 bytes: the 4-byte header, the rest a residue.
  outcome = line.Run({0x1A, 0, 0x3F, 0, 192, 0}, 192, true, data);
  EXPECT_EQ(outcome.residue, 188u);
  EXPECT_EQ(Bytes(data.begin(), data.begin() + 4), (Bytes{3, 0, 0, 0}));

  // A block the board does not know fails; REQUEST SENSE then gives the board's
  // sense once, and "no sense" after it.
  outcome = line.Run({0x08, 0xF2, 0x77}, 16, true, data);
  EXPECT_EQ(outcome.scsiStatus, 2);
  ASSERT_FALSE(line.target->PendingSense().empty());
  outcome = line.Run({0x03, 0, 0, 0, 18, 0}, 18, true, data);
  EXPECT_EQ(outcome.scsiStatus, 0);
  EXPECT_EQ(data[0], 0x70);
  EXPECT_EQ(data[2] & 0x0F, 0x05);  // ILLEGAL REQUEST
  EXPECT_EQ(data[12], 0x20);
  outcome = line.Run({0x03, 0, 0, 0, 18, 0}, 18, true, data);
  EXPECT_EQ(data[2] & 0x0F, 0x00);
  // The allocation length bounds the sense as well as the host's length.
  line.Run({0x08, 0xF2, 0x77}, 16, true, data);
  outcome = line.Run({0x03, 0, 0, 0, 8, 0}, 18, true, data);
  EXPECT_EQ(outcome.residue, 10u);
}

TEST(SlotTargetTest, FaultsAsTheBusShowsThem) {
  using Kind = CommandOutcome::Kind;
  struct Case {
    const char* rule;
    Kind kind;
    uint8_t status;
    uint32_t residue;
    bool connectedAfter;
  } cases[] = {
      {"", Kind::Status, 0, 0, true},
      {"family=page -> timeout", Kind::NeverEnds, 0, 0, true},
      {"family=page -> disconnect", Kind::Disconnect, 0, 0, false},
      {"family=page -> short=16", Kind::Status, 0, 512, true},
      {"family=page -> oserror=31", Kind::PhaseError, 0, 0, true},
      {"family=page -> abort", Kind::PhaseError, 0, 0, true},
      {"family=page -> status=2", Kind::Status, 2, 0, true},
  };
  for (const Case& c : cases) {
    OneSlotLine line(std::string(c.rule).empty() ? "" : std::string("fault = ") + c.rule + "\n");
    Bytes data;
    const CommandOutcome outcome = line.Run({0x08, 0xF2, 0xA0}, 528, true, data);
    EXPECT_EQ(outcome.kind, c.kind) << c.rule;
    if (c.kind == Kind::Status) {
      EXPECT_EQ(outcome.scsiStatus, c.status) << c.rule;
      EXPECT_EQ(outcome.residue, c.residue) << c.rule;
    }
    if (c.status == 2) {
      EXPECT_EQ(line.target->PendingSense()[2] & 0x0F, 0x0B) << c.rule;  // ABORTED COMMAND
    }
    EXPECT_EQ(line.line->Slot(1).Connected(), c.connectedAfter) << c.rule;
  }
}

TEST(SlotTargetTest, BridgePassesAtaCommands) {
  // IDENTIFY DEVICE through ATA PASS-THROUGH (16) on a bridge: the drive's model.
  OneSlotLine line("model = QX7310 GADGET\n", true);
  Bytes data;
  const CommandOutcome outcome =
      line.Run({0x85, 0x08, 0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xA0, 0xEC, 0}, 512, true, data);
  EXPECT_EQ(outcome.kind, CommandOutcome::Kind::Status);
  EXPECT_EQ(outcome.scsiStatus, 0);
  std::string model;
  for (size_t i = 54; i < 94; i += 2) {
    model += static_cast<char>(data[i + 1]);
    model += static_cast<char>(data[i]);
  }
  EXPECT_EQ(model.substr(0, 20), "QX7310 GADGET       ");
}

TEST(FfsDescriptorsTest, GoldenBytes) {
  const Bytes interfaceFs = {9, 4, 0, 0, 2, 0x08, 0x06, 0x50, 1};
  Bytes expected = {0x03, 0, 0, 0, 66, 0, 0, 0, 0x03, 0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0};
  expected.insert(expected.end(), interfaceFs.begin(), interfaceFs.end());
  for (uint8_t b : {7, 5, 0x01, 2, 64, 0, 0, 7, 5, 0x82, 2, 64, 0, 0}) expected.push_back(b);
  expected.insert(expected.end(), interfaceFs.begin(), interfaceFs.end());
  for (uint8_t b : {7, 5, 0x01, 2, 0x00, 0x02, 0, 7, 5, 0x82, 2, 0x00, 0x02, 0}) expected.push_back(b);
  EXPECT_EQ(gadget::MassStorageDescriptors(), expected);

  EXPECT_EQ(gadget::MassStorageStrings("Bulk"),
            (Bytes{0x02, 0, 0, 0, 23, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0x09, 0x04, 'B', 'u', 'l', 'k', 0}));
}

}  // namespace
