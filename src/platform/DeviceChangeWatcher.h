// Arrival, removal and change of disks, reported with the same text as the `link`
// that the device-enumeration library stores for that disk (DiskLink.h), so that a
// page can compare an event with its port mapping directly.
//
//   Arrival  a disk was added.
//   Removal  a disk was removed.
//   Change   a disk that stays changed: the kernel's "change" report (media, size,
//            partition table), or its SCSI generic node came or went (the node
//            the commands need often appears after the disk itself).
//   Rescan   reports were lost (the monitor's receive buffer overflowed): the
//            link is empty and the receiver reads the whole table again.
//
// A watcher pulls events from a source on a thread of its own and hands each one
// to its callback on that thread. Sources: the udev monitor of the real system,
// and an injected source on which the simulated line raises the events of a drive
// that is plugged or pulled. The process-wide default source is the installed one,
// else udev. Every wait is bounded; Stop() returns within about 100 ms plus the
// time of a callback that is running.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace plat {

enum class DeviceChange { Arrival, Removal, Change, Rescan };

struct DeviceChangeEvent {
  DeviceChange change = DeviceChange::Arrival;
  std::string link;  // disk link: <sysfs root>/devices/.../block/sdb#{53f56307-...}
  bool operator==(const DeviceChangeEvent&) const = default;
};

class IDeviceChangeSource {
 public:
  virtual ~IDeviceChangeSource() = default;
  // Waits at most `timeoutMs` for the next event; false when none came.
  virtual bool WaitEvent(uint32_t timeoutMs, DeviceChangeEvent& event) = 0;
};

// Events raised by the program itself (the simulated line). One consumer.
class InjectedDeviceChangeSource : public IDeviceChangeSource {
 public:
  void Raise(DeviceChange change, const std::string& link);
  bool WaitEvent(uint32_t timeoutMs, DeviceChangeEvent& event) override;

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<DeviceChangeEvent> queue_;
};

// A udev monitor of its own on block disks (not partitions) and SCSI generic
// nodes. `sysfsRoot` spells the links (udev reports paths below /sys). Null when no
// monitor can be opened.
std::shared_ptr<IDeviceChangeSource> MakeUdevDeviceChangeSource(const std::string& sysfsRoot);

// The event of one udev report, or nothing for reports that concern no whole disk.
// A generic node's report names the disk of the same SCSI unit, found below
// `sysfsRoot` (nothing when that unit has no disk).
std::optional<DeviceChangeEvent> DeviceChangeFromUdev(const std::string& action, const std::string& subsystem,
                                                      const std::string& devtype, const std::string& syspath,
                                                      const std::string& sysfsRoot);

// The default source: the installed one (shared), else a new udev monitor on the
// configured sysfs root for the caller alone, so that every watcher sees every
// report (null when udev is not available).
std::shared_ptr<IDeviceChangeSource> DefaultDeviceChangeSource();
void SetDeviceChangeSource(std::shared_ptr<IDeviceChangeSource> source);  // nullptr: udev

using DeviceChangeCallback = std::function<void(const DeviceChangeEvent&)>;

class DeviceChangeWatcher {
 public:
  // Null: the default source at Start().
  explicit DeviceChangeWatcher(std::shared_ptr<IDeviceChangeSource> source = nullptr);
  ~DeviceChangeWatcher();  // stops; must not run on the watcher thread (inside a callback)
  DeviceChangeWatcher(const DeviceChangeWatcher&) = delete;
  DeviceChangeWatcher& operator=(const DeviceChangeWatcher&) = delete;

  // False when already running or there is no source.
  bool Start(DeviceChangeCallback callback);
  // Ends the watcher thread; from inside a callback it only asks the thread to end.
  void Stop();
  bool Running() const { return running_.load(); }

 private:
  void Run();

  std::shared_ptr<IDeviceChangeSource> source_;
  DeviceChangeCallback callback_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
};

}  // namespace plat
