// What the whole-station tests of the gadget layout share: the gadget server of
// one case (started in the background, stopped when the case ends), the line
// runner run over SG_IO on its disks or on the in-process simulated line, and
// each slot's "verdict code" read from the runner's JSON.
#pragma once

#include <chrono>
#include <map>
#include <string>

namespace gadgetrig {

// The rig was booted with the gadget layout (no USB disks of QEMU's).
bool GadgetLayout();

std::string ReadFile(const std::string& path);
// The USB serial the gadget server gives slot n ("FERROSLOT01").
std::string SlotSerial(int slot);

// A copy of scenario `file` at `to` whose durations are all `scale` times as
// long (its time_scale) and, when `slots` is not 0, with that many slots, under
// the same line name; returns `to`.
std::string ScaledCopy(const std::string& file, const std::string& to, const std::string& scale, int slots = 0);

// The mountinfo line of the file system mounted at `dir` (from its mount ID on:
// the mount's options and source), empty when nothing is mounted there.
std::string MountAt(const std::string& dir);

// Each slot's "verdict code" from the runner's JSON.
using Outcomes = std::map<int, std::string>;
Outcomes SlotOutcomes(const std::string& json);
std::string Describe(const Outcomes& outcomes);

// The gadget server of one case, in a folder of its own below /tmp; stopped
// (SIGTERM, bounded) when the object ends. `state` keeps the line's drives
// (loaded when the file exists, written when the server ends).
class GadgetServer {
 public:
  GadgetServer(const std::string& scenario, const std::string& mode, int slots, const std::string& state = "");
  ~GadgetServer();
  GadgetServer(const GadgetServer&) = delete;
  GadgetServer& operator=(const GadgetServer&) = delete;
  // Waits until every slot's disk is there.
  bool WaitForDisks(int slots, std::chrono::seconds limit = std::chrono::seconds(300));
  // Stops the server and waits (bounded) for it to end, its state written.
  void Stop();
  std::string Log() const { return ReadFile(log_); }

 private:
  bool started_ = false;
  bool stopped_ = false;
  std::string ready_, log_, pid_;
};

// Lays `folder` out for a run over SG_IO (Tarnel beside it for U2A mode); false
// when the runner refuses.
bool PrepareSgFolder(const std::string& folder, const std::string& scenario, const std::string& station,
                     const std::string& mode);

// Runs one station with the line runner (`extra`: "--transport sg" or
// "--virtual-time"), bounded by `limitSeconds`; its JSON, empty when the runner
// did not end with 0 or 1. The progress goes to `folder`.progress; the runner's
// exit status to `exitStatus` when given.
std::string RunStation(const std::string& folder, const std::string& scenario, const std::string& station,
                       const std::string& mode, const std::string& extra, int limitSeconds = 900,
                       int* exitStatus = nullptr);

}  // namespace gadgetrig
