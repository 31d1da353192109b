// The device end of the Bulk-Only Transport on scripted pipes: the wrapper bytes,
// refused wrappers, the data phase in both directions, short replies, and the
// outcomes that leave the host to reset or that take the device off the bus.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "gadget/BulkOnly.h"

namespace {

using gadget::BulkOnlyFunction;
using gadget::CbwFault;
using gadget::CommandOutcome;
using gadget::CommandWrapper;
using Bytes = std::vector<uint8_t>;

// What the host sends on bulk-out, one transfer after another, and what the
// device put on the bus, in order ("in:<n bytes>", "stall-in", "stall-out").
class ScriptedPipes : public gadget::BulkPipes {
 public:
  std::deque<Bytes> out;
  std::vector<Bytes> sentIn;
  std::vector<std::string> events;
  bool interruptWrites = false;

  Io ReadOut(uint8_t* buffer, size_t capacity, size_t& got) override {
    got = 0;
    if (out.empty()) return Io::Interrupted;
    Bytes next = out.front();
    out.pop_front();
    got = std::min(capacity, next.size());
    std::copy(next.begin(), next.begin() + static_cast<std::ptrdiff_t>(got), buffer);
    return Io::Done;
  }
  Io WriteIn(const uint8_t* data, size_t size) override {
    if (interruptWrites) return Io::Interrupted;
    sentIn.emplace_back(data, data + size);
    events.push_back("in:" + std::to_string(size));
    return Io::Done;
  }
  void StallIn() override { events.push_back("stall-in"); }
  void StallOut() override { events.push_back("stall-out"); }
};

// Replies with `reply` (data in) or keeps what it was sent, and gives `outcome`.
class ScriptedTarget : public gadget::CommandTarget {
 public:
  CommandOutcome outcome;
  Bytes reply;
  Bytes received;
  int calls = 0;
  CommandOutcome Execute(const CommandWrapper& wrapper, std::vector<uint8_t>& data) override {
    ++calls;
    lastBlock = wrapper.block;
    if (wrapper.dataIn)
      std::copy(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(std::min(reply.size(), data.size())),
                data.begin());
    else received = data;
    return outcome;
  }
  std::array<uint8_t, 16> lastBlock{};
};

CommandWrapper Wrapper(uint32_t tag, uint32_t length, bool in, std::initializer_list<uint8_t> block) {
  CommandWrapper w;
  w.tag = tag;
  w.dataLength = length;
  w.dataIn = in;
  w.blockLength = static_cast<uint8_t>(block.size());
  std::copy(block.begin(), block.end(), w.block.begin());
  return w;
}

Bytes Laid(const CommandWrapper& w) {
  const auto bytes = gadget::LayCommandWrapper(w);
  return Bytes(bytes.begin(), bytes.end());
}

Bytes Csw(uint32_t tag, uint32_t residue, gadget::CswStatus status) {
  const auto bytes = gadget::LayStatusWrapper(tag, residue, status);
  return Bytes(bytes.begin(), bytes.end());
}

TEST(BulkOnlyWrapperTest, GoldenBytes) {
  // INQUIRY, 36 bytes in, tag 0x12345678: as the host's usb-storage driver lays it.
  const Bytes inquiry = {0x55, 0x53, 0x42, 0x43, 0x78, 0x56, 0x34, 0x12, 0x24, 0x00, 0x00, 0x00, 0x80, 0x00, 0x06, 0x12,
                         0x00, 0x00, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  CommandWrapper parsed;
  ASSERT_EQ(gadget::ParseCommandWrapper(inquiry.data(), inquiry.size(), parsed), CbwFault::None);
  EXPECT_EQ(parsed.tag, 0x12345678u);
  EXPECT_EQ(parsed.dataLength, 36u);
  EXPECT_TRUE(parsed.dataIn);
  EXPECT_EQ(parsed.blockLength, 6);
  EXPECT_EQ(parsed.block[0], 0x12);
  EXPECT_EQ(parsed.block[4], 0x24);
  EXPECT_EQ(Laid(parsed), inquiry);

  // A 16-byte block with 512 bytes out, tag 0xA1B2C3D4.
  const Bytes write16 = {0x55, 0x53, 0x42, 0x43, 0xD4, 0xC3, 0xB2, 0xA1, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x10, 0x85,
                         0x0B, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x30, 0x00};
  ASSERT_EQ(gadget::ParseCommandWrapper(write16.data(), write16.size(), parsed), CbwFault::None);
  EXPECT_FALSE(parsed.dataIn);
  EXPECT_EQ(parsed.dataLength, 512u);
  EXPECT_EQ(parsed.blockLength, 16);
  EXPECT_EQ(parsed.block[15], 0x00);
  EXPECT_EQ(parsed.block[14], 0x30);
  EXPECT_EQ(Laid(parsed), write16);

  // Status wrappers: passed, failed with a residue, phase error.
  EXPECT_EQ(Csw(0x12345678, 0, gadget::CswStatus::Passed),
            (Bytes{0x55, 0x53, 0x42, 0x53, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Csw(7, 0x1F0, gadget::CswStatus::Failed),
            (Bytes{0x55, 0x53, 0x42, 0x53, 0x07, 0x00, 0x00, 0x00, 0xF0, 0x01, 0x00, 0x00, 0x01}));
  EXPECT_EQ(Csw(0xFFFFFFFF, 0x00010000, gadget::CswStatus::PhaseError),
            (Bytes{0x55, 0x53, 0x42, 0x53, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x00, 0x02}));
}

TEST(BulkOnlyWrapperTest, RefusedWrappers) {
  const Bytes good = Laid(Wrapper(1, 0, false, {0x00, 0, 0, 0, 0, 0}));
  struct Case {
    const char* what;
    size_t at;  // byte to change (SIZE_MAX: change the size instead)
    uint8_t value;
    size_t size;
    CbwFault fault;
  } cases[] = {
      {"one byte short", SIZE_MAX, 0, 30, CbwFault::WrongSize},
      {"one byte long", SIZE_MAX, 0, 32, CbwFault::WrongSize},
      {"a whole packet", SIZE_MAX, 0, 512, CbwFault::WrongSize},
      {"status signature", 3, 0x53, 31, CbwFault::WrongSignature},
      {"reserved flag bit", 12, 0x01, 31, CbwFault::ReservedBits},
      {"reserved LUN bits", 13, 0x10, 31, CbwFault::ReservedBits},
      {"reserved length bits", 14, 0x26, 31, CbwFault::ReservedBits},
      {"LUN 1", 13, 0x01, 31, CbwFault::NoSuchLun},
      {"block length 0", 14, 0x00, 31, CbwFault::WrongBlockLength},
      {"block length 17", 14, 0x11, 31, CbwFault::WrongBlockLength},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    bytes.resize(c.size, 0);
    if (c.at != SIZE_MAX) bytes[c.at] = c.value;
    CommandWrapper parsed;
    EXPECT_EQ(gadget::ParseCommandWrapper(bytes.data(), bytes.size(), parsed), c.fault) << c.what;

    // On the pipes: both stall, the target never sees it, and every later
    // transfer is refused the same way until the host's reset.
    ScriptedPipes pipes;
    ScriptedTarget target;
    BulkOnlyFunction function(pipes, target);
    pipes.out = {bytes, good, good};
    EXPECT_EQ(function.ServeOne(), BulkOnlyFunction::Step::Refused) << c.what;
    EXPECT_EQ(function.LastRefusal(), c.fault);
    EXPECT_EQ(function.ServeOne(), BulkOnlyFunction::Step::Ignored) << c.what;
    EXPECT_EQ(target.calls, 0) << c.what;
    EXPECT_TRUE(pipes.sentIn.empty()) << c.what;
    EXPECT_EQ(pipes.events, (std::vector<std::string>{"stall-in", "stall-out", "stall-in", "stall-out"})) << c.what;
    function.Reset();
    EXPECT_EQ(function.ServeOne(), BulkOnlyFunction::Step::Served) << c.what;
    EXPECT_EQ(target.calls, 1) << c.what;
    EXPECT_EQ(pipes.sentIn.back(), Csw(1, 0, gadget::CswStatus::Passed)) << c.what;
  }
}

TEST(BulkOnlyFunctionTest, DataPhases) {
  using Kind = CommandOutcome::Kind;
  struct Case {
    const char* what;
    uint32_t length;
    bool in;
    uint8_t status;
    uint32_t residue;
    size_t replyBytes;                // data the device sends (data in)
    std::vector<std::string> events;  // on the bus, CSW last
    uint32_t cswResidue;
    gadget::CswStatus cswStatus;
  } cases[] = {
      {"no data, good", 0, false, 0, 0, 0, {"in:13"}, 0, gadget::CswStatus::Passed},
      {"no data, check condition", 0, false, 2, 0, 0, {"in:13"}, 0, gadget::CswStatus::Failed},
      {"data in, whole", 36, true, 0, 0, 36, {"in:36", "in:13"}, 0, gadget::CswStatus::Passed},
      {"data in, short: stall then residue",
       512,
       true,
       0,
       496,
       16,
       {"in:16", "stall-in", "in:13"},
       496,
       gadget::CswStatus::Passed},
      {"data in, nothing moved and failed",
       528,
       true,
       2,
       528,
       0,
       {"stall-in", "in:13"},
       528,
       gadget::CswStatus::Failed},
      {"data in, residue past the length", 8, true, 0, 100, 0, {"stall-in", "in:13"}, 8, gadget::CswStatus::Passed},
      {"data out, all taken", 1024, false, 0, 0, 0, {"in:13"}, 0, gadget::CswStatus::Passed},
      {"data out, part taken", 1024, false, 0, 512, 0, {"in:13"}, 512, gadget::CswStatus::Passed},
  };
  for (const Case& c : cases) {
    ScriptedPipes pipes;
    ScriptedTarget target;
    target.outcome.kind = Kind::Status;
    target.outcome.scsiStatus = c.status;
    target.outcome.residue = c.residue;
    for (size_t i = 0; i < c.replyBytes; ++i) target.reply.push_back(static_cast<uint8_t>(i + 1));
    BulkOnlyFunction function(pipes, target);
    pipes.out.push_back(Laid(Wrapper(0x42, c.length, c.in, {0x08, 0xF2, 0xA0})));
    Bytes sent;
    if (!c.in && c.length != 0) {
      // The host's data arrives in two transfers.
      for (uint32_t i = 0; i < c.length; ++i) sent.push_back(static_cast<uint8_t>(i * 7));
      pipes.out.emplace_back(sent.begin(), sent.begin() + c.length / 2);
      pipes.out.emplace_back(sent.begin() + c.length / 2, sent.end());
    }
    EXPECT_EQ(function.ServeOne(), BulkOnlyFunction::Step::Served) << c.what;
    EXPECT_EQ(pipes.events, c.events) << c.what;
    EXPECT_EQ(pipes.sentIn.back(), Csw(0x42, c.cswResidue, c.cswStatus)) << c.what;
    EXPECT_EQ(target.lastBlock[2], 0xA0) << c.what;
    if (!c.in) { EXPECT_EQ(target.received, sent) << c.what; }
    if (c.in && c.replyBytes != 0) { EXPECT_EQ(pipes.sentIn.front(), target.reply) << c.what; }
  }
}

TEST(BulkOnlyFunctionTest, OutcomesTheHostMustRecoverFrom) {
  using Kind = CommandOutcome::Kind;
  struct Case {
    const char* what;
    Kind kind;
    bool in;
    BulkOnlyFunction::Step step;
    std::vector<std::string> events;
  } cases[] = {
      // Nothing goes out: the host's time-out and reset end it, and what it sends
      // before the reset is refused.
      {"never ends", Kind::NeverEnds, true, BulkOnlyFunction::Step::AwaitReset, {}},
      {"device leaves", Kind::Disconnect, true, BulkOnlyFunction::Step::Disconnect, {}},
      {"phase error, data in", Kind::PhaseError, true, BulkOnlyFunction::Step::Served, {"stall-in", "in:13"}},
      {"phase error, data out", Kind::PhaseError, false, BulkOnlyFunction::Step::Served, {"in:13"}},
  };
  for (const Case& c : cases) {
    ScriptedPipes pipes;
    ScriptedTarget target;
    target.outcome.kind = c.kind;
    BulkOnlyFunction function(pipes, target);
    pipes.out.push_back(Laid(Wrapper(9, 64, c.in, {0x85, 0x08})));
    if (!c.in) pipes.out.push_back(Bytes(64, 0xEE));
    EXPECT_EQ(function.ServeOne(), c.step) << c.what;
    EXPECT_EQ(pipes.events, c.events) << c.what;
    if (c.kind == Kind::PhaseError) {
      EXPECT_EQ(pipes.sentIn.back(), Csw(9, 64, gadget::CswStatus::PhaseError)) << c.what;
    }
    EXPECT_EQ(function.AwaitingReset(), c.kind == Kind::NeverEnds) << c.what;
  }
}

TEST(BulkOnlyFunctionTest, InterruptedTransfersSendNothingLater) {
  // A reset that ends the data phase: no CSW follows, and the target ran once.
  ScriptedPipes pipes;
  ScriptedTarget target;
  target.reply = Bytes(36, 0x11);
  BulkOnlyFunction function(pipes, target);
  pipes.out.push_back(Laid(Wrapper(3, 36, true, {0x12, 0, 0, 0, 36, 0})));
  pipes.interruptWrites = true;
  EXPECT_EQ(function.ServeOne(), BulkOnlyFunction::Step::Interrupted);
  EXPECT_TRUE(pipes.sentIn.empty());
  EXPECT_EQ(target.calls, 1);

  // A reset while the host's data was still coming: the target never runs.
  ScriptedPipes outPipes;
  ScriptedTarget outTarget;
  BulkOnlyFunction outFunction(outPipes, outTarget);
  outPipes.out.push_back(Laid(Wrapper(4, 4096, false, {0x85})));
  outPipes.out.push_back(Bytes(1024, 0));
  EXPECT_EQ(outFunction.ServeOne(), BulkOnlyFunction::Step::Interrupted);
  EXPECT_EQ(outTarget.calls, 0);

  // A length beyond what the device takes: phase error, the target never runs.
  ScriptedPipes bigPipes;
  ScriptedTarget bigTarget;
  BulkOnlyFunction bigFunction(bigPipes, bigTarget);
  bigPipes.out.push_back(Laid(Wrapper(5, BulkOnlyFunction::kMaxDataLength + 1, true, {0x28})));
  EXPECT_EQ(bigFunction.ServeOne(), BulkOnlyFunction::Step::Served);
  EXPECT_EQ(bigTarget.calls, 0);
  EXPECT_EQ(bigPipes.events, (std::vector<std::string>{"stall-in", "in:13"}));
  EXPECT_EQ(bigPipes.sentIn.back(), Csw(5, BulkOnlyFunction::kMaxDataLength + 1, gadget::CswStatus::PhaseError));
}

}  // namespace
