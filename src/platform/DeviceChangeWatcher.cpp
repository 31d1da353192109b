#include "platform/DeviceChangeWatcher.h"

#include <libudev.h>
#include <poll.h>

#include <chrono>

#include "platform/DiskLink.h"
#include "platform/DriveNumbering.h"

namespace plat {

namespace {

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
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd p{udev_monitor_get_fd(monitor_), POLLIN, 0};
      if (poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) return false;
      udev_device* device = udev_monitor_receive_device(monitor_);
      if (device == nullptr) continue;
      const auto text = [](const char* value) { return std::string(value ? value : ""); };
      auto found = DeviceChangeFromUdev(text(udev_device_get_action(device)), text(udev_device_get_subsystem(device)),
                                        text(udev_device_get_devtype(device)), text(udev_device_get_syspath(device)),
                                        sysfsRoot_);
      udev_device_unref(device);
      if (found) {
        event = std::move(*found);
        return true;
      }
      if (std::chrono::steady_clock::now() >= deadline) return false;
    }
  }

 private:
  udev* context_;
  udev_monitor* monitor_;
  std::string sysfsRoot_;
};

std::mutex g_sourceMutex;
std::shared_ptr<IDeviceChangeSource> g_installedSource;
std::shared_ptr<IDeviceChangeSource> g_udevSource;
bool g_udevTried = false;

}  // namespace

void InjectedDeviceChangeSource::Raise(DeviceChange change, const std::string& link) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({change, link});
  }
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
  if (subsystem != "block" || devtype != "disk") return std::nullopt;
  DeviceChange change;
  if (action == "add") change = DeviceChange::Arrival;
  else if (action == "remove") change = DeviceChange::Removal;
  else return std::nullopt;
  // udev spells paths below /sys; links are spelled below the configured root.
  const std::string kSys = "/sys/";
  if (syspath.rfind(kSys, 0) != 0) return std::nullopt;
  std::string root = sysfsRoot.empty() ? "/sys" : sysfsRoot;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return DeviceChangeEvent{change, MakeDiskLink(root + "/" + syspath.substr(kSys.size()))};
}

std::shared_ptr<IDeviceChangeSource> MakeUdevDeviceChangeSource(const std::string& sysfsRoot) {
  udev* context = udev_new();
  if (context == nullptr) return nullptr;
  udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
  if (monitor == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor, "block", "disk") < 0 ||
      udev_monitor_enable_receiving(monitor) < 0) {
    if (monitor) udev_monitor_unref(monitor);
    udev_unref(context);
    return nullptr;
  }
  return std::make_shared<UdevSource>(context, monitor, sysfsRoot);
}

std::shared_ptr<IDeviceChangeSource> DefaultDeviceChangeSource() {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  if (g_installedSource) return g_installedSource;
  if (!g_udevTried) {
    g_udevTried = true;
    g_udevSource = MakeUdevDeviceChangeSource(ConfiguredSysfsRoot());
  }
  return g_udevSource;
}

void SetDeviceChangeSource(std::shared_ptr<IDeviceChangeSource> source) {
  std::lock_guard<std::mutex> lock(g_sourceMutex);
  g_installedSource = std::move(source);
}

DeviceChangeWatcher::DeviceChangeWatcher(std::shared_ptr<IDeviceChangeSource> source) : source_(std::move(source)) {}

DeviceChangeWatcher::~DeviceChangeWatcher() { Stop(); }

bool DeviceChangeWatcher::Start(DeviceChangeCallback callback) {
  if (running_.load() || thread_.joinable() || !callback) return false;
  if (!source_) source_ = DefaultDeviceChangeSource();
  if (!source_) return false;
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
