// ferrodan-gadget: puts the simulated line's tester boards or USB-to-ATA bridges
// on a Linux kernel's USB as real USB mass-storage devices, one per slot, so
// that the kernel's usb-storage driver makes sd and sg nodes of them and the
// program reaches them over SG_IO like a real line's. A developer tool for the
// kernel rig's guest (it needs root, configfs and the gadget drivers).
//
//   ferrodan-gadget --scenario NAME|FILE [--mode tester|u2a] [--slots N]
//                   [--modules DIR] [--mount DIR] [--state FILE] [--ready FILE]
//                   [--seconds N]
//
// It loads the gadget drivers of DIR/gadget.list (the virtual controller with one
// controller per slot, loaded again when an earlier run left fewer), builds the scenario's line (data/scenarios, or a file) as
// the runner does, with its fault rules, and serves every slot's USB function
// until SIGTERM or SIGINT, or for N seconds (default 3600). --state keeps the
// line's drives in FILE (loaded when it exists, written when the server ends).
// --ready FILE is written once every slot is on the bus: one line per slot,
// "<slot> <controller> <serial>". Exit status: 0 ended normally, 1 the kernel
// side failed, 2 bad input.
#include <signal.h>
#include <time.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gadget/KernelSetup.h"
#include "gadget/SlotIdentity.h"
#include "gadget/SlotTarget.h"
#include "gadget/UsbSlot.h"
#include "sim/LineState.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"
#include "sim/SimTransportFactory.h"

namespace {

constexpr int kExitKernel = 1;
constexpr int kExitBadInput = 2;

struct Options {
  std::string scenario;
  std::string mode;
  int slots = 0;
  std::string modules;
  std::string mount = "/tmp/ferro-ffs";
  std::string state;
  std::string ready;
  int seconds = 3600;
};

int Usage(std::FILE* out, int status) {
  std::fprintf(out,
               "usage: ferrodan-gadget --scenario NAME|FILE [--mode tester|u2a] [--slots N]\n"
               "                       [--modules DIR] [--mount DIR] [--state FILE] [--ready FILE]\n"
               "                       [--seconds N]\n");
  return status;
}

int BadInput(const std::string& message) {
  std::fprintf(stderr, "ferrodan-gadget: %s\n", message.c_str());
  return kExitBadInput;
}

bool ParseCount(const std::string& text, int low, int high, int& value) {
  try {
    size_t used = 0;
    value = std::stoi(text, &used);
    return used == text.size() && value >= low && value <= high;
  } catch (...) { return false; }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") return Usage(stdout, 0);
    if (i + 1 >= argc) return BadInput(arg + (arg.rfind("--", 0) == 0 ? " needs a value" : ": unknown argument"));
    const std::string value = argv[++i];
    if (arg == "--scenario") options.scenario = value;
    else if (arg == "--mode") options.mode = value;
    else if (arg == "--slots" && ParseCount(value, 1, 32, options.slots)) continue;
    else if (arg == "--modules") options.modules = value;
    else if (arg == "--mount") options.mount = value;
    else if (arg == "--state") options.state = value;
    else if (arg == "--ready") options.ready = value;
    else if (arg == "--seconds" && ParseCount(value, 1, 86400, options.seconds)) continue;
    else return BadInput("bad option " + arg + " " + value);
  }
  if (options.scenario.empty()) return BadInput("--scenario is needed");
  if (!options.mode.empty() && options.mode != "tester" && options.mode != "u2a")
    return BadInput("--mode is tester or u2a, not \"" + options.mode + "\"");

  const std::string scenarioFile = sim::FindScenarioFile(options.scenario);
  if (scenarioFile.empty()) return BadInput("no scenario \"" + options.scenario + "\"");
  sim::Scenario scenario;
  std::string error;
  if (!sim::LoadScenarioFile(scenarioFile, scenario, error)) return BadInput("scenario " + scenarioFile + ": " + error);
  bool u2a = options.mode == "u2a";
  if (scenario.mode != sim::LineMode::Auto) {
    const bool scenarioU2A = scenario.mode == sim::LineMode::U2A;
    if (!options.mode.empty() && u2a != scenarioU2A)
      return BadInput("scenario " + scenario.name + " is a " + (scenarioU2A ? "u2a" : "tester") + " line");
    u2a = scenarioU2A;
  }
  const int slots = options.slots == 0 ? scenario.slotCount : options.slots;
  if (slots > scenario.slotCount)
    return BadInput("scenario " + scenario.name + " has " + std::to_string(scenario.slotCount) + " slots");

  const std::shared_ptr<sim::SimLine> line = sim::SimLine::Create(scenario, u2a);
  if (!options.state.empty()) {
    bool loaded = false;
    if (!sim::LoadLineStateFile(*line, options.state, loaded, error)) return BadInput(error);
  }
  const std::shared_ptr<plat::IDeviceTransport> transport = line->MakeTransport();

  // The end signals are taken by this thread alone; the slots' threads inherit
  // the mask, and only the interrupt signal reaches them.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&endSignals, s);
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
  gadget::UsbSlot::InstallInterruptSignal();

  if (!options.modules.empty() && !gadget::LoadGadgetModules(options.modules, slots, error)) {
    std::fprintf(stderr, "ferrodan-gadget: %s\n", error.c_str());
    return kExitKernel;
  }
  std::vector<std::string> controllers = gadget::DeviceControllers();
  if (!options.modules.empty() && static_cast<int>(controllers.size()) < slots) {
    // Loaded before for a smaller line.
    if (!gadget::ReloadControllerModule(options.modules, slots, error)) {
      std::fprintf(stderr, "ferrodan-gadget: %s\n", error.c_str());
      return kExitKernel;
    }
    controllers = gadget::DeviceControllers();
  }
  if (static_cast<int>(controllers.size()) < slots) {
    std::fprintf(stderr, "ferrodan-gadget: %d slots need as many device controllers; the kernel has %zu\n", slots,
                 controllers.size());
    return kExitKernel;
  }

  std::vector<std::unique_ptr<gadget::UsbSlot>> usbSlots;
  std::string readyText;
  int status = 0;
  for (int n = 1; n <= slots; ++n) {
    sim::SimSlot& simSlot = line->Slot(n);
    const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(simSlot.DriveNumber());
    auto target = std::make_shared<gadget::SlotTarget>(transport, path);
    auto slot = std::make_unique<gadget::UsbSlot>(n, options.mount, target, [&simSlot] { return simSlot.Connected(); });
    const gadget::DeviceIdentity identity = gadget::SlotIdentity(simSlot, n);
    const std::string udc = controllers[static_cast<size_t>(n - 1)];
    if (!slot->Start(identity, udc, error)) {
      std::fprintf(stderr, "ferrodan-gadget: slot %d: %s\n", n, error.c_str());
      status = kExitKernel;
      usbSlots.push_back(std::move(slot));
      break;
    }
    readyText += std::to_string(n) + " " + udc + " " + identity.serial + "\n";
    usbSlots.push_back(std::move(slot));
  }
  if (status == 0) {
    std::printf("ferrodan-gadget: %s, %s mode, %d slots on the bus\n", scenario.name.c_str(), u2a ? "u2a" : "tester",
                slots);
    std::fflush(stdout);
    if (!options.ready.empty()) {
      const std::string temp = options.ready + ".part";
      std::ofstream(temp) << readyText;
      std::filesystem::rename(temp, options.ready);
    }
    timespec limit{options.seconds, 0};
    siginfo_t info;
    const int got = sigtimedwait(&endSignals, &info, &limit);
    if (got < 0) std::printf("ferrodan-gadget: %d s are up\n", options.seconds);
  }
  for (auto& slot : usbSlots) slot->Stop();
  for (auto& slot : usbSlots)
    std::printf("slot %2d  %llu commands, %llu resets, %llu disconnects\n", slot->Number(),
                static_cast<unsigned long long>(slot->Commands()), static_cast<unsigned long long>(slot->Resets()),
                static_cast<unsigned long long>(slot->Disconnects()));
  if (!options.state.empty() && !sim::SaveLineStateFile(*line, options.state, error)) {
    std::fprintf(stderr, "ferrodan-gadget: %s\n", error.c_str());
    if (status == 0) status = kExitKernel;
  }
  return status;
}
