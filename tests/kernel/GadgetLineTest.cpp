// Whole stations through the real kernel: the gadget server puts the simulated
// line's boards or bridges on the guest's USB (one virtual controller per slot),
// the kernel's usb-storage makes sd and sg nodes of them, and the line runner
// runs the station on them over SG_IO, through the disk guard, tester discovery
// and Tarnel's mapping table. Each slot's verdict and code must be the ones the
// in-process simulated line gives for the same scenario, station and mode.
//
// The faults only a kernel shows come from the slots' fault rules, each on its
// own slot: a stall, a short reply, a command that outlasts its time-out, a
// device the host must reset, one that leaves the bus in the middle of a command.
//
// Runs in the rig's "gadget" layout only (no USB disks of QEMU's, so the
// mapping table holds only the gadget server's ports):
//   bash scripts/kernel-test.sh --layout gadget --filter 'KernelGadget*'
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "kernel/GadgetRig.h"
#include "kernel/RigGuest.h"
#include "platform/DriveNumbering.h"
#include "platform/SgIoTransport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace gadgetrig;

TEST(KernelGadgetLine, EverySlotOverSgIoAsOnTheSimulatedLine) {
  RIG_REQUIRE_GUEST();
  if (!GadgetLayout()) GTEST_SKIP() << "runs in the rig's gadget layout (--layout gadget)";
  struct Case {
    const char* scenario;
    const char* station;
    const char* mode;
    int slots;
    const char* expected;  // every slot's "verdict code", or empty: the simulated line's
  } cases[] = {
      // Drives back from the burn-in: the burn-in result passes on every slot.
      {"healthy-8", "RDTResult", "tester", 8, "pass 0_00"},
      {"healthy-8", "RDTResult", "u2a", 8, "pass 0_00"},
      // QC on drives that never had MP: every slot fails, with the same code.
      {"healthy-8", "QC", "tester", 8, "fail P_B05"},
      {"healthy-8", "QC", "u2a", 8, "fail P_B05"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + " " + c.station + " " + c.mode);
    GadgetServer server(c.scenario, c.mode, c.slots);
    ASSERT_TRUE(server.WaitForDisks(c.slots)) << server.Log();

    const std::string base = std::string("/tmp/line-") + c.station + "-" + c.mode;
    const std::string folder = base + "-sg";
    fs::remove_all(folder);
    ASSERT_TRUE(PrepareSgFolder(folder, c.scenario, c.station, c.mode));
    const std::map<int, std::string> kernel =
        SlotOutcomes(RunStation(folder, c.scenario, c.station, c.mode, "--transport sg"));

    fs::remove_all(base + "-sim");
    const std::map<int, std::string> simulated =
        SlotOutcomes(RunStation(base + "-sim", c.scenario, c.station, c.mode, "--virtual-time"));

    ASSERT_EQ(simulated.size(), static_cast<size_t>(c.slots)) << Describe(simulated);
    EXPECT_EQ(kernel, simulated) << "over the kernel:" << Describe(kernel) << "\nsimulated:" << Describe(simulated)
                                 << "\n"
                                 << ReadFile(folder + ".progress").substr(0, 4000) << server.Log();
    for (const auto& [slot, outcome] : simulated) EXPECT_EQ(outcome, c.expected) << "slot " << slot;
  }
}

// More than 8 slots, as many as each mode can take here, every slot its own
// virtual controller, bus and disk: 24 tester boards (tester discovery looks at
// PhysicalDrive0 to 24, and drive 0 is the PC's own disk) and 20 bridges (the
// mapping table holds 20 root hubs, and dummy_hcd gives each slot a root hub of
// its own). Fresh drives of line-32, cut to that many slots, through the
// erase-all station, with the durations a tenth as long on both sides.
TEST(KernelGadgetLine, AsManySlotsAsEachModeTakes) {
  RIG_REQUIRE_GUEST();
  if (!GadgetLayout()) GTEST_SKIP() << "runs in the rig's gadget layout (--layout gadget)";
  const struct {
    const char* mode;
    int slots;
  } cases[] = {{"tester", 24}, {"u2a", 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string station = "EraseAll", mode = c.mode, base = std::string("/tmp/wide-") + c.mode;
    fs::remove_all(base);
    fs::create_directories(base);
    const std::string scenario = ScaledCopy(std::string(FERRO_SOURCE_DIR) + "/data/scenarios/line-32.ini",
                                            base + "/line-32.ini", "0.1", c.slots);
    const std::string folder = base + "/sg";
    ASSERT_TRUE(PrepareSgFolder(folder, scenario, station, mode));
    Outcomes kernel;
    {
      GadgetServer server(scenario, mode, c.slots);
      ASSERT_TRUE(server.WaitForDisks(c.slots, 180s)) << server.Log();
      kernel = SlotOutcomes(RunStation(folder, scenario, station, mode, "--transport sg"));
    }
    const Outcomes simulated = SlotOutcomes(RunStation(base + "/sim", scenario, station, mode, "--virtual-time"));
    ASSERT_EQ(simulated.size(), static_cast<size_t>(c.slots)) << Describe(simulated);
    EXPECT_EQ(kernel, simulated) << "over the kernel:" << Describe(kernel) << "\nsimulated:" << Describe(simulated)
                                 << "\n"
                                 << ReadFile(folder + ".progress").substr(0, 4000);
    for (const auto& [slot, outcome] : simulated) EXPECT_EQ(outcome, "pass 0_00") << "slot " << slot;
  }
}

int DriveNumberOfSlot(int slot) {
  const std::string disk = rig::DiskNameOfSerial(SlotSerial(slot));
  return disk.empty() ? -1 : plat::DriveNumberOfDisk("/sys", disk);
}

// Reads the board's 528-byte page of `slot` over SG_IO.
plat::ScsiResult ReadPage(plat::SgIoTransport& transport, int slot, std::vector<uint8_t>& page, uint32_t timeout) {
  plat::ScsiResult result;
  const int drive = DriveNumberOfSlot(slot);
  uint32_t osError = 0;
  auto handle = drive < 0 ? nullptr : transport.Open("\\\\.\\PhysicalDrive" + std::to_string(drive), osError);
  if (handle == nullptr) {
    result.succeeded = false;
    result.osError = drive < 0 ? plat::kErrorDeviceNotConnected : osError;
    return result;
  }
  page.assign(528, 0xEE);
  plat::ScsiRequest request;
  request.cdb[0] = 0x08;
  request.cdb[1] = 0xF2;
  request.cdb[2] = 0xA0;
  request.cdbLength = 16;
  request.direction = plat::DataDirection::In;
  request.data = page.data();
  request.length = static_cast<uint32_t>(page.size());
  request.timeoutSeconds = timeout;
  return handle->Send(request);
}

TEST(KernelGadgetFaults, EachFaultOnItsOwnSlot) {
  RIG_REQUIRE_GUEST();
  if (!GadgetLayout()) GTEST_SKIP() << "runs in the rig's gadget layout (--layout gadget)";
  enum class Seen { Good, CheckCondition, TimedOut, Failed };
  struct Case {
    int slot;
    const char* rule;  // on the board's page read, once
    Seen seen;
    uint32_t residual;
  } cases[] = {
      {1, "", Seen::Good, 0},
      {2, "short=16", Seen::Good, 512},  // short reply: data, stall, residue
      {3, "short=0", Seen::Good, 528},   // stalls at once
      {4, "status=2", Seen::CheckCondition, 0},
      {5, "timeout", Seen::TimedOut, 0},   // never answers: the host's time-out and reset
      {6, "oserror=31", Seen::Failed, 0},  // phase error: the host resets the port
      {7, "abort", Seen::Failed, 0},
      {8, "", Seen::Good, 0},
  };
  std::string scenario = "[line]\nname = gadget-faults\nslots = 8\nmode = tester\n";
  for (const Case& c : cases)
    if (*c.rule) scenario += "[slot " + std::to_string(c.slot) + "]\nfault = family=page -> " + c.rule + "\n";
  const std::string file = "/tmp/gadget-faults.ini";
  std::ofstream(file) << scenario;
  GadgetServer server(file, "tester", 8);
  ASSERT_TRUE(server.WaitForDisks(8)) << server.Log();

  plat::SgIoTransport transport(plat::SgIoOptions{});
  constexpr uint32_t kTimeout = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot) + " " + c.rule);
    std::vector<uint8_t> page;
    const auto start = std::chrono::steady_clock::now();
    const plat::ScsiResult result = ReadPage(transport, c.slot, page, kTimeout);
    const auto took = std::chrono::steady_clock::now() - start;
    // Bounded: the time-out and the host's recovery, never more.
    EXPECT_LT(took, std::chrono::seconds(kTimeout + 30));
    switch (c.seen) {
      case Seen::Good:
        EXPECT_TRUE(result.succeeded);
        EXPECT_EQ(result.osError, 0u);
        EXPECT_EQ(result.scsiStatus, 0);
        EXPECT_EQ(result.residual, c.residual);
        EXPECT_EQ(std::string(page.begin() + 196, page.begin() + 202),
                  c.residual < 300 ? "VORTEL" : std::string(6, '\0'));
        break;
      case Seen::CheckCondition:
        EXPECT_EQ(result.scsiStatus, 2);
        ASSERT_GE(result.sense.size(), 3u);
        EXPECT_EQ(result.sense[2] & 0x0F, 0x0B);  // ABORTED COMMAND, from the device's REQUEST SENSE
        break;
      case Seen::TimedOut:
        EXPECT_FALSE(result.succeeded);
        EXPECT_EQ(result.osError, plat::kErrorSemTimeout);
        EXPECT_FALSE(result.notStarted);
        EXPECT_GE(took, std::chrono::seconds(kTimeout));
        break;
      case Seen::Failed:
        EXPECT_FALSE(result.succeeded);
        EXPECT_NE(result.osError, 0u);
        EXPECT_FALSE(result.notStarted);  // it reached the device: never sent again
        break;
    }
  }
  // The rules acted once each: the failed command was not sent again behind the
  // caller's back, and every slot answers again after the host's recovery.
  for (const Case& c : cases) {
    std::vector<uint8_t> page;
    const plat::ScsiResult again = ReadPage(transport, c.slot, page, kTimeout);
    EXPECT_TRUE(again.succeeded && again.scsiStatus == 0 && again.residual == 0)
        << "slot " << c.slot << " after " << c.rule << ": " << again.osError << "/" << int(again.scsiStatus);
  }
}

TEST(KernelGadgetFaults, ADeviceLeavingInTheMiddleOfACommand) {
  RIG_REQUIRE_GUEST();
  if (!GadgetLayout()) GTEST_SKIP() << "runs in the rig's gadget layout (--layout gadget)";
  const std::string file = "/tmp/gadget-disconnect.ini";
  std::ofstream(file) << "[line]\nname = gadget-disconnect\nslots = 2\nmode = tester\n"
                         "[slot 1]\nfault = family=page -> disconnect=2000\n";
  GadgetServer server(file, "tester", 2);
  ASSERT_TRUE(server.WaitForDisks(2)) << server.Log();
  plat::SgIoTransport transport(plat::SgIoOptions{});
  std::vector<uint8_t> page;
  const auto start = std::chrono::steady_clock::now();
  const plat::ScsiResult gone = ReadPage(transport, 1, page, 10);
  EXPECT_FALSE(gone.succeeded);
  EXPECT_NE(gone.osError, 0u);
  EXPECT_FALSE(gone.notStarted);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  // The other slot is not touched; the device comes back as a new disk.
  EXPECT_TRUE(ReadPage(transport, 2, page, 10).succeeded);
  EXPECT_TRUE(rig::WaitUntil([] { return DriveNumberOfSlot(1) >= 0; }, 30s)) << server.Log();
  const plat::ScsiResult back = ReadPage(transport, 1, page, 10);
  EXPECT_TRUE(back.succeeded && back.scsiStatus == 0) << back.osError;
}

}  // namespace
