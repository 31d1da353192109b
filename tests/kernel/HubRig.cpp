/*
 * Carries one-line requests and answers between a guest test and the host through files in a
 * shared folder, then polls sysfs until the slots' serials have appeared or gone. The constructor
 * only composes the request; WaitForDisks sends it, and Stop, which the destructor also runs,
 * sends the opposite one.
 */
#include "kernel/HubRig.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <vector>

#include "kernel/GadgetRig.h"
#include "kernel/RigGuest.h"

namespace hubrig {

namespace fs = std::filesystem;

namespace {
// Each request carries a number of its own: the server serves a request once.
std::atomic<int> requests{0};
}  // namespace

std::string ControlFolder() { return rig::RunFolder() + "/redir"; }

bool HubLayout() {
  const std::vector<rig::LayoutDisk> disks = rig::Layout();
  return std::any_of(disks.begin(), disks.end(), [](const rig::LayoutDisk& d) { return d.bus == "redir"; });
}

HostLine::HostLine(const std::string& scenario, const std::string& mode, int slots) : slots_(slots) {
  request_ = "serve " + mode + " " + std::to_string(slots) + " " + scenario;
}

HostLine::~HostLine() { Stop(); }

bool HostLine::Ask(const std::string& what, const std::string& expected, std::chrono::seconds limit) {
  const std::string number = std::to_string(++requests) + " ";
  const std::string folder = ControlFolder();
  std::ofstream(folder + "/request.part") << number << what << "\n";
  // The rename puts the finished line in place in one step, so a reader of the request file never
  // finds it half written.
  fs::rename(folder + "/request.part", folder + "/request");
  answer_.clear();
  rig::WaitUntil(
      [&] {
        const std::string text = gadgetrig::ReadFile(folder + "/answer");
        // The number's trailing blank is part of the match: request 1 does not accept "12 ready",
        // nor request 2 a leftover "1 ready".
        if (text.rfind(number, 0) != 0) return false;
        answer_ = text.substr(0, text.find('\n'));
        return true;
      },
      limit);
  // After a time-out answer_ is still empty, so this gives false.
  return answer_ == number + expected;
}

bool HostLine::WaitForDisks(std::chrono::seconds limit) {
  if (!Ask(request_, "ready", limit)) return false;
  // The limit starts afresh here, so the whole call may take twice as long.
  return rig::WaitUntil(
      [&] {
        for (int slot = 1; slot <= slots_; ++slot)
          if (rig::DiskNameOfSerial(gadgetrig::SlotSerial(slot)).empty()) return false;
        return true;
      },
      limit);
}

void HostLine::Stop() {
  if (stopped_) return;
  stopped_ = true;
  Ask("stop", "stopped", std::chrono::seconds(30));
  rig::WaitUntil(
      [&] {
        for (int slot = 1; slot <= slots_; ++slot)
          if (!rig::DiskNameOfSerial(gadgetrig::SlotSerial(slot)).empty()) return false;
        return true;
      },
      std::chrono::seconds(30));
}

}  // namespace hubrig
