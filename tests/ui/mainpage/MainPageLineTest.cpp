// The main page's slot logic on simulated lines: the Scan's identify through the
// real enumeration library, a tester-mode arrival during a pass, and a U2A pass
// whose neighbour is pulled while another drive is plugged into an earlier port.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "device/DeviceLibrary.h"
#include "device/DriveCommand.h"
#include "device/FolderHelpers.h"
#include "device/Globals.h"
#include "device/SataTester.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "platform/TransportRegistry.h"
#include "sim/SimBytes.h"
#include "sim/SimLine.h"
#include "sim/SimTestLine.h"
#include "sim/TarnelSysfsFixture.h"
#include "support/ScopedVirtualClock.h"
#include "sysfstree/SysfsTreeWriter.h"
#include "ui/mainpage/MainPageSlots.h"

using namespace mainpage;

namespace {

// A latch the pass threads wait on while the test changes the line.
class Latch {
 public:
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = false;
};

// The serial a command object reads, or "" when the identify fails.
std::string SerialThrough(CDriveCommand& cmd) {
  std::vector<uint8_t> id(512);
  if (!cmd.Identify(id.data())) return {};
  return sim::GetAtaText(&id[20], 20);
}

class U2ALineTest : public simtest::TarnelSysfsFixture {
 protected:
  explicit U2ALineTest(const std::string& extra = "") : savedPage_(g_nCurrentPage.load()) {
    g_nCurrentPage = kMainPageNumber;
    plat::SetDriveRoot('C', dir_.file("drive_c"));
    MakeDirectoryPath(kMappingFolder);
    sim::Scenario scenario;
    std::string error;
    EXPECT_TRUE(sim::ParseScenario("[line]\nslots = 9\nmode = u2a\n[defaults]\nserial = LINE-{slot}\n" + extra,
                                   scenario, error))
        << error;
    scenario.sysfsRoot = dir_.file("sys");
    line_ = sim::SimLine::Create(scenario);
    EXPECT_TRUE(line_->AttachSysfs(std::make_shared<sysfstree::SysfsTreeWriter>(dir_.file("sys"))));
    previous_ = plat::SwapTransport(line_->MakeTransport());
    page_ = std::make_unique<CMainPageSlots>();
    page_->Configure(true, kMappingByHub, 8);
  }
  ~U2ALineTest() override {
    page_.reset();
    plat::SwapTransport(previous_);
    RefillRootDevice([](ROOT_Device&) { return true; });
    g_SlotPort.Clear();
    g_nCurrentPage = savedPage_;
    plat::ResetPathConfig();
    plat::InvalidateProfileCache();
  }
  void ShowIdentifyResults() {
    page_->WaitForThreads();
    clock_->Advance(500);
    page_->Poll();
  }

  testsupport::ScopedVirtualClock clock_;
  std::shared_ptr<sim::SimLine> line_;
  std::shared_ptr<plat::IDeviceTransport> previous_;
  std::unique_ptr<CMainPageSlots> page_;

 private:
  int savedPage_;
};

class ScanIdentifyTest : public U2ALineTest {
 protected:
  ScanIdentifyTest() : U2ALineTest("[slot 3]\nstate = boot\n") {}
};

// The line has 9 drives, the page 8 slots: the ninth drive is left alone, and
// the Scan says so.
TEST_F(ScanIdentifyTest, EveryMappedSlotShowsItsOwnDrive) {
  ASSERT_TRUE(page_->RebuildMapping());
  page_->StartAllSlotIdentify();
  ShowIdentifyResults();
  for (int slot = 1; slot <= 8; ++slot) {
    SCOPED_TRACE(slot);
    const std::string text = page_->StatusBox(slot)->GetText();
    EXPECT_NE(text.find(line_->Slot(slot).Drive().State().serial), std::string::npos) << text;
    EXPECT_EQ(g_SlotPort.Get(slot), slot);
  }
  EXPECT_EQ(g_SlotPort.Get(9), 0) << "beyond the page's slots";
  EXPECT_EQ(page_->StatusBox(9)->GetText(), "");
  const std::vector<std::string> leftAlone = page_->LeftAlone();
  ASSERT_EQ(leftAlone.size(), 1u);
  EXPECT_EQ(leftAlone[0].find("slot 9 (/dev/"), 0u) << leftAlone[0];
  EXPECT_NE(leftAlone[0].find("): beyond the page's 8 slots"), std::string::npos) << leftAlone[0];
  const std::string boot = page_->StatusBox(3)->GetText();
  const std::string bootCapacity = boot.substr(0, boot.find('*'));
  EXPECT_GT(std::stoll(bootCapacity), 1024) << boot;
  EXPECT_EQ(bootCapacity.substr(bootCapacity.size() - 3), " MB") << "the boot code's size shows in MB: " << boot;
  const std::string production = page_->StatusBox(1)->GetText();
  EXPECT_NE(production.substr(0, production.find('*')).find(" MB"), std::string::npos)
      << "8 slots: size in MB, then in GB with the chosen capacity: " << production;
  EXPECT_EQ(page_->StatusBox(10)->GetText(), "");
  EXPECT_FALSE(page_->TimerArmed(kTimerIdentify)) << "every mapped slot has its text";
}

// Mapping by drive number keeps each row's port from Scan to Scan: a file whose
// two rows hold one port would give its disk two slots. Scan maps nothing and
// Start refuses, both naming the file and the rows; once the file is corrected
// the Scan maps again.
TEST_F(ScanIdentifyTest, AMappingFileThatGivesOneDiskTwoSlotsIsRefused) {
  page_->Configure(true, kMappingByDriveNo, 8);
  ASSERT_TRUE(page_->RebuildMapping());
  EXPECT_EQ(page_->MappingRefusal(), "");
  const std::string node = plat::GetProfileString("Port2", "PortNode", "", kAutoMappingPath, 260);
  ASSERT_FALSE(node.empty());
  const std::string ownNode = plat::GetProfileString("Port5", "PortNode", "", kAutoMappingPath, 260);
  ASSERT_TRUE(plat::WritePrivateProfileString("Port5", "PortNode", node.c_str(), kAutoMappingPath));

  EXPECT_FALSE(page_->RebuildMapping());
  const std::string refusal = page_->Refusal();
  EXPECT_EQ(refusal.rfind(plat::ToHostPath(kAutoMappingPath) + ": rows Port2 and Port5 both hold port " + node, 0), 0u)
      << refusal;
  EXPECT_EQ(page_->MappingRefusal(), refusal) << "Start makes the same check";
  for (int slot = 1; slot <= kMappingRows; ++slot) {
    EXPECT_EQ(page_->Slots().Get(slot), 0) << "slot " << slot;
    EXPECT_EQ(g_SlotPort.Get(slot), 0) << "slot " << slot;
  }
  EXPECT_EQ(plat::GetProfileString("Port5", "PortNode", "", kAutoMappingPath, 260), node)
      << "the file is left as it is";

  // Mapping by hub writes every row from the enumeration: nothing to refuse.
  page_->Configure(true, kMappingByHub, 8);
  EXPECT_EQ(page_->MappingRefusal(), "");
  page_->Configure(true, kMappingByDriveNo, 8);
  ASSERT_TRUE(plat::WritePrivateProfileString("Port5", "PortNode", ownNode.c_str(), kAutoMappingPath));
  EXPECT_TRUE(page_->RebuildMapping());
  EXPECT_EQ(page_->Refusal(), "");
  EXPECT_NE(page_->Slots().Get(1), 0);
}

TEST_F(ScanIdentifyTest, DriveThatCannotBeOpenedShowsError) {
  page_->RebuildMapping();
  IdentifyRequest request;
  request.port = 40;  // no such mapping entry
  EXPECT_EQ(IdentifySlot(request), "Error");
  request.port = 2;
  EXPECT_NE(IdentifySlot(request), "Error");
}

// Arrivals in quick succession are placed in their order: the tables that stay are
// those of the latest enumeration, and each arrived drive gets its identify.
TEST_F(ScanIdentifyTest, ArrivalsInQuickSuccessionLeaveTheNewestTables) {
  for (int slot = 1; slot <= 9; ++slot) line_->Disconnect(slot);
  ASSERT_TRUE(page_->RebuildMapping());
  for (int slot : {6, 2, 8, 4}) {
    line_->Reconnect(slot);
    clock_->Advance(60'000);  // the plugged drive has started before its arrival is seen
    page_->OnDeviceChange(plat::DeviceChange::Arrival, line_->Slot(slot).Link());
  }
  ShowIdentifyResults();
  MappingTables fresh;
  ASSERT_TRUE(RebuildPortMapping(CopyRootMapEntries(), kMappingByHub, fresh, kAutoMappingPath));
  EXPECT_EQ(g_SlotPort.Snapshot(), fresh.slotPort);
  // By hub each arrival sits at its port's place in the enumeration of its moment.
  // An identify reaches the drive that arrived, even when a later arrival moved the
  // enumeration indexes: a slot shows its own drive or nothing, never another's.
  // (A drive whose place moved after its identify is not identified again.)
  const MapEntries map = CopyRootMapEntries();
  for (size_t i = 0; i < map.size() && i < 24; ++i) {
    const std::string text = page_->StatusBox(static_cast<int>(i) + 1)->GetText();
    if (text.empty()) continue;
    ASSERT_TRUE(IsDiskEntry(map[i])) << i << ": " << text;
    const std::string serial = line_->SlotByLink(map[i].link)->Drive().State().serial;
    EXPECT_NE(text.find(serial), std::string::npos) << i << ": " << text;
  }
  int lastIndex = 0;
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i].link == line_->Slot(4).Link()) lastIndex = static_cast<int>(i) + 1;
  ASSERT_GT(lastIndex, 0);
  EXPECT_NE(page_->StatusBox(lastIndex)->GetText().find(line_->Slot(4).Drive().State().serial), std::string::npos)
      << "the last arrival is shown in its slot";
}

// A disk plugged and pulled at once: its removal waits for its arrival's placing,
// so the mapping file keeps no link of a disk that is gone.
TEST_F(ScanIdentifyTest, ADiskPluggedAndPulledAtOnceKeepsNoLink) {
  line_->Disconnect(6);
  ASSERT_TRUE(page_->RebuildMapping());
  const std::string link = line_->Slot(6).Link();
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    line_->Reconnect(6);
    page_->OnDeviceChange(plat::DeviceChange::Arrival, link);
    line_->Disconnect(6);
    page_->OnDeviceChange(plat::DeviceChange::Removal, link);
    page_->WaitForThreads();
    plat::InvalidateProfileCache();
    for (int row = 0; row < kMappingRows; ++row)
      EXPECT_NE(plat::GetProfileString("Port" + std::to_string(row), "SymbolicLink", "", kAutoMappingPath), link)
          << "row " << row;
  }
}

// A drive pulled after the Scan and plugged back is placed as soon as its disk is
// seen, while it still starts (busy, it answers no command): its identify waits
// for the start, and the box of its own port shows it; no other box changes.
TEST_F(ScanIdentifyTest, ADrivePluggedBackIsIdentifiedOnceItHasStarted) {
  ASSERT_TRUE(page_->RebuildMapping());
  page_->StartAllSlotIdentify();
  ShowIdentifyResults();
  const std::string link = line_->Slot(6).Link();
  line_->Disconnect(6);
  page_->OnDeviceChange(plat::DeviceChange::Removal, link);
  page_->WaitForThreads();
  line_->Reconnect(6);
  page_->OnDeviceChange(plat::DeviceChange::Arrival, link);
  ShowIdentifyResults();
  EXPECT_EQ(g_SlotPort.Get(6), 6);
  for (int slot = 1; slot <= 8; ++slot) {
    SCOPED_TRACE(slot);
    const std::string text = page_->StatusBox(slot)->GetText();
    EXPECT_NE(text.find(line_->Slot(slot).Drive().State().serial), std::string::npos) << text;
  }
}

class U2APassTest : public U2ALineTest {
 protected:
  U2APassTest() : U2ALineTest("[slot 1]\nconnected = no\n") {}
};

// The hub's first port is empty: slot 1 has no drive and slots 2 to 8 run, each
// on its own port. The drive of slot 5 is pulled and a drive is plugged into the
// hub's first port (which, when the map started at the first disk, shifted every
// enumeration index). Only slot 5 fails.
TEST_F(U2APassTest, PullingOneDriveAndPluggingAnEarlierPortFailsOnlyThePulledSlot) {
  ASSERT_TRUE(page_->RebuildMapping());
  const int first = 2, last = 8;
  Latch changed;
  std::vector<int> passed(last + 1, 0);
  std::vector<std::thread> pass;
  EXPECT_EQ(g_SlotPort.Get(1), 0) << "the empty first port is slot 1, without a drive";
  for (int slot = first; slot <= last; ++slot) {
    ASSERT_EQ(g_SlotPort.Get(slot), slot);
    pass.emplace_back([&, slot] {
      plat::TimelineScope timeline(slot);
      CDriveCommand cmd(g_SlotPort.Get(slot), TransportMode::U2A);
      const std::string serial = SerialThrough(cmd);
      changed.Wait();
      bool same = !serial.empty();
      for (int i = 0; i < 3; ++i) same = same && SerialThrough(cmd) == serial;
      passed[static_cast<size_t>(slot)] = same ? 1 : 0;
    });
  }
  const std::string pulled = line_->Slot(5).Link();
  line_->Disconnect(5);
  page_->OnDeviceChange(plat::DeviceChange::Removal, pulled);
  line_->Reconnect(1);
  page_->OnDeviceChange(plat::DeviceChange::Arrival, line_->Slot(1).Link());
  page_->WaitForThreads();
  EXPECT_EQ(g_SlotPort.Get(1), 1) << "the new drive takes its own port's slot";
  changed.Open();
  for (std::thread& t : pass) t.join();
  for (int slot = first; slot <= last; ++slot) EXPECT_EQ(passed[static_cast<size_t>(slot)], slot == 5 ? 0 : 1) << slot;
}

// Tester mode: the slot table holds the boards' drive numbers; a USB disk that
// arrives during a pass changes neither table and identifies nothing.
TEST(TesterModeArrival, LeavesTheSlotTableAndTheNextPassReachesTheSameBoards) {
  testsupport::TempDir dir;
  testsupport::ScopedCurrentDir cwd(dir.path());
  plat::SetDriveRoot('C', dir.file("drive_c"));
  MakeDirectoryPath(kMappingFolder);
  const int savedPage = g_nCurrentPage;
  g_nCurrentPage = kMainPageNumber;
  simtest::SimTestLine line("[line]\nslots = 8\nmode = tester\n[defaults]\nserial = BOARD-{slot}\n");
  CSataTester tester;
  ASSERT_TRUE(tester.DetectSATATesters());
  CMainPageSlots page;
  page.Configure(false, kMappingByHub, 8);
  int identifies = 0;
  page.SetIdentify([&](const IdentifyRequest&) {
    ++identifies;
    return std::string("X");
  });
  page.SetEnumerate([] {
    RefillRootDevice([](ROOT_Device& record) {
      record.mapCount = 1;
      SetRootText(record.map[0].name, "11");
      SetRootText(record.map[0].link, "/sys/devices/usb1/1-1/1-1:1.0/host9/block/sdx#{disk}");
      return true;
    });
  });
  SlotTable::Values boards{};
  for (int s = 1; s < kSlotTableSize; ++s) boards[static_cast<size_t>(s)] = tester.m_SlotDrive[s];
  page.Slots().Publish(boards);
  SlotPortTable::Values ports{};
  ports[2] = 7;
  g_SlotPort.Publish(ports);

  // One pass: each slot's command object reaches the drive of its table entry.
  auto runPass = [&](std::vector<std::string>& serials, Latch* during) {
    serials.assign(9, std::string());
    std::vector<std::thread> threads;
    for (int slot = 1; slot <= 8; ++slot) {
      threads.emplace_back([&serials, &page, during, slot] {
        plat::TimelineScope timeline(slot);
        CDriveCommand cmd(page.Slots().Get(slot), TransportMode::Tester);
        if (during) during->Wait();
        serials[static_cast<size_t>(slot)] = SerialThrough(cmd);
      });
    }
    return threads;
  };
  Latch arrived;
  std::vector<std::string> serials, nextSerials;
  std::vector<std::thread> threads = runPass(serials, &arrived);
  page.OnDeviceChange(plat::DeviceChange::Arrival, "/sys/devices/usb1/1-1/1-1:1.0/host9/block/sdx#{disk}");
  page.WaitForThreads();
  arrived.Open();
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(page.Slots().Snapshot(), boards);
  EXPECT_EQ(g_SlotPort.Snapshot(), ports);
  EXPECT_EQ(identifies, 0);
  EXPECT_FALSE(page.TimerArmed(kTimerIdentify));
  std::vector<std::thread> next = runPass(nextSerials, nullptr);
  for (std::thread& t : next) t.join();
  for (int slot = 1; slot <= 8; ++slot) {
    EXPECT_EQ(serials[static_cast<size_t>(slot)], line.slot(slot).Drive().State().serial) << slot;
    EXPECT_EQ(nextSerials[static_cast<size_t>(slot)], line.slot(slot).Drive().State().serial) << slot;
  }
  g_SlotPort.Clear();
  g_nCurrentPage = savedPage;
  RefillRootDevice([](ROOT_Device&) { return true; });
  plat::ResetPathConfig();
  plat::InvalidateProfileCache();
}

}  // namespace
