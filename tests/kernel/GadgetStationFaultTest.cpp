// Faults only a kernel shows, in the middle of a station: on each faulted slot
// the drive's IDENTIFY after power-on (the burn-in result station's first drive
// command) stalls, answers short, makes the host reset the device, runs and is
// then reset away, or the device leaves the bus while it runs; or a board query
// never answers. The station runs over SG_IO on the gadget server's USB devices and, for
// the same scenario, on the in-process simulated line. Every faulted slot fails
// with a clear code on its own, the others pass as on the simulated line.
//
// No command that may have run is sent again: each rule acts once, so a command
// sent again would go through and its slot would pass, as the reset's slot does
// on the simulated line, where the rule stands for a request the host gave back
// unstarted and the command object rightly sends it again. Through the kernel
// that request reaches the device and ends in the host's reset: it may have run,
// so it fails.
//
//   bash scripts/kernel-test.sh --layout gadget --filter 'KernelGadgetStation*'
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kernel/GadgetRig.h"
#include "kernel/RigGuest.h"

namespace {

namespace fs = std::filesystem;
using namespace gadgetrig;

TEST(KernelGadgetStationFaults, EachFaultFailsItsOwnSlotOnly) {
  RIG_REQUIRE_GUEST();
  if (!GadgetLayout()) GTEST_SKIP() << "runs in the rig's gadget layout (--layout gadget)";
  struct Case {
    int slot;
    const char* rule;    // acts once
    const char* kernel;  // the slot's "verdict code" over the kernel
    bool asSimulated;    // the simulated line gives the same
  } cases[] = {
      {1, "", "pass 0_00", true},
      {2, "ata=0xEC -> short=0", "fail I_A06", true},   // the device stalls the data phase at once
      {3, "ata=0xEC -> short=16", "fail I_A06", true},  // a short reply: data, stall, residue
      // A board query after power-on never answers: the host's time-out (the
      // board's 10 s) and its reset. (The drive's own commands wait 900 s.)
      {4, "family=board at=10 -> timeout", "fail I_A24", true},
      {5, "ata=0xEC -> oserror=31", "fail I_A06", false},      // a phase error: the host resets the device
      {6, "ata=0xEC -> abort", "fail I_A06", true},            // runs on the device, then a phase error
      {7, "ata=0xEC -> disconnect=2000", "fail I_A06", true},  // leaves the bus while it runs
      {8, "", "pass 0_00", true},
  };
  const std::string scenario = "/tmp/station-faults.ini";
  {
    std::ofstream out(scenario);
    out << ReadFile(std::string(FERRO_SOURCE_DIR) + "/data/scenarios/healthy-8.ini");
    for (const Case& c : cases)
      if (*c.rule) out << "[slot " << c.slot << "]\nfault = " << c.rule << "\n";
  }
  const std::string station = "RDTResult", mode = "tester";
  const std::string kernelFolder = "/tmp/station-faults-sg", simFolder = "/tmp/station-faults-sim";
  fs::remove_all(kernelFolder);
  fs::remove_all(simFolder);
  ASSERT_TRUE(PrepareSgFolder(kernelFolder, scenario, station, mode));

  Outcomes kernel;
  std::string serverLog;
  {
    GadgetServer server(scenario, mode, 8);
    ASSERT_TRUE(server.WaitForDisks(8)) << server.Log();
    kernel = SlotOutcomes(RunStation(kernelFolder, scenario, station, mode, "--transport sg"));
    server.Stop();
    serverLog = server.Log();
  }
  Outcomes simulated = SlotOutcomes(RunStation(simFolder, scenario, station, mode, "--virtual-time"));
  ASSERT_EQ(kernel.size(), 8u) << Describe(kernel) << "\n"
                               << ReadFile(kernelFolder + ".progress").substr(0, 4000) << serverLog;
  ASSERT_EQ(simulated.size(), 8u) << Describe(simulated);
  for (const Case& c : cases) {
    SCOPED_TRACE("slot " + std::to_string(c.slot) + " " + c.rule);
    EXPECT_EQ(kernel[c.slot], c.kernel);
    if (c.asSimulated) EXPECT_EQ(kernel[c.slot], simulated[c.slot]);
    else EXPECT_EQ(simulated[c.slot], "pass 0_00");  // sent again there, and it went through
  }
  if (::testing::Test::HasFailure()) ADD_FAILURE() << ReadFile(kernelFolder + ".progress").substr(0, 6000) << serverLog;
}

}  // namespace
