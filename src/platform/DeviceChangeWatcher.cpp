/*
 * Turns device reports into disk events and hands them to a callback on a watcher's own thread.
 * That thread asks its source for one event at a time in short waits, so that it notices a stop
 * request between them. The udev source reads its monitor and lets DeviceChangeFromUdev translate
 * or drop a report; the injected source hands out queued events in order. An installed source is
 * shared under a mutex, and a watcher that was given none looks one up in Start and keeps it for
 * later starts.
 */
#include "platform/DeviceChangeWatcher.h"

#include <libudev.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "platform/DiskLink.h"
#include "platform/DriveNumbering.h"

namespace plat {

namespace {

// The longest single wait before the watcher's loop looks at the stop flag again.
constexpr uint32_t kPollMs = 100;

class UdevSource : public IDeviceChangeSource {
 public:
  UdevSource(udev* context, udev_monitor* monitor, std::string sysfsRoot)
      : context_(context), monitor_(monitor), sysfsRoot_(std::move(sysfsRoot)) {}
  ~UdevSource() override {
    udev_monitor_unref(monitor_);
    udev_unref(context_);
  }
  UdevSource(const UdevSource&) = delete;
  UdevSource& operator=(const UdevSource&) = delete;

  bool WaitEvent(uint32_t timeoutMs, DeviceChangeEvent& event) override {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{udev_monitor_get_fd(monitor_), POLLIN, 0};
      // Past the deadline the rest is negative, which poll would take as no time limit; clamped to
      // 0 it only picks up a report already waiting.
      if (poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) return false;
      // A null device can also mean a report that was filtered out, so an ENOBUFS left from an
      // earlier call must not pass for a loss.
      errno = 0;
      udev_device* device = udev_monitor_receive_device(monitor_);
      if (device == nullptr) {
        if (errno == ENOBUFS) {
          // The kernel dropped reports: whatever they said must be read again.
          event = DeviceChangeEvent{DeviceChange::Rescan, {}};
          return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        continue;
      }
      // udev returns null for a missing property, and a std::string must not be built from null.
      const auto text = [](const char* value) { return std::string(value ? value : ""); };
      auto found = DeviceChangeFromUdev(text(udev_device_get_action(device)), text(udev_device_get_subsystem(device)),
                                        text(udev_device_get_devtype(device)), text(udev_device_get_syspath(device)),
                                        sysfsRoot_);
      udev_device_unref(device);
      if (found) {
        event = std::move(*found);
        return true;
      }
      // Reports of no interest must not stretch the wait past its deadline.
      if (std::chrono::steady_clock::now() >= deadline) return false;
    }
  }

 private:
  udev* context_;
  udev_monitor* monitor_;
  std::string sysfsRoot_;
};

constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;

std::mutex g_sourceMutex;
std::shared_ptr<IDeviceChangeSource> g_installedSource;

// Links are compared as text, so the root gets one spelling: empty becomes /sys, and /tmp/sys//
// becomes /tmp/sys.
std::string RootSpelling(const std::string& sysfsRoot) {
  std::string root = sysfsRoot.empty() ? "/sys" : sysfsRoot;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

}  // namespace

void InjectedDeviceChangeSource::Raise(DeviceChange change, const std::string& link) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({change, link});
  }
  // Signalled after the lock is released, so the woken consumer need not wait for it.
  ready_.notify_one();
}

bool InjectedDeviceChangeSource::WaitEvent(uint32_t timeoutMs, DeviceChangeEvent& event) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !queue_.empty(); })) return false;
  event = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

std::optional<DeviceChangeEvent> DeviceChangeFromUdev(const std::string& action, const std::string& subsystem,
                                                      const std::string& devtype, const std::string& syspath,
                                                      const std::string& sysfsRoot) {
  // udev spells paths below /sys; links are spelled below the configured root.
  const std::string kSys = "/sys/";
  if (syspath.rfind(kSys, 0) != 0) return std::nullopt;
  // With the root /tmp/sys, /sys/devices/a/block/sdb becomes /tmp/sys/devices/a/block/sdb.
  const std::string path = RootSpelling(sysfsRoot) + "/" + syspath.substr(kSys.size());
  if (subsystem == "block" && devtype == "disk") {
    if (action == "add") return DeviceChangeEvent{DeviceChange::Arrival, MakeDiskLink(path)};
    if (action == "remove") return DeviceChangeEvent{DeviceChange::Removal, MakeDiskLink(path)};
    if (action == "change") return DeviceChangeEvent{DeviceChange::Change, MakeDiskLink(path)};
    return std::nullopt;
  }
  if (subsystem == "scsi_generic" && (action == "add" || action == "remove")) {
    // <unit>/scsi_generic/sgN: the disk is <unit>/block/<disk>.
    const std::filesystem::path unit = std::filesystem::path(path).parent_path().parent_path();
    std::error_code error;
    // The first entry is taken as the unit's disk. A missing folder sets the error and gives an
    // empty range, so no event results.
    for (const auto& entry : std::filesystem::directory_iterator(unit / "block", error)) {
      return DeviceChangeEvent{DeviceChange::Change, MakeDiskLink(entry.path().string())};
    }
  }
  return std::nullopt;
}

std::shared_ptr<IDeviceChangeSource> MakeUdevDeviceChangeSource(const std::string& sysfsRoot) {
  udev* context = udev_new();
  if (context == nullptr) return nullptr;
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  // The filters go in before receiving starts, so that reports of other subsystems do not take up
  // the buffer.
  if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", "disk") < 0 ||
      udev_monitor_filter_add_match_subsystem_devtype(monitor, "scsi_generic", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (monitor) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  // A burst of reports (a board of 16 drives plugged at once) must not overflow it;
  // if it does all the same, the source says so (Rescan).
  udev_monitor_set_receive_buffer_size(monitor, kReceiveBufferBytes);
  return std::make_shared<UdevSource>(context, monitor, sysfsRoot);
}

std::shared_ptr<IDeviceChangeSource> DefaultDeviceChangeSource() {
  {
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    if (g_installedSource) return g_installedSource;
  }
  return MakeUdevDeviceChangeSource(ConfiguredSysfsRoot());
}

void SetDeviceChangeSource(std::shared_ptr<IDeviceChangeSource> source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  g_installedSource = std::move(source);
}

DeviceChangeWatcher::DeviceChangeWatcher(std::shared_ptr<IDeviceChangeSource> source) : source_(std::move(source)) {}

DeviceChangeWatcher::~DeviceChangeWatcher() { Stop(); }

bool DeviceChangeWatcher::Start(DeviceChangeCallback callback) {
  // A thread that was stopped from its own callback stays joinable, so a new start is refused
  // until a Stop on another thread has joined it.
  if (running_.load() || thread_.joinable() || !callback) return false;
  if (!source_) source_ = DefaultDeviceChangeSource();
  if (!source_) return false;
  // Callback and flags are set before the thread exists: it reads the callback without a lock, and
  // a stop flag left from an earlier run would end it at once.
  callback_ = std::move(callback);
  stop_ = false;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void DeviceChangeWatcher::Stop() {
  stop_ = true;
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) return;  // the thread ends after the callback
  thread_.join();
}

void DeviceChangeWatcher::Run() {
  while (!stop_.load()) {
    DeviceChangeEvent event;
    // An event that arrives while a stop is pending is dropped.
    if (!source_->WaitEvent(kPollMs, event) || stop_.load()) continue;
    try {
      callback_(event);
    } catch (...) {
      // A failing handler must not end the watching.
    }
  }
  running_ = false;
}

}  // namespace plat
