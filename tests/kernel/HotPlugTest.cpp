// Disks coming and going on a real kernel: the watcher's reports (through the
// guest's udev), tester-mode drive numbers bound to their boards while another
// disk goes and comes, and a disk pulled in the middle of a command. The disks
// these tests pull are put back on their ports before each test ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/DriveCommand.h"
#include "device/TesterBinding.h"
#include "kernel/RigGuest.h"
#include "platform/DeviceChangeWatcher.h"
#include "platform/DiskLink.h"
#include "platform/DriveNumbering.h"
#include "platform/SgIoTransport.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int DriveNumberOf(const std::string& disk) {
  const std::vector<plat::SystemDisk> disks = plat::ListSystemDisks("/sys");
  for (size_t i = 0; i < disks.size(); ++i)
    if (disks[i].name == disk) return static_cast<int>(i);
  return -1;
}

bool Ok(const std::string& answer) { return answer.find("\"return\"") != std::string::npos; }

// Pulls the usb-storage device `id` and waits until its disk is gone.
bool Unplug(const std::string& id, const std::string& serial) {
  return Ok(rig::Qmp(R"({"execute":"device_del","arguments":{"id":")" + id + R"("}})")) &&
         rig::WaitUntil([&] { return rig::DiskNameOfSerial(serial).empty(); }, 30s);
}

// Plugs a usb-storage disk on `port` of xhci.0 with a block node over `image`
// (a host path), and waits until its disk is there.
bool Plug(const std::string& id, const std::string& image, const std::string& port, const std::string& serial,
          const std::string& extraDriver = "") {
  const std::string node = id + "-node";
  const std::string file = extraDriver.empty() ? R"({"driver":"file","filename":")" + image + R"("})" : extraDriver;
  if (!Ok(rig::Qmp(R"({"execute":"blockdev-add","arguments":{"driver":"raw","node-name":")" + node + R"(","file":)" +
                   file + "}}")))
    return false;
  return Ok(rig::Qmp(R"({"execute":"device_add","arguments":{"driver":"usb-storage","id":")" + id +
                     R"(","bus":"xhci.0","port":")" + port + R"(","drive":")" + node + R"(","serial":")" + serial +
                     R"("}})")) &&
         rig::WaitUntil([&] { return !rig::DiskNameOfSerial(serial).empty(); }, 60s);
}

// The guest's udev, started once from the host's package (the rig says where).
bool StartUdev() {
  static const bool started = [] {
    std::ifstream in(rig::RunFolder() + "/udevd");
    std::string udevd;
    if (!std::getline(in, udevd) || udevd.empty()) return false;
    return rig::Shell("mkdir -p /run/udev && " + udevd + " --daemon >/dev/null 2>&1") == 0;
  }();
  return started;
}

class EventLog {
 public:
  void Add(const plat::DeviceChangeEvent& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(event);
  }
  bool Has(plat::DeviceChange change, const std::string& disk) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : events_)
      if (e.change == change && plat::DiskLinkDiskName(e.link) == disk) return true;
    return false;
  }
  std::string LinkOf(plat::DeviceChange change, const std::string& disk) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& e : events_)
      if (e.change == change && plat::DiskLinkDiskName(e.link) == disk) return e.link;
    return {};
  }

 private:
  std::mutex mutex_;
  std::vector<plat::DeviceChangeEvent> events_;
};

TEST(KernelHotPlug, TheWatcherReportsTheArrivalAndRemovalOfADiskWithItsLink) {
  RIG_REQUIRE_GUEST();
  if (!StartUdev()) GTEST_SKIP() << "no udev for the guest";
  auto source = plat::MakeUdevDeviceChangeSource("/sys");
  ASSERT_NE(source, nullptr);
  EventLog log;
  plat::DeviceChangeWatcher watcher(source);
  ASSERT_TRUE(watcher.Start([&](const plat::DeviceChangeEvent& e) { log.Add(e); }));

  ASSERT_EQ(rig::Shell("truncate -s 16M " + rig::RunFolder() + "/hot.img"), 0);
  ASSERT_TRUE(Plug("hot", rig::HostRunFolder() + "/hot.img", "1.7", "RIGHOT"));
  const std::string disk = rig::DiskNameOfSerial("RIGHOT");
  ASSERT_TRUE(rig::WaitUntil([&] { return log.Has(plat::DeviceChange::Arrival, disk); }, 30s));
  const std::string link = log.LinkOf(plat::DeviceChange::Arrival, disk);
  EXPECT_NE(link.find("/1-1/1-1.7/1-1.7:1.0/"), std::string::npos) << link;
  EXPECT_EQ(fs::canonical(plat::DiskLinkBlockPath(link)), fs::canonical("/sys/block/" + disk));

  ASSERT_TRUE(Unplug("hot", "RIGHOT"));
  EXPECT_TRUE(rig::WaitUntil([&] { return log.Has(plat::DeviceChange::Removal, disk); }, 30s));
  EXPECT_EQ(log.LinkOf(plat::DeviceChange::Removal, disk), link);
  watcher.Stop();
}

// INQUIRY of the unit serial number page: which disk a command really reached.
std::string SerialThroughCommand(int driveNumber) {
  CDriveCommand command(driveNumber, TransportMode::Tester);
  uint8_t cdb[16] = {0x12, 0x01, 0x80, 0x00, 0xFF};
  uint8_t page[255] = {};
  const int result = command.SendCommand(driveNumber, cdb, true, page, sizeof page, 10);
  if (result != 0 && result != static_cast<int>(plat::kErrorIoDevice)) return "error " + std::to_string(result);
  std::string serial(reinterpret_cast<const char*>(page + 4), page[3]);
  while (!serial.empty() && (serial.back() == ' ' || serial.back() == '\0')) serial.pop_back();
  return serial;
}

TEST(KernelHotPlug, TesterDriveNumbersStayBoundToTheirBoardsWhenAnotherDiskGoesAndComes) {
  RIG_REQUIRE_GUEST();
  auto transport = std::make_shared<plat::SgIoTransport>(plat::SgIoOptions{});
  plat::SetTransport(transport);
  ClearTesterBindings();
  // The slot disk's number and identity, as discovery records them.
  const int slot = DriveNumberOf(rig::DiskNameOfSerial("RIGSLOT"));
  ASSERT_GE(slot, 0);
  plat::DiskIdentity identity;
  uint32_t error = 0;
  ASSERT_TRUE(transport->QueryIdentity("\\\\.\\PhysicalDrive" + std::to_string(slot), identity, error));
  BindTesterDrive(slot, identity);
  EXPECT_EQ(SerialThroughCommand(slot), "RIGSLOT");

  // A disk listed before the slot's leaves: the numbers after it move down.
  const std::string gone = rig::DiskNameOfSerial("RIGXHUB12");
  ASSERT_LT(DriveNumberOf(gone), slot) << "the layout lists the hub disk first";
  ASSERT_TRUE(Unplug("xhub12", "RIGXHUB12"));
  EXPECT_NE(DriveNumberOf(rig::DiskNameOfSerial("RIGSLOT")), slot);
  EXPECT_EQ(SerialThroughCommand(slot), "RIGSLOT") << "the bound number follows its board";

  // It comes back (on its own port): the slot still reaches its own disk.
  ASSERT_TRUE(Plug("xhub12b", rig::HostRunFolder() + "/xhub12.img", "1.2", "RIGXHUB12"));
  EXPECT_EQ(SerialThroughCommand(slot), "RIGSLOT");
  ClearTesterBindings();
  plat::SetTransport(nullptr);
}

// Counts the requests that reach the transport below.
class CountingTransport : public plat::IDeviceTransport {
 public:
  explicit CountingTransport(std::shared_ptr<plat::IDeviceTransport> inner) : inner_(std::move(inner)) {}
  std::unique_ptr<plat::IDeviceHandle> Open(const std::string& path, uint32_t& osError) override {
    auto handle = inner_->Open(path, osError);
    if (!handle) return nullptr;
    return std::make_unique<Handle>(std::move(handle), sends_);
  }
  bool QueryDeviceNumber(const std::string& path, uint32_t& number, uint32_t& osError) override {
    return inner_->QueryDeviceNumber(path, number, osError);
  }
  int Sends() const { return sends_.load(); }

 private:
  struct Handle : plat::IDeviceHandle {
    Handle(std::unique_ptr<plat::IDeviceHandle> inner, std::atomic<int>& sends)
        : inner_(std::move(inner)), sends_(sends) {}
    plat::ScsiResult Send(const plat::ScsiRequest& request) override {
      ++sends_;
      return inner_->Send(request);
    }
    std::unique_ptr<plat::IDeviceHandle> inner_;
    std::atomic<int>& sends_;
  };
  std::shared_ptr<plat::IDeviceTransport> inner_;
  std::atomic<int> sends_{0};
};

TEST(KernelHotPlug, ADiskPulledDuringACommandEndsItWithAnErrorWithinItsTimeOutAndItIsNotSentAgain) {
  RIG_REQUIRE_GUEST();
  // A disk whose every request takes 8 s in QEMU.
  ASSERT_TRUE(Plug("slow", "", "1.8", "RIGSLOW",
                   R"({"driver":"null-co","size":16777216,"latency-ns":8000000000,"read-zeroes":true})"));
  const int number = DriveNumberOf(rig::DiskNameOfSerial("RIGSLOW"));
  ASSERT_GE(number, 0);
  auto counting = std::make_shared<CountingTransport>(std::make_shared<plat::SgIoTransport>(plat::SgIoOptions{}));
  plat::SetTransport(counting);

  constexpr uint32_t kTimeOut = 30;
  auto pending = std::async(std::launch::async, [&] {
    CDriveCommand command(number, TransportMode::Tester);
    uint8_t read16[16] = {0x88, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0, 8, 0, 0};  // READ(16), LBA 4096, 8 blocks
    std::vector<uint8_t> data(8 * 512);
    const auto start = std::chrono::steady_clock::now();
    const int result =
        command.SendCommand(number, read16, true, data.data(), static_cast<uint32_t>(data.size()), kTimeOut);
    return std::make_pair(result, std::chrono::steady_clock::now() - start);
  });
  std::this_thread::sleep_for(2s);  // the read is waiting on the device
  EXPECT_TRUE(Unplug("slow", "RIGSLOW"));
  ASSERT_EQ(pending.wait_for(std::chrono::seconds(kTimeOut + 10)), std::future_status::ready);
  const auto [result, took] = pending.get();
  plat::SetTransport(nullptr);
  // usb-storage ends the request it was running when the port goes: the kernel
  // reports it aborted (31); a request queued after the disk left gets 1167.
  EXPECT_TRUE(result == static_cast<int>(plat::kErrorGenFailure) ||
              result == static_cast<int>(plat::kErrorDeviceNotConnected))
      << "the command ended with " << result;
  EXPECT_LT(took, std::chrono::seconds(kTimeOut));
  EXPECT_EQ(counting->Sends(), 1) << "the command was sent again";
}

}  // namespace
