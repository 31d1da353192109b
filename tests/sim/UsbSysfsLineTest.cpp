// The simulated 8-slot line in U2A mode end to end: its USB tree written for the
// device-enumeration library, the library loaded through the holder maps the eight
// ports, a command through each mapping entry reaches that port's drive, and a
// pulled drive is reported by the device-change watcher with its link.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>

#include "device/DeviceLibrary.h"
#include "platform/DeviceChangeWatcher.h"
#include "sim/Scenario.h"
#include "sim/SimLine.h"
#include "sim/TarnelSysfsFixture.h"
#include "support/ScopedVirtualClock.h"
#include "sysfstree/SysfsTreeWriter.h"

namespace sim {
namespace {

// The line's slots as USB devices: root hub usb1 with one port per external hub,
// 8 slots per hub, slot n a UAS bridge with the line's disk name on SCSI host n + 1.
sysfstree::SysfsTree UsbTreeOf(SimLine& line) {
  sysfstree::UsbRootHub root;
  root.bus = 1;
  for (int n = 1; n <= line.SlotCount(); ++n) {
    SimSlot& slot = line.Slot(n);
    if (static_cast<int>(root.children.size()) < slot.HubPort()) {
      root.children.resize(static_cast<size_t>(slot.HubPort()));
      root.children.back() = sysfstree::Hub(8);
    }
    sysfstree::UsbNode bridge;
    if (slot.Connected()) bridge = sysfstree::Bridge(sysfstree::BridgeKind::Uas, slot.DiskName(), {}, n + 1);
    auto& ports = root.children[static_cast<size_t>(slot.HubPort() - 1)].children;
    ports.resize(std::max(ports.size(), static_cast<size_t>(slot.Port())));
    ports[static_cast<size_t>(slot.Port() - 1)] = bridge;
  }
  root.ports = static_cast<int>(root.children.size());
  return {{root}, {}};
}

class Events {
 public:
  void Add(const plat::DeviceChangeEvent& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
    changed_.notify_all();
  }
  std::vector<plat::DeviceChangeEvent> WaitFor(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    // A bound, not a measure: the events come at once.
    changed_.wait_for(lock, std::chrono::seconds(120), [&] { return events_.size() >= count; });
    return events_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<plat::DeviceChangeEvent> events_;
};

class SimulatedLineMapping : public simtest::TarnelSysfsFixture {
 protected:
  testsupport::ScopedVirtualClock clock_;
};

TEST_F(SimulatedLineMapping, EightSlotsMappedCommandsReachTheirDrivesAndAPulledDriveIsReported) {
  Scenario scenario = DefaultScenario(8, LineMode::U2A);
  scenario.sysfsRoot = dir_.file("sys");
  auto line = SimLine::Create(scenario, true);
  sysfstree::SysfsTreeWriter writer(dir_.file("sys"));
  const std::vector<sysfstree::WrittenDisk> disks = writer.Write(UsbTreeOf(*line));
  ASSERT_EQ(disks.size(), 8u);

  auto record = std::make_unique<ROOT_Device>();
  std::memset(record.get(), 0, sizeof(ROOT_Device));
  record->logEnabled = 1;
  CDeviceLibrary* holder = AcquireDeviceLibrary();
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(holder->gLib_ListQxDevice, nullptr);
  holder->gLib_ListQxDevice(record.get());
  ASSERT_EQ(record->mapCount, 8u);
  EXPECT_EQ(record->diskCount, 8u);

  auto transport = line->MakeTransport();
  for (int n = 1; n <= 8; ++n) {
    const std::string link = record->map[n - 1].link;
    EXPECT_EQ(link, line->Slot(n).Link()) << "slot " << n;
    EXPECT_EQ(link, disks[static_cast<size_t>(n - 1)].link);
    uint32_t osError = 0;
    auto handle = transport->Open(link, osError);
    ASSERT_NE(handle, nullptr) << "slot " << n << " error " << osError;
    uint8_t inquiry[36] = {};
    plat::ScsiRequest request;
    const uint8_t cdb[6] = {0x12, 0, 0, 0, sizeof inquiry, 0};
    std::memcpy(request.cdb, cdb, sizeof cdb);
    request.cdbLength = 6;
    request.direction = plat::DataDirection::In;
    request.data = inquiry;
    request.length = sizeof inquiry;
    request.timeoutSeconds = 10;
    const std::vector<size_t> before = [&] {
      std::vector<size_t> sizes;
      for (int m = 1; m <= 8; ++m) sizes.push_back(line->Slot(m).Log().Size());
      return sizes;
    }();
    EXPECT_EQ(handle->Send(request).osError, 0u);
    for (int m = 1; m <= 8; ++m) {
      EXPECT_EQ(line->Slot(m).Log().Size(), before[static_cast<size_t>(m - 1)] + (m == n ? 1 : 0))
          << "command for slot " << n << " seen by slot " << m;
    }
  }

  auto source = std::make_shared<plat::InjectedDeviceChangeSource>();
  line->SetChangeListener([&](const std::string& link, bool arrived) {
    source->Raise(arrived ? plat::DeviceChange::Arrival : plat::DeviceChange::Removal, link);
  });
  Events events;
  plat::DeviceChangeWatcher watcher(source);
  ASSERT_TRUE(watcher.Start([&](const plat::DeviceChangeEvent& e) { events.Add(e); }));
  const std::string third = record->map[2].link;
  line->Disconnect(3);
  writer.Write(UsbTreeOf(*line));
  line->Reconnect(3);
  writer.Write(UsbTreeOf(*line));
  const auto seen = events.WaitFor(2);
  watcher.Stop();
  EXPECT_EQ(seen, (std::vector<plat::DeviceChangeEvent>{{plat::DeviceChange::Removal, third},
                                                        {plat::DeviceChange::Arrival, third}}));
  holder->gLib_ListQxDevice(record.get());
  EXPECT_EQ(std::string(record->map[2].link), third);
  EXPECT_EQ(messages_->Count(), 0u);
  ResetDeviceLibraryForTest();
}

}  // namespace
}  // namespace sim
