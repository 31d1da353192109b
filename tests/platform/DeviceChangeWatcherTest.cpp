// The device-change watcher: events from the injected source on the watcher
// thread, bounded stop, the udev translation and its links.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "platform/DeviceChangeWatcher.h"
#include "platform/DiskLink.h"
#include "support/TempDir.h"

namespace plat {
namespace {

using namespace std::chrono_literals;

// Carries events from the watcher thread to the test thread. One mutex guards both vectors and Add
// extends them together, so entry i of threads_ names the thread that delivered event i. The
// getters return copies, which the test can read without the lock while further events come in.
class Collected {
 public:
  void Add(const DeviceChangeEvent& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    threads_.push_back(std::this_thread::get_id());
    changed_.notify_all();
  }
  // Satisfied by count events or more and false only when the time runs out. A test that needs an
  // exact number has to compare Events() as well.
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A bound, not a measure: the events come long before.
    return changed_.wait_for(lock, 120s, [&] { return events_.size() >= count; });
  }
  std::vector<DeviceChangeEvent> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::vector<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<DeviceChangeEvent> events_;
  std::vector<std::thread::id> threads_;
};

// The sysfs path of a disk, then '#' and an identifier in braces. The tests compare the whole
// string, so the translation from udev has to give exactly this form.
const std::string kLink =
    "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host3/target3:0:0/3:0:0:0/block/sdb"
    "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

TEST(DeviceChangeWatcher, InjectedEventsReachTheCallbackOnTheWatcherThreadInOrder) {
  auto source = std::make_shared<InjectedDeviceChangeSource>();
  // Declared before the watcher and so destroyed after it, because the callback holds a reference
  // to it.
  Collected got;
  DeviceChangeWatcher watcher(source);
  ASSERT_TRUE(watcher.Start([&](const DeviceChangeEvent& e) { got.Add(e); }));
  EXPECT_TRUE(watcher.Running());
  // A second Start on a running watcher is refused and must not replace the callback: both events
  // raised below still arrive in got.
  EXPECT_FALSE(watcher.Start([](const DeviceChangeEvent&) {}));
  source->Raise(DeviceChange::Removal, kLink);
  source->Raise(DeviceChange::Arrival, kLink);
  ASSERT_TRUE(got.WaitFor(2));
  EXPECT_EQ(got.Events(),
            (std::vector<DeviceChangeEvent>{{DeviceChange::Removal, kLink}, {DeviceChange::Arrival, kLink}}));
  // The callback does not run on the thread that called Start, so whatever it touches needs its
  // own locking.
  EXPECT_NE(got.Threads()[0], std::this_thread::get_id());
  watcher.Stop();
  EXPECT_FALSE(watcher.Running());
}

TEST(DeviceChangeWatcher, StopIsBoundedAndLaterEventsWaitForTheNextStart) {
  auto source = std::make_shared<InjectedDeviceChangeSource>();
  Collected got;
  DeviceChangeWatcher watcher(source);
  ASSERT_TRUE(watcher.Start([&](const DeviceChangeEvent& e) { got.Add(e); }));
  const auto start = std::chrono::steady_clock::now();
  watcher.Stop();
  // Bounded: no wait for a next event (none comes); the bound is what a loaded
  // machine meets, far below a wait without end.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
  // Raised while no watcher runs, the event stays with the source. The short sleep gives a thread
  // that had not really stopped the time to deliver it, and the second Start then hands it over.
  source->Raise(DeviceChange::Arrival, kLink);
  std::this_thread::sleep_for(150ms);
  EXPECT_TRUE(got.Events().empty());
  ASSERT_TRUE(watcher.Start([&](const DeviceChangeEvent& e) { got.Add(e); }));
  EXPECT_TRUE(got.WaitFor(1));
}

TEST(DeviceChangeWatcher, ACallbackMayStopItsWatcherAndAFailingOneDoesNotEndIt) {
  auto source = std::make_shared<InjectedDeviceChangeSource>();
  Collected got;
  DeviceChangeWatcher watcher(source);
  // The first arrival is recorded and then throws, which the watcher has to survive to reach the
  // removal. There the callback stops the watcher from the watcher's own thread, so the third
  // event must not be delivered and the count stays at 2.
  ASSERT_TRUE(watcher.Start([&](const DeviceChangeEvent& e) {
    got.Add(e);
    if (e.change == DeviceChange::Arrival) throw std::runtime_error("handler failed");
    watcher.Stop();
  }));
  source->Raise(DeviceChange::Arrival, kLink);
  source->Raise(DeviceChange::Removal, kLink);
  source->Raise(DeviceChange::Arrival, kLink);
  ASSERT_TRUE(got.WaitFor(2));
  // The callback records the event before it calls Stop, so WaitFor(2) can return while the
  // watcher is still running. Hence the polling instead of a single check.
  const auto limit = std::chrono::steady_clock::now() + 120s;  // a bound, not a measure
  while (watcher.Running() && std::chrono::steady_clock::now() < limit) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(watcher.Running());
  EXPECT_EQ(got.Events().size(), 2u);
}

TEST(DeviceChangeWatcher, TheInstalledSourceIsTheDefault) {
  auto source = std::make_shared<InjectedDeviceChangeSource>();
  SetDeviceChangeSource(source);
  EXPECT_EQ(DefaultDeviceChangeSource(), source);
  Collected got;
  {
    // Built without a source, the watcher takes the installed one. The inner scope ends it before
    // that source is taken out again.
    DeviceChangeWatcher watcher;
    ASSERT_TRUE(watcher.Start([&](const DeviceChangeEvent& e) { got.Add(e); }));
    source->Raise(DeviceChange::Removal, kLink);
    EXPECT_TRUE(got.WaitFor(1));
  }
  // Without this, later tests in the same process would get the injected source as their default.
  SetDeviceChangeSource(nullptr);
  EXPECT_NE(DefaultDeviceChangeSource(), source);
}

// Only a whole block disk gives an event, and only for add, remove and change. A partition, a USB
// device or the action "bind" gives none.
TEST(DeviceChangeFromUdev, WholeDisksArrivingLeavingOrChanging) {
  const std::string path = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host3/target3:0:0/3:0:0:0/block/sdb";
  struct Case {
    const char *action, *subsystem, *devtype;
    std::optional<DeviceChange> change;
  };
  const Case cases[] = {
      {"add", "block", "disk", DeviceChange::Arrival},   {"remove", "block", "disk", DeviceChange::Removal},
      {"change", "block", "disk", DeviceChange::Change}, {"add", "block", "partition", std::nullopt},
      {"add", "usb", "usb_device", std::nullopt},        {"bind", "block", "disk", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto event = DeviceChangeFromUdev(c.action, c.subsystem, c.devtype, path, "/sys");
    // An ASSERT, as the lines below read c.change whenever there is an event, which is only valid
    // if the row holds a value too.
    ASSERT_EQ(event.has_value(), c.change.has_value()) << c.action << " " << c.devtype;
    if (event) {
      EXPECT_EQ(event->change, *c.change);
      EXPECT_EQ(event->link, kLink);
    }
  }
  // The given root takes the place of the leading /sys, and its trailing slash is not doubled in
  // the link.
  EXPECT_EQ(DeviceChangeFromUdev("add", "block", "disk", path, "/srv/line/sys/")->link,
            "/srv/line/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host3/target3:0:0/3:0:0:0/block/sdb"
            "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}");
}

// The watcher's text for a disk is the disk's link as the rest of the tool builds it.
TEST(DeviceChangeFromUdev, LinkEqualsTheLinkOfTheSameDisk) {
  testsupport::TempDir dir;
  const std::string root = dir.path() + "/sys";
  const std::string parent = "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host3/target3:0:0/3:0:0:0";
  std::filesystem::create_directories(root + "/" + parent + "/block/sdb");
  std::filesystem::create_directories(root + "/block");
  // Lays the folders out as sysfs does: block/sdb is a symbolic link, relative to block/, into the
  // devices tree.
  std::filesystem::create_directory_symlink("../" + parent + "/block/sdb", root + "/block/sdb");
  // The reported path begins with /sys while the folders lie under root. Both links can only be
  // equal if the translation exchanges that prefix.
  const auto event = DeviceChangeFromUdev("remove", "block", "disk", "/sys/" + parent + "/block/sdb", root);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->link, DiskLinkForDisk(root, "sdb"));
}

// The generic node the commands need often comes after the disk: its report is a
// change of the disk of the same SCSI unit.
TEST(DeviceChangeFromUdev, AGenericNodeComingOrGoingIsAChangeOfItsUnitsDisk) {
  testsupport::TempDir dir;
  const std::string root = dir.path() + "/sys";
  const std::string unit = "devices/pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/host3/target3:0:0/3:0:0:0";
  std::filesystem::create_directories(root + "/" + unit + "/block/sdb");
  std::filesystem::create_directories(root + "/" + unit + "/scsi_generic/sg2");
  // The disk itself stays when its generic node comes or goes, so both actions become Change. The
  // link names the sdb found in the block folder of the same unit, not sg2.
  for (const char* action : {"add", "remove"}) {
    const auto event = DeviceChangeFromUdev(action, "scsi_generic", "", "/sys/" + unit + "/scsi_generic/sg2", root);
    ASSERT_TRUE(event) << action;
    EXPECT_EQ(event->change, DeviceChange::Change);
    EXPECT_EQ(event->link, MakeDiskLink(root + "/" + unit + "/block/sdb"));
  }
  // A change of the generic node itself is not passed on, even though the unit still has its disk
  // here.
  EXPECT_FALSE(DeviceChangeFromUdev("change", "scsi_generic", "", "/sys/" + unit + "/scsi_generic/sg2", root));
  // A unit without a disk (an enclosure, a disk not probed yet): nothing to report.
  std::filesystem::remove_all(root + "/" + unit + "/block");
  EXPECT_FALSE(DeviceChangeFromUdev("add", "scsi_generic", "", "/sys/" + unit + "/scsi_generic/sg2", root));
}

TEST(UdevDeviceChangeSource, EveryWatcherHasAMonitorOfItsOwn) {
  // Clears any installed source, so that each call below has to make a udev monitor. Where none
  // can be made the result is null and the test is skipped.
  SetDeviceChangeSource(nullptr);
  auto first = DefaultDeviceChangeSource();
  if (!first) GTEST_SKIP() << "no udev monitor on this machine";
  auto second = DefaultDeviceChangeSource();
  ASSERT_TRUE(second);
  EXPECT_NE(first, second) << "a shared monitor hands each report to one watcher only";
}

TEST(UdevDeviceChangeSource, WaitsNoLongerThanAsked) {
  auto source = MakeUdevDeviceChangeSource("/sys");
  if (!source) GTEST_SKIP() << "no udev monitor on this machine";
  DeviceChangeEvent event;
  const auto start = std::chrono::steady_clock::now();
  // The result is not checked, since a real device may report during the wait; only the time taken
  // counts.
  source->WaitEvent(50, event);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << "a bound a loaded machine meets, far below no bound";
}

}  // namespace
}  // namespace plat
