// A plain USB stick beside the bridges of a U2A line: a usb-storage disk of
// QEMU's on a root port before the bridges' ports, with an ext4 file system
// mounted, while the gadget server puts 8 bridges on the bus. The station over
// SG_IO must take only the bridges' drives as slots (each answers its identity
// as a drive under test, or is a dead drive behind a bridge of the line), say
// what it left alone, never touch the stick (it stays mounted, its file as it
// was) and let it move no slot number: the 8 bridges are slots 1 to 8.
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
    int status = -1;
    {
      GadgetServer server(c.scenario, mode, 8);
      ASSERT_TRUE(server.WaitForDisks(8)) << server.Log();
      kernel = SlotOutcomes(RunStation(folder, c.scenario, c.station, mode, "--transport sg", 900, &status));
      progress = ReadFile(folder + ".progress");
    }

    EXPECT_TRUE(IsMountedAt(dir, node)) << "the stick's file system was unmounted";
    EXPECT_EQ(ReadFile(file), "the operator's own file\n");
    EXPECT_NE(progress.find("left alone: " + node + " (not a drive under test"), std::string::npos)
        << progress.substr(0, 4000);
    // The stick's port moves no slot: every bridge's drive runs, in slots 1 to 8,
    // with the verdict of the simulated line, and the runner says they passed.
    EXPECT_EQ(Count(progress, "beyond the scenario's"), 0u) << progress.substr(0, 4000);
    EXPECT_EQ(kernel.size(), 8u) << Describe(kernel) << "\n" << progress.substr(0, 4000);
    for (const auto& [slot, outcome] : kernel) {
      EXPECT_LE(slot, 8);
      EXPECT_EQ(outcome, "pass 0_00") << "slot " << slot;
    }
    EXPECT_EQ(status, 0) << progress.substr(0, 4000);
  }
  EXPECT_EQ(::umount(dir.c_str()), 0);
}

// Beside the mounted stick, a bridge of the line whose drive answers nothing (dead
// or hung) and a drive that runs production firmware under the recipe's custom
// name: both are slots, each ends as on the simulated line (the dead one fails),
// and the runner's exit status says a slot failed. The stick stays as it was.
TEST(KernelPlainStick, ADeadDriveFailsItsSlotAndACustomNamedDriveIsASlot) {
  RIG_REQUIRE_GUEST();
  if (!rig::LayoutDiskById("stick")) GTEST_SKIP() << "runs in the rig's guard layout (--layout guard)";
  const std::string stick = rig::DiskNameOfSerial("RIGSTICK");
  ASSERT_FALSE(stick.empty());
  const std::string node = "/dev/" + stick, dir = "/tmp/stick-faults", file = dir + "/kept.txt";
  ASSERT_EQ(rig::Shell("mkfs.ext4 -q -F " + node + " >/dev/null 2>&1"), 0);
  fs::create_directories(dir);
  ASSERT_EQ(::mount(node.c_str(), dir.c_str(), "ext4", 0, nullptr), 0) << std::strerror(errno);
  std::ofstream(file) << "the operator's own file\n";
  ::sync();

  const std::string mode = "u2a", station = "RDTResult", custom = "CUSM1.03";
  fs::create_directories("/tmp/stick-faults-line");
  const std::string scenario = "/tmp/stick-faults-line/dead-and-custom-8.ini";
  ScaledCopy(std::string(FERRO_SOURCE_DIR) + "/data/scenarios/healthy-8.ini", scenario, "1");
  std::ofstream(scenario, std::ios::app) << "\n[slot 3]\nfault = ata=0xEC times=always -> status=2\n"
                                         << "[slot 5]\nstate = production\nfw_name = " << custom << "\n";
  // The recipe's custom firmware name is the one the fifth drive runs.
  const auto withCustomName = [&](const std::string& folder) {
    std::string param = ReadFile(folder + "/param.ini");
    const size_t at = param.find("Set Firmware Name=");
    if (at == std::string::npos) return false;
    const size_t end = param.find_first_of("\r\n", at);
    param.replace(at, end - at, "Set Firmware Name=" + custom);
    std::ofstream(folder + "/param.ini", std::ios::binary | std::ios::trunc) << param;
    return true;
  };
  const std::string sg = "/tmp/stick-faults-line/sg", sim = "/tmp/stick-faults-line/sim";
  fs::remove_all(sg);
  fs::remove_all(sim);
  ASSERT_TRUE(PrepareSgFolder(sg, scenario, station, mode));
  ASSERT_TRUE(PrepareSgFolder(sim, scenario, station, mode));
  ASSERT_TRUE(withCustomName(sg));
  ASSERT_TRUE(withCustomName(sim));

  Outcomes kernel;
  std::string progress;
  int status = -1;
  {
    GadgetServer server(scenario, mode, 8);
    ASSERT_TRUE(server.WaitForDisks(8)) << server.Log();
    kernel = SlotOutcomes(RunStation(sg, scenario, station, mode, "--transport sg", 900, &status));
    progress = ReadFile(sg + ".progress");
  }
  int simulatedStatus = -1;
  const Outcomes simulated =
      SlotOutcomes(RunStation(sim, scenario, station, mode, "--virtual-time", 900, &simulatedStatus));

  EXPECT_TRUE(IsMountedAt(dir, node)) << "the stick's file system was unmounted";
  EXPECT_EQ(ReadFile(file), "the operator's own file\n");
  EXPECT_NE(progress.find("left alone: " + node + " (not a drive under test"), std::string::npos)
      << progress.substr(0, 4000);
  ASSERT_EQ(simulated.size(), 8u) << Describe(simulated);
  EXPECT_EQ(kernel, simulated) << "over the kernel:" << Describe(kernel) << "\nsimulated:" << Describe(simulated)
                               << "\n"
                               << progress.substr(0, 4000);
  EXPECT_EQ(simulated.at(3).rfind("fail ", 0), 0u) << Describe(simulated);
  EXPECT_EQ(status, 1) << "a slot failed";
  EXPECT_EQ(simulatedStatus, 1);
  EXPECT_EQ(::umount(dir.c_str()), 0);
}

}  // namespace
