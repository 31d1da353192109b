// A plain USB stick beside the bridges of a U2A line: a usb-storage disk of
// QEMU's on a root port, with an ext4 file system mounted, while the gadget
// server puts 8 bridges on the bus. The station over SG_IO must take only the
// bridges' drives as slots (each answers its identity as a drive under test),
// hold the scenario's slot count against the ports they sit on, say what it left
// alone, and never touch the stick: it stays mounted, its file as it was.
//
// Runs in the rig's "guard" layout only:
//   bash scripts/kernel-test.sh --layout guard --filter 'KernelPlainStick*'
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cstring>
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

bool IsMountedAt(const std::string& dir, const std::string& source) {
  std::ifstream in("/proc/self/mounts");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string src, point;
    if (fields >> src >> point && point == dir && src == source) return true;
  }
  return false;
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(KernelPlainStick, AU2AStationLeavesAMountedStickBesideTheBridgesAlone) {
  RIG_REQUIRE_GUEST();
  if (!rig::LayoutDiskById("stick")) GTEST_SKIP() << "runs in the rig's guard layout (--layout guard)";
  const std::string stick = rig::DiskNameOfSerial("RIGSTICK");
  ASSERT_FALSE(stick.empty());
  const std::string node = "/dev/" + stick, dir = "/tmp/stick", file = dir + "/kept.txt";
  ASSERT_EQ(rig::Shell("mkfs.ext4 -q -F " + node + " >/dev/null 2>&1"), 0);
  fs::create_directories(dir);
  ASSERT_EQ(::mount(node.c_str(), dir.c_str(), "ext4", 0, nullptr), 0) << std::strerror(errno);
  std::ofstream(file) << "the operator's own file\n";
  ::sync();

  // The burn-in result asks the drives first; the erase-all station takes the
  // volume lock of its slot before anything else (a tenth of the line's times).
  const std::string mode = "u2a";
  fs::create_directories("/tmp/stick-line");
  const std::string erase = ScaledCopy(std::string(FERRO_SOURCE_DIR) + "/data/scenarios/healthy-8.ini",
                                       "/tmp/stick-line/healthy-8.ini", "0.1");
  const struct {
    std::string scenario;
    const char* station;
  } cases[] = {{"healthy-8", "RDTResult"}, {erase, "EraseAll"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.station);
    const std::string folder = std::string("/tmp/stick-line/") + c.station;
    fs::remove_all(folder);
    ASSERT_TRUE(PrepareSgFolder(folder, c.scenario, c.station, mode));
    Outcomes kernel;
    std::string progress;
    {
      GadgetServer server(c.scenario, mode, 8);
      ASSERT_TRUE(server.WaitForDisks(8)) << server.Log();
      kernel = SlotOutcomes(RunStation(folder, c.scenario, c.station, mode, "--transport sg"));
      progress = ReadFile(folder + ".progress");
    }

    EXPECT_TRUE(IsMountedAt(dir, node)) << "the stick's file system was unmounted";
    EXPECT_EQ(ReadFile(file), "the operator's own file\n");
    EXPECT_NE(progress.find("left alone: " + node + " (not a drive under test"), std::string::npos)
        << progress.substr(0, 4000);
    // Every slot that ran is a bridge's drive with the verdict of the simulated
    // line; the bridges on ports beyond the scenario's 8 slots are said, not run.
    const size_t beyond = Count(progress, "beyond the scenario's 8 slots");
    EXPECT_EQ(kernel.size() + beyond, 8u) << Describe(kernel) << "\n" << progress.substr(0, 4000);
    EXPECT_FALSE(kernel.empty()) << progress.substr(0, 4000);
    for (const auto& [slot, outcome] : kernel) {
      EXPECT_LE(slot, 8);
      EXPECT_EQ(outcome, "pass 0_00") << "slot " << slot;
    }
  }
  EXPECT_EQ(::umount(dir.c_str()), 0);
}

}  // namespace
