// The fault transport: the effects it acts out over any transport (here the
// scripted mock), the drive's own effects on the simulated line, the time trigger,
// waits that hold no lock of the slot, and queries that use up no open rule.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "device/DriveCommand.h"
#include "platform/MockTransport.h"
#include "sim/FaultTransport.h"
#include "sim/SimTestLine.h"
#include "support/ScopedMockTransport.h"
#include "support/ScopedVirtualClock.h"

namespace {

using simtest::SimTestLine;

uint32_t LastError(CDriveCommand& cmd) {
  uint8_t block[16];
  uint32_t error = 0;
  cmd.GetLastCommand(block, error);
  return error;
}

TEST(FaultTransportParseTest, NewEffectsTriggersAndNumbers) {
  struct Case {
    const char* text;
    sim::FaultEffectKind effect;
    uint8_t status, error;
    uint32_t busyMs;
    uint64_t lba, afterMs;
    uint32_t times;
  } cases[] = {
      {"vendor=0x41 -> drive=51/04,busy=2000", sim::FaultEffectKind::DriveOutcome, 0x51, 0x04, 2000, 0, 0, 1},
      {"vendor=0x41 -> drive=51", sim::FaultEffectKind::DriveOutcome, 0x51, 0x04, 0, 0, 0, 1},
      {"vendor=0x41 -> drive=50,busy=10", sim::FaultEffectKind::DriveOutcome, 0x50, 0x00, 10, 0, 0, 1},
      {"ata=0x35 -> corrupt_out", sim::FaultEffectKind::CorruptOut, 0x51, 0x04, 0, 0, 0, 1},
      {"any times=always -> unreadable=0x1000", sim::FaultEffectKind::Unreadable, 0x51, 0x04, 0, 0x1000, 0, 0},
      {"any after=60000 -> disconnect", sim::FaultEffectKind::Disconnect, 0x51, 0x04, 0, 0, 60000, 1},
      {"any times=010 -> oserror=31", sim::FaultEffectKind::OsError, 0x51, 0x04, 0, 0, 0, 10},
  };
  for (const auto& c : cases) {
    sim::FaultRule rule;
    std::string error;
    ASSERT_TRUE(sim::ParseFaultRule(c.text, rule, error)) << c.text << ": " << error;
    EXPECT_EQ(rule.effect, c.effect) << c.text;
    EXPECT_EQ(rule.driveStatus, c.status) << c.text;
    EXPECT_EQ(rule.driveError, c.error) << c.text;
    EXPECT_EQ(rule.busyMs, c.busyMs) << c.text;
    EXPECT_EQ(rule.lba, c.lba) << c.text;
    EXPECT_EQ(rule.afterMs, c.afterMs) << c.text;
    EXPECT_EQ(rule.times, c.times) << c.text;
  }
  for (const char* bad : {"any -> drive", "any -> drive=5G", "any -> drive=51/04,wait=3", "any -> drive=151",
                          "any -> unreadable", "any -> unreadable=x1", "any after=soon -> timeout",
                          "any at=0x -> timeout", "any -> corrupt_out=3", "open -> drive=51"}) {
    sim::FaultRule rule;
    std::string error;
    EXPECT_FALSE(sim::ParseFaultRule(bad, rule, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

// Over the scripted mock: the rules end some commands before the mock sees them
// and spoil the replies of others; with no rule acting, commands pass unchanged.
TEST(FaultTransportTest, GenericEffectsOverTheScriptedMock) {
  testsupport::ScopedVirtualClock clock;
  testsupport::ScopedMockTransport mock;
  auto site = std::make_shared<sim::FaultSite>();
  for (const char* text : {"board=0x20 -> oserror=1117", "board=0x20 at=2 -> fill=0xFF", "board=0x24 -> timeout",
                           "board=0x30 -> drive=51", "any times=always -> unreadable=7"}) {
    sim::FaultRule rule;
    std::string error;
    ASSERT_TRUE(sim::ParseFaultRule(text, rule, error)) << error;
    site->Faults().Add(rule);
  }
  auto previous = plat::SwapTransport(std::make_shared<sim::FaultTransport>(mock.shared(), site));
  CDriveCommand cmd(3, TransportMode::Tester);
  uint8_t reply[16] = {};

  // The first current read never reaches the mock; the second does and is filled.
  mock->Expect("08 F2 50 20 00 00 00 00 00 00 00 01").Timeout(10).In(16).Reply(std::vector<uint8_t>(16, 0x12));
  EXPECT_FALSE(cmd.GetCardCurrent(reply, 16));
  EXPECT_EQ(LastError(cmd), 1117u);
  ASSERT_TRUE(cmd.GetCardCurrent(reply, 16));
  for (uint8_t b : reply) EXPECT_EQ(b, 0xFF);

  // A time-out waits the request's time (the board's 10 s) on the clock; nothing
  // reaches the mock.
  const uint64_t before = clock->NowMs();
  EXPECT_FALSE(cmd.GetMaxCurrent(reply, 16));
  EXPECT_EQ(LastError(cmd), 121u);
  EXPECT_GE(clock->NowMs() - before, 10'000u);

  // The drive's own effects end with CHECK CONDITION where there is no drive.
  EXPECT_FALSE(cmd.GetTesterFwVersion(reply));
  uint8_t sector[512];
  EXPECT_FALSE(cmd.ReadDataUDMA48Usb3(sector, 1, 7));
  EXPECT_EQ(mock->Sent().size(), 1u) << "only the filled current read reached the mock";
  plat::SwapTransport(previous);
}

// A time-out or delay waits with no lock of the slot held: another thread reads
// the slot's links and takes its lock meanwhile, and a hot-plug rewrite runs.
TEST(FaultTransportTest, WaitsHoldNoLockOfTheSlot) {
  // A virtual clock whose long sleeps block until the test lets them go.
  class GateClock : public plat::VirtualClock {
   public:
    void SleepMs(uint32_t ms) override {
      if (ms >= 100'000) {
        std::unique_lock<std::mutex> lock(mutex_);
        waiting_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return released_; });
      }
      VirtualClock::SleepMs(ms);
    }
    void AwaitSleeper() {
      std::unique_lock<std::mutex> lock(mutex_);
      changed_.wait(lock, [this] { return waiting_; });
    }
    void Release() {
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
      changed_.notify_all();
    }

   private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_ = false;
    bool released_ = false;
  };
  for (const char* rule : {"ata=0xEC -> timeout", "ata=0xEC -> delay=200000"}) {
    SCOPED_TRACE(rule);
    SimTestLine line(std::string("[line]\nslots = 2\n[slot 1]\nfault = ") + rule + "\n");
    auto clock = std::make_shared<GateClock>();
    plat::SetClock(clock);
    std::thread worker([&] {
      plat::TimelineScope timeline(line.slot(1).Timeline());
      CDriveCommand cmd(line.slot(1).DriveNumber(), line.Mode());
      std::vector<uint8_t> id(512);
      cmd.Identify(id.data());
    });
    clock->AwaitSleeper();
    ASSERT_TRUE(line.slot(1).Mutex().try_lock()) << "the slot's lock is free while the command waits";
    line.slot(1).Mutex().unlock();
    EXPECT_FALSE(line.slot(1).Link().empty());
    line.line().Disconnect(2);
    line.line().Reconnect(2);
    clock->Release();
    worker.join();
    plat::SetClock(nullptr);
  }
}

// The drive's own outcome: taken, busy, then the status and error the rule names,
// shown by card detect and again by status polling until another command runs.
TEST(FaultTransportTest, DriveOutcomeIsLatchedForCardDetectAndPolling) {
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nfault = ata=0xE7 -> drive=51/10,busy=1000\n");
  CDriveCommand cmd(line.slot(1).DriveNumber(), line.Mode());
  ASSERT_EQ(cmd.AP_Key(true), 1);
  EXPECT_TRUE(cmd.FLUSH_CACHE()) << "the drive took the command";
  uint8_t detect[16] = {};
  ASSERT_TRUE(cmd.CardDetect(detect, 16));
  EXPECT_EQ(detect[8], 0xD0);
  line.clock().Advance(1000);
  ASSERT_TRUE(cmd.CardDetect(detect, 16));
  EXPECT_EQ(detect[8], 0x51);
  EXPECT_EQ(detect[10], 0x10);
  ASSERT_EQ(cmd.AP_Key(true), 1);
  ASSERT_TRUE(cmd.TriggerStatusPolling());
  ASSERT_TRUE(cmd.CardDetect(detect, 16));
  EXPECT_EQ(detect[8], 0x51) << "polling shows the outcome again";
  EXPECT_EQ(detect[10], 0x10);
  EXPECT_TRUE(cmd.FLUSH_CACHE()) << "the rule acted once";
  ASSERT_TRUE(cmd.TriggerStatusPolling());
  ASSERT_TRUE(cmd.CardDetect(detect, 16));
  EXPECT_EQ(detect[8], 0x50) << "another command cleared the latch";
  EXPECT_EQ(line.slot(1).Log().Entries()[1].fault, "ata=0xE7 -> drive=51/10,busy=1000");
}

TEST(FaultTransportTest, UnreadableSectorAndCorruptedWrite) {
  SimTestLine line(
      "[line]\nslots = 1\n[slot 1]\nfault = ata=0x35 -> corrupt_out\n"
      "fault = any times=always -> unreadable=0x41\n");
  CDriveCommand cmd(line.slot(1).DriveNumber(), line.Mode());
  std::vector<uint8_t> data(8 * 512), back(8 * 512);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> sent = data;
  ASSERT_TRUE(cmd.WriteDataUDMA48Usb3(data.data(), 8, 0x100));
  EXPECT_EQ(data, sent) << "the caller's buffer is left alone";
  ASSERT_TRUE(cmd.ReadDataUDMA48Usb3(back.data(), 8, 0x100));
  int differing = 0;
  for (size_t i = 0; i < back.size(); ++i) differing += back[i] != sent[i];
  EXPECT_GE(differing, 1);
  EXPECT_LE(differing, 4);

  EXPECT_TRUE(cmd.ReadDataUDMA48Usb3(back.data(), 1, 0x40));
  EXPECT_FALSE(cmd.ReadDataUDMA48Usb3(back.data(), 4, 0x3F)) << "the read covers LBA 0x41";
  uint8_t detect[16] = {};
  ASSERT_TRUE(cmd.CardDetect(detect, 16));
  EXPECT_EQ(detect[8], 0x51);
  EXPECT_EQ(detect[10], 0x40) << "uncorrectable data";
  EXPECT_EQ(detect[12], 0x41) << "the failing sector in the LBA registers";
  EXPECT_TRUE(cmd.WriteDataUDMA48Usb3(data.data(), 1, 0x41)) << "writes are not refused";
}

// after=: nothing counts before the slot's time reaches it.
TEST(FaultTransportTest, RuleActsFromItsTimeOn) {
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nfault = ata=0xEC after=60000 -> oserror=31\n");
  CDriveCommand cmd(line.slot(1).DriveNumber(), line.Mode());
  std::vector<uint8_t> id(512);
  EXPECT_TRUE(cmd.Identify(id.data()));
  line.clock().Advance(59'000);
  EXPECT_TRUE(cmd.Identify(id.data()));
  line.clock().Advance(1'000);
  EXPECT_TRUE(cmd.Identify(id.data())) << "a general failure is retried; the rule acts once";
  EXPECT_EQ(line.slot(1).Log().Count([](const sim::LoggedCommand& e) { return e.osError == 31; }), 1u);
}

// A scenario's time_scale shortens the rules' durations as it does the drive's.
TEST(FaultTransportTest, DurationsFollowTheTimeScale) {
  SimTestLine line(
      "[line]\nslots = 1\ntime_scale = 0.1\n[slot 1]\n"
      "fault = vendor=0x14 after=20000 -> disconnect=30000\n");
  CDriveCommand cmd(line.slot(1).DriveNumber(), line.Mode());
  std::vector<uint8_t> buf(512);
  ASSERT_EQ(cmd.AP_Key(false), 1);
  line.clock().Advance(2'000);
  EXPECT_FALSE(cmd.GetFlashID(buf.data(), 0)) << "acts after 2 s";
  line.clock().Advance(2'990);
  EXPECT_FALSE(line.slot(1).Connected());
  line.clock().Advance(10);
  EXPECT_TRUE(line.slot(1).Connected()) << "back after 3 s";

  sim::Scenario scenario;
  std::string error;
  EXPECT_FALSE(
      sim::ParseScenario("[line]\ntime_scale = 100\n[slot 1]\nfault = any -> delay=50000000\n", scenario, error));
  EXPECT_NE(error.find("slot 1: fault \"any -> delay=50000000\""), std::string::npos) << error;
}

TEST(FaultTransportTest, QueriesUseUpNoOpenRule) {
  SimTestLine line("[line]\nslots = 1\n[slot 1]\nfault = open -> oserror=5\n");
  const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(line.slot(1).DriveNumber());
  uint32_t number = 0, error = 0;
  plat::DiskGeometry geometry;
  EXPECT_TRUE(plat::Transport().QueryDeviceNumber(path, number, error));
  EXPECT_TRUE(plat::Transport().QueryGeometry(path, geometry, error));
  EXPECT_EQ(plat::Transport().Open(path, error), nullptr);
  EXPECT_EQ(error, 5u);
  EXPECT_NE(plat::Transport().Open(path, error), nullptr);
  EXPECT_EQ(line.slot(1).OpenCount(), 1u);
}

// The run layer orders the serial draw only on a line that says it is simulated:
// the fault rules in front of a real transport must not make it say so.
TEST(FaultTransportTest, SaysSimulatedOnlyInFrontOfTheSimulatedLine) {
  testsupport::ScopedVirtualClock clock;
  {
    testsupport::ScopedMockTransport mock;
    EXPECT_FALSE(plat::CurrentTransport()->Simulated());
    sim::FaultTransport faults(mock.shared(), std::make_shared<sim::FaultSite>());
    EXPECT_FALSE(faults.Simulated());
  }
  SimTestLine line("[line]\nslots = 2\n");
  EXPECT_TRUE(plat::CurrentTransport()->Simulated());
}

}  // namespace
