// A plain USB stick beside a station: the gadget server's boards or bridges on
// their own buses, and a usb-storage disk with no bridge of ours behind a hub
// behind a hub (root port 12), its ext4 file system mounted. Every station, in
// tester and U2A mode, runs its slots as the simulated line does and leaves the
// stick as it found it: mounted with the same options, its file intact, not a
// sector written.
//
// Runs in the rig's "gadget-stick" layout only:
//   bash scripts/kernel-test.sh --layout gadget-stick --filter 'KernelGadgetStick*'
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

// The mountinfo line of the file system mounted at `dir` (from its mount ID on:
// the mount's options and source), empty when nothing is mounted there.
std::string MountAt(const std::string& dir) {
  std::ifstream in("/proc/self/mountinfo");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    if (point == dir) return line;
  }
  return "";
}

// The writes the block layer completed on disk `name` (field 5 of its stat).
std::string Writes(const std::string& name) {
  std::istringstream fields(ReadFile("/sys/block/" + name + "/stat"));
  std::string field;
  for (int i = 0; i < 5 && (fields >> field); ++i) {}
  return field;
}

TEST(KernelGadgetStick, EveryStationLeavesAMountedStickBesideItAlone) {
  RIG_REQUIRE_GUEST();
  const auto stick = rig::LayoutDiskById("stick");
  if (!stick) GTEST_SKIP() << "runs in the rig's gadget-stick layout (--layout gadget-stick)";
  if (rig::Shell("command -v mkfs.ext4 >/dev/null") != 0) GTEST_SKIP() << "the host has no mkfs.ext4 (e2fsprogs)";
  const struct {
    const char* mode;
    const char* expected;
  } cases[] = {{"tester", "pass 0_00"}, {"u2a", "pass 0_00"}};
  const std::string scenario = "healthy-8", station = "RDTResult", dir = "/tmp/stick";
  const std::string kept = "written before the station\n";
  std::string disk, mounted, writes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    GadgetServer server(scenario, c.mode, 8);
    ASSERT_TRUE(server.WaitForDisks(8)) << server.Log();
    if (disk.empty()) {
      // The stick's controller comes up with the server's drivers.
      ASSERT_TRUE(rig::WaitUntil([&] { return !rig::DiskNameOfSerial(stick->serial).empty(); }, 60s));
      disk = rig::DiskNameOfSerial(stick->serial);
      // Where the layout put it: port 5 of the hub on port 3 of the hub on root port 12.
      const std::string path = fs::canonical("/sys/block/" + disk).string();
      ASSERT_NE(path.find("-12.3.5/"), std::string::npos) << path;
      ASSERT_EQ(
          rig::Shell("mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 /dev/" + disk + " >/dev/null 2>&1"), 0);
      fs::create_directories(dir);
      ASSERT_EQ(::mount(("/dev/" + disk).c_str(), dir.c_str(), "ext4", MS_NOATIME, "data=ordered"), 0);
      std::ofstream(dir + "/kept.txt") << kept;
      ASSERT_EQ(rig::Shell("sync"), 0);
      mounted = MountAt(dir);
      writes = Writes(disk);
    }

    const std::string base = std::string("/tmp/stick-") + c.mode, folder = base + "-sg";
    fs::remove_all(folder);
    ASSERT_TRUE(PrepareSgFolder(folder, scenario, station, c.mode));
    const Outcomes kernel = SlotOutcomes(RunStation(folder, scenario, station, c.mode, "--transport sg"));
    fs::remove_all(base + "-sim");
    const Outcomes simulated = SlotOutcomes(RunStation(base + "-sim", scenario, station, c.mode, "--virtual-time"));
    ASSERT_EQ(simulated.size(), 8u) << Describe(simulated);
    EXPECT_EQ(kernel, simulated) << "over the kernel:" << Describe(kernel) << "\nsimulated:" << Describe(simulated)
                                 << "\n"
                                 << ReadFile(folder + ".progress").substr(0, 4000);
    for (const auto& [slot, outcome] : simulated) EXPECT_EQ(outcome, c.expected) << "slot " << slot;

    // The stick: still mounted as it was, its file there, nothing written.
    EXPECT_EQ(MountAt(dir), mounted) << "the stick's file system, mounted before the station";
    EXPECT_EQ(ReadFile(dir + "/kept.txt"), kept);
    rig::Shell("sync");
    EXPECT_EQ(Writes(disk), writes) << "writes to the stick";
  }
  if (!MountAt(dir).empty()) {
    EXPECT_EQ(::umount(dir.c_str()), 0);
  }
}

}  // namespace
