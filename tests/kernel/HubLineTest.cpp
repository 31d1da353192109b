// Boards and bridges behind USB hubs, as on a line PC: the host's redirect
// server puts the simulated line's slots at ports of QEMU's xHCI controller and
// its hubs (root port 10, four ports of a hub on root port 11, three ports of a
// hub behind that hub), and a plain USB stick with a mounted ext4 file system
// sits beside them on the second hub. Each station over SG_IO (the burn-in
// result, and the erase-all, which locks each slot's volume first), in tester and
// in U2A mode, must give every slot the verdict and code the simulated line gives,
// and neither it nor the simulated run beside it may touch the stick: still
// mounted as it was, its file intact.
//
// Runs in the rig's "hubs" layout only:
//   bash scripts/kernel-test.sh --layout hubs --filter '*KernelHubLine*'
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/GadgetRig.h"
#include "kernel/HubRig.h"
#include "kernel/RigGuest.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace gadgetrig;

const std::string kStickDir = "/tmp/hub-stick";
const std::string kKept = "written before the station\n";

// Makes and mounts the stick's file system (once a guest) and gives its mount.
std::string MountStick() {
  const auto stick = rig::LayoutDiskById("stick");
  if (!stick) return "";
  const std::string disk = rig::DiskNameOfSerial(stick->serial);
  if (disk.empty()) return "";
  if (MountAt(kStickDir).empty()) {
    if (rig::Shell("mkfs.ext4 -q -F /dev/" + disk + " >/dev/null 2>&1") != 0) return "";
    fs::create_directories(kStickDir);
    if (::mount(("/dev/" + disk).c_str(), kStickDir.c_str(), "ext4", MS_NOATIME, nullptr) != 0) return "";
    std::ofstream(kStickDir + "/kept.txt") << kKept;
  }
  rig::Shell("sync");
  return MountAt(kStickDir);
}

class KernelHubLine : public ::testing::TestWithParam<const char*> {};

TEST_P(KernelHubLine, EverySlotBehindTheHubsAsOnTheSimulatedLine) {
  RIG_REQUIRE_GUEST();
  if (!hubrig::HubLayout()) GTEST_SKIP() << "runs in the rig's hubs layout (--layout hubs)";
  if (rig::Shell("command -v mkfs.ext4 >/dev/null") != 0) GTEST_SKIP() << "the host has no mkfs.ext4 (e2fsprogs)";
  const std::string stickMount = MountStick();
  ASSERT_FALSE(stickMount.empty()) << "the stick's file system could not be made and mounted";

  // The burn-in result asks the drives first; the erase-all station takes each
  // slot's volume lock before anything else (a tenth of the line's times). The
  // server reads a scenario file from the control folder the host shares.
  const std::string mode = GetParam();
  const std::string erase = ScaledCopy(std::string(FERRO_SOURCE_DIR) + "/data/scenarios/healthy-8.ini",
                                       hubrig::ControlFolder() + "/healthy-8-tenth.ini", "0.1");
  const struct {
    std::string request, scenario;  // for the server; for the runner
    const char* station;
  } cases[] = {{"healthy-8", "healthy-8", "RDTResult"}, {"healthy-8-tenth.ini", erase, "EraseAll"}};
  constexpr int kSlots = 8;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.station);
    hubrig::HostLine line(c.request, mode, kSlots);
    ASSERT_TRUE(line.WaitForDisks()) << "the server answered \"" << line.Answer() << "\"";

    // Each slot's disk sits at its layout port of bus 1 (the controller's USB 2
    // root hub): "1-10", "1-11.3", "1-11.5.2".
    for (int slot = 1; slot <= kSlots; ++slot) {
      const auto where = rig::LayoutDiskById("slot" + std::to_string(slot));
      ASSERT_TRUE(where.has_value()) << "slot " << slot;
      const std::string path = fs::canonical("/sys/block/" + rig::DiskNameOfSerial(SlotSerial(slot))).string();
      EXPECT_NE(path.find("/1-" + where->port + "/1-" + where->port + ":1.0/"), std::string::npos)
          << "slot " << slot << ": " << path;
    }

    const std::string base = "/tmp/hubs-" + mode + "-" + c.station, folder = base + "-sg";
    fs::remove_all(folder);
    ASSERT_TRUE(PrepareSgFolder(folder, c.scenario, c.station, mode));
    const Outcomes kernel = SlotOutcomes(RunStation(folder, c.scenario, c.station, mode, "--transport sg"));
    fs::remove_all(base + "-sim");
    const Outcomes simulated = SlotOutcomes(RunStation(base + "-sim", c.scenario, c.station, mode, "--virtual-time"));
    ASSERT_EQ(simulated.size(), static_cast<size_t>(kSlots)) << Describe(simulated);
    EXPECT_EQ(kernel, simulated) << "over the kernel:" << Describe(kernel) << "\nsimulated:" << Describe(simulated)
                                 << "\n"
                                 << ReadFile(folder + ".progress").substr(0, 4000);
    for (const auto& [slot, outcome] : simulated) EXPECT_EQ(outcome, "pass 0_00") << "slot " << slot;

    // The stick: still mounted as it was (not unmounted and mounted again), its
    // file there.
    EXPECT_EQ(MountAt(kStickDir), stickMount) << "the stick's file system, mounted before the station";
    EXPECT_EQ(ReadFile(kStickDir + "/kept.txt"), kKept);
  }
}

INSTANTIATE_TEST_SUITE_P(BothModes, KernelHubLine, ::testing::Values("tester", "u2a"));

}  // namespace
