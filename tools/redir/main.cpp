// ferrodan-redir: puts the simulated line's tester boards or USB-to-ATA bridges
// on an emulator's USB as USB mass-storage devices, one per slot, each over a
// usbredir connection (the emulator's "usb-redir" device at a root or hub port
// of the machine's layout). A developer tool for the kernel rig: it runs on the
// host beside the emulator, so the slots can sit behind the emulator's hubs.
//
//   ferrodan-redir --sockets DIR --slots N --control DIR [--ready FILE] [--seconds N]
//
// It listens on DIR/slot1.sock .. slotN.sock (the emulator connects to them as
// it starts, and again when it starts anew), writes FILE once every socket
// listens, and serves the requests of the control folder (Requests.h): which
// scenario's line, in which mode, is on the bus. It ends on SIGTERM or SIGINT, or
// after N seconds (default 3600), and prints each slot's commands, resets and
// disconnects. Exit status: 0 ended normally, 1 a socket failed, 2 bad input.
#include <signal.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gadget/SlotIdentity.h"
#include "gadget/SlotTarget.h"
#include "redir/RedirSlot.h"
#include "redir/Requests.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"
#include "sim/SimTransportFactory.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitSocket = 1;
constexpr int kExitBadInput = 2;
constexpr auto kRequestPoll = std::chrono::milliseconds(50);
// How long a served line waits for the emulator's connections.
constexpr auto kOnBusWithin = std::chrono::seconds(20);

struct Options {
  std::string sockets;
  std::string control;
  std::string ready;
  int slots = 0;
  int seconds = 3600;
};

int BadInput(const std::string& message) {
  std::fprintf(stderr, "ferrodan-redir: %s\n", message.c_str());
  std::fprintf(stderr, "usage: ferrodan-redir --sockets DIR --slots N --control DIR [--ready FILE] [--seconds N]\n");
  return kExitBadInput;
}

bool ParseCount(const std::string& text, int low, int high, int& value) {
  try {
    size_t used = 0;
    value = std::stoi(text, &used);
    return used == text.size() && value >= low && value <= high;
  } catch (...) { return false; }
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteWhole(const fs::path& path, const std::string& text) {
  const fs::path temp = path.string() + ".part";
  std::ofstream(temp) << text;
  std::error_code ec;
  fs::rename(temp, path, ec);
}

// The server's state between requests: the line on the bus. Every line made
// stays alive to the end, so a slot's command thread still in an old line's
// command never reaches freed memory.
class Server {
 public:
  Server(std::vector<std::unique_ptr<redir::RedirSlot>>& slots, std::string control)
      : slots_(slots), control_(std::move(control)) {}

  std::string Handle(const redir::Request& request) {
    const std::string number = std::to_string(request.number);
    if (request.kind == redir::Request::Kind::Stop) {
      for (auto& slot : slots_) slot->Unplug();
      return number + " stopped";
    }
    std::string error;
    if (!Serve(request, error)) return number + " refused: " + error;
    return number + " ready";
  }

 private:
  bool Serve(const redir::Request& request, std::string& error) {
    const fs::path local = fs::path(control_) / request.scenario;
    const std::string file = fs::is_regular_file(local) ? local.string() : sim::FindScenarioFile(request.scenario);
    if (file.empty()) {
      error = "no scenario \"" + request.scenario + "\"";
      return false;
    }
    sim::Scenario scenario;
    if (!sim::LoadScenarioFile(file, scenario, error)) return false;
    if (scenario.mode != sim::LineMode::Auto && (scenario.mode == sim::LineMode::U2A) != request.u2a) {
      error = "scenario " + scenario.name + " is a " + (request.u2a ? "tester" : "u2a") + " line";
      return false;
    }
    if (request.slots > scenario.slotCount || request.slots > static_cast<int>(slots_.size())) {
      error = std::to_string(request.slots) + " slots: the scenario has " + std::to_string(scenario.slotCount) +
              ", the layout " + std::to_string(slots_.size());
      return false;
    }
    const std::shared_ptr<sim::SimLine> line = sim::SimLine::Create(scenario, request.u2a);
    lines_.push_back(line);
    const std::shared_ptr<plat::IDeviceTransport> transport = line->MakeTransport();
    for (int n = 1; n <= static_cast<int>(slots_.size()); ++n) {
      redir::RedirSlot& slot = *slots_[static_cast<size_t>(n - 1)];
      if (n > request.slots) {
        slot.Unplug();
        continue;
      }
      sim::SimSlot& simSlot = line->Slot(n);
      const std::string path = "\\\\.\\PhysicalDrive" + std::to_string(simSlot.DriveNumber());
      slot.Plug(gadget::SlotIdentity(simSlot, n), std::make_shared<gadget::SlotTarget>(transport, path),
                [&simSlot] { return simSlot.Connected(); });
    }
    const auto until = std::chrono::steady_clock::now() + kOnBusWithin;
    for (int n = 1; n <= request.slots; ++n) {
      while (!slots_[static_cast<size_t>(n - 1)]->OnBus()) {
        if (std::chrono::steady_clock::now() > until) {
          error = "slot " + std::to_string(n) + ": the emulator is not connected";
          return false;
        }
        std::this_thread::sleep_for(kRequestPoll);
      }
    }
    std::printf("ferrodan-redir: %s, %s mode, %d slots on the bus\n", scenario.name.c_str(),
                request.u2a ? "u2a" : "tester", request.slots);
    std::fflush(stdout);
    return true;
  }

  std::vector<std::unique_ptr<redir::RedirSlot>>& slots_;
  std::string control_;
  std::vector<std::shared_ptr<sim::SimLine>> lines_;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return BadInput(arg + (arg.rfind("--", 0) == 0 ? " needs a value" : ": unknown argument"));
    const std::string value = argv[++i];
    if (arg == "--sockets") options.sockets = value;
    else if (arg == "--control") options.control = value;
    else if (arg == "--ready") options.ready = value;
    else if (arg == "--slots" && ParseCount(value, 1, 32, options.slots)) continue;
    else if (arg == "--seconds" && ParseCount(value, 1, 86400, options.seconds)) continue;
    else return BadInput("bad option " + arg + " " + value);
  }
  if (options.sockets.empty() || options.control.empty() || options.slots == 0)
    return BadInput("--sockets, --slots and --control are needed");

  sigset_t endSignals;
  sigemptyset(&endSignals);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&endSignals, s);
  pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

  std::vector<std::unique_ptr<redir::RedirSlot>> slots;
  std::string error;
  for (int n = 1; n <= options.slots; ++n) {
    slots.push_back(std::make_unique<redir::RedirSlot>(n, options.sockets + "/slot" + std::to_string(n) + ".sock"));
    if (!slots.back()->Start(error)) {
      std::fprintf(stderr, "ferrodan-redir: slot %d: %s\n", n, error.c_str());
      return kExitSocket;
    }
  }
  if (!options.ready.empty()) WriteWhole(options.ready, std::to_string(options.slots) + " slots\n");
  std::printf("ferrodan-redir: %d slots listening in %s\n", options.slots, options.sockets.c_str());
  std::fflush(stdout);

  Server server(slots, options.control);
  const fs::path requestFile = fs::path(options.control) / "request";
  const fs::path answerFile = fs::path(options.control) / "answer";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(options.seconds);
  std::string lastRequest;
  bool signalled = false;
  while (!signalled && std::chrono::steady_clock::now() < end) {
    const timespec poll{0, std::chrono::nanoseconds(kRequestPoll).count()};
    siginfo_t info;
    if (sigtimedwait(&endSignals, &info, &poll) > 0) {
      signalled = true;
      break;
    }
    const std::string text = ReadText(requestFile);
    if (text.empty() || text == lastRequest) continue;
    lastRequest = text;
    redir::Request request;
    std::string answer;
    if (!redir::ParseRequest(text, request, error)) {
      answer = "0 refused: " + error;
    } else {
      answer = server.Handle(request);
    }
    std::printf("ferrodan-redir: %s -> %s\n", text.substr(0, text.find('\n')).c_str(), answer.c_str());
    std::fflush(stdout);
    WriteWhole(answerFile, answer + "\n");
  }
  if (!signalled) std::printf("ferrodan-redir: %d s are up\n", options.seconds);
  for (auto& slot : slots) slot->Stop();
  for (auto& slot : slots)
    std::printf("slot %2d  %llu commands, %llu resets, %llu disconnects\n", slot->Number(),
                static_cast<unsigned long long>(slot->Commands()), static_cast<unsigned long long>(slot->Resets()),
                static_cast<unsigned long long>(slot->Disconnects()));
  return 0;
}
