// A plain USB stick beside a station: the gadget server's boards or bridges on
// their own buses, and a usb-storage disk with no bridge of ours behind a hub
// behind a hub (root port 12), its ext4 file system mounted. The burn-in result
// station (RDTResult, which takes no volume lock), in tester and U2A mode, runs
// its slots as the simulated line does and leaves the stick as it found it: the
// same mount (not unmounted and mounted again), its file intact.
//
// Runs in the rig's "gadget-stick" layout only:
//   bash scripts/kernel-test.sh --layout gadget-stick --filter '*KernelGadgetStick*'
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "kernel/GadgetRig.h"
#include "kernel/RigGuest.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace gadgetrig;

// The stick, mounted with its file.
struct Stick {
  std::string disk, dir = "/tmp/stick", mounted;
  const std::string kept = "written before the station\n";
};

// Makes and mounts the stick's file system when it is not mounted yet.
void PrepareStick(const std::string& serial, Stick& stick) {
  ASSERT_TRUE(rig::WaitUntil([&] { return !rig::DiskNameOfSerial(serial).empty(); }, 60s))
      << "the stick did not appear";
  stick.disk = rig::DiskNameOfSerial(serial);
  // Where the layout put it: port 5 of the hub on port 3 of the hub on root port 12.
  const std::string path = fs::canonical("/sys/block/" + stick.disk).string();
  ASSERT_NE(path.find("-12.3.5/"), std::string::npos) << path;
  if (MountAt(stick.dir).empty()) {
    ASSERT_EQ(rig::Shell("mkfs.ext4 -q -F /dev/" + stick.disk + " >/dev/null 2>&1"), 0);
    fs::create_directories(stick.dir);
    ASSERT_EQ(::mount(("/dev/" + stick.disk).c_str(), stick.dir.c_str(), "ext4", MS_NOATIME, "data=ordered"), 0);
    std::ofstream(stick.dir + "/kept.txt") << stick.kept;
  }
  ASSERT_EQ(rig::Shell("sync"), 0);
  stick.mounted = MountAt(stick.dir);
}

class KernelGadgetStick : public ::testing::TestWithParam<const char*> {};

TEST_P(KernelGadgetStick, TheStationLeavesAMountedStickBesideItAlone) {
  RIG_REQUIRE_GUEST();
  const auto layoutStick = rig::LayoutDiskById("stick");
  if (!layoutStick) GTEST_SKIP() << "runs in the rig's gadget-stick layout (--layout gadget-stick)";
  if (rig::Shell("command -v mkfs.ext4 >/dev/null") != 0) GTEST_SKIP() << "the host has no mkfs.ext4 (e2fsprogs)";
  // A file system on a disk the station must not take: mounted, with a file.
  const std::string mode = GetParam(), scenario = "healthy-8", station = "RDTResult";
  GadgetServer server(scenario, mode, 8);
  ASSERT_TRUE(server.WaitForDisks(8)) << server.Log();
  // The stick's controller comes up with the server's drivers.
  Stick stick;
  PrepareStick(layoutStick->serial, stick);
  if (HasFatalFailure()) return;

  const std::string base = "/tmp/stick-" + mode, folder = base + "-sg";
  fs::remove_all(folder);
  ASSERT_TRUE(PrepareSgFolder(folder, scenario, station, mode));
  const Outcomes kernel = SlotOutcomes(RunStation(folder, scenario, station, mode, "--transport sg"));
  fs::remove_all(base + "-sim");
  const Outcomes simulated = SlotOutcomes(RunStation(base + "-sim", scenario, station, mode, "--virtual-time"));
  ASSERT_EQ(simulated.size(), 8u) << Describe(simulated);
  EXPECT_EQ(kernel, simulated) << "over the kernel:" << Describe(kernel) << "\nsimulated:" << Describe(simulated)
                               << "\n"
                               << ReadFile(folder + ".progress").substr(0, 4000);
  for (const auto& [slot, outcome] : simulated) EXPECT_EQ(outcome, "pass 0_00") << "slot " << slot;

  // The stick: still mounted as it was, its file there.
  EXPECT_EQ(MountAt(stick.dir), stick.mounted) << "the stick's file system, mounted before the station";
  EXPECT_EQ(ReadFile(stick.dir + "/kept.txt"), stick.kept);
}

INSTANTIATE_TEST_SUITE_P(BothModes, KernelGadgetStick, ::testing::Values("tester", "u2a"));

}  // namespace
