// The whole U2A chain on a simulated line: the line writes its USB tree, the
// enumeration library (loaded as the pages load it) maps ports to disk links, and
// the command object opens those links and reaches each slot's own drive.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "device/DeviceLibrary.h"
#include "device/DriveCommand.h"
#include "device/Globals.h"
#include "platform/TransportRegistry.h"
#include "sim/SimBytes.h"
#include "sim/SimLine.h"
#include "sim/TarnelSysfsFixture.h"
#include "support/ScopedVirtualClock.h"

namespace {

namespace fs = std::filesystem;

class LineUsbTreeTest : public simtest::TarnelSysfsFixture {
 protected:
  LineUsbTreeTest() {
    sim::Scenario scenario;
    std::string error;
    EXPECT_TRUE(
        sim::ParseScenario("[line]\nslots = 8\nmode = u2a\n[defaults]\nserial = TREE-{slot}\n"
                           "[slot 4]\nkind = board\n",
                           scenario, error))
        << error;
    scenario.sysfsRoot = dir_.file("sys");
    line_ = sim::SimLine::Create(scenario);
    EXPECT_TRUE(line_->AttachSysfs(std::make_shared<sysfstree::SysfsTreeWriter>(dir_.file("sys"))));
    previous_ = plat::SwapTransport(line_->MakeTransport());
  }
  ~LineUsbTreeTest() override {
    plat::SwapTransport(previous_);
    RefillRootDevice([](ROOT_Device&) { return true; });
    ResetDeviceLibraryForTest();
  }

  void List() { ListRootDevice(); }
  // 1-based mapping index of `link`, 0 when not mapped.
  int IndexOf(const std::string& link) {
    int index = 0;
    WithRootDevice([&](ROOT_Device& record) {
      for (uint32_t i = 0; i < record.mapCount && i < kRootMaxPorts; ++i) {
        if (link == record.map[i].link) index = static_cast<int>(i) + 1;
      }
    });
    return index;
  }

  testsupport::ScopedVirtualClock clock_;
  std::shared_ptr<sim::SimLine> line_;
  std::shared_ptr<plat::IDeviceTransport> previous_;
};

TEST_F(LineUsbTreeTest, EveryMappedLinkReachesItsSlotsDrive) {
  List();
  for (int s = 1; s <= 8; ++s) {
    SCOPED_TRACE("slot " + std::to_string(s));
    sim::SimSlot& slot = line_->Slot(s);
    EXPECT_TRUE(fs::exists(slot.BlockPath()));
    const int index = IndexOf(slot.Link());
    ASSERT_GT(index, 0) << slot.Link();
    CDriveCommand cmd(index, TransportMode::U2A);
    std::vector<uint8_t> id(512);
    if (slot.Kind() == sim::SlotKind::Board) {
      // A tester board on a mapped port takes the converted blocks only as far as
      // a bridge would: it does not speak ATA PASS-THROUGH.
      EXPECT_FALSE(cmd.Identify(id.data()));
      continue;
    }
    ASSERT_TRUE(cmd.Identify(id.data()));
    EXPECT_EQ(sim::GetAtaText(&id[20], 20), slot.Drive().State().serial);
  }
}

TEST_F(LineUsbTreeTest, APulledDriveLeavesTheTreeAndComesBack) {
  std::vector<std::pair<std::string, bool>> events;
  line_->SetChangeListener([&](const std::string& link, bool arrived) { events.emplace_back(link, arrived); });
  const std::string link = line_->Slot(3).Link();
  const std::string block = line_->Slot(3).BlockPath();
  line_->Disconnect(3);
  EXPECT_FALSE(fs::exists(block));
  List();
  EXPECT_EQ(IndexOf(link), 0);
  line_->Reconnect(3);
  EXPECT_TRUE(fs::exists(block));
  List();
  EXPECT_GT(IndexOf(link), 0);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], std::make_pair(link, false));
  EXPECT_EQ(events[1], std::make_pair(link, true));
}

// Slots on hub ports 10 and above carry the codes the library gives them
// ("110A", "1110" ...), so a command object bound to a port keeps it whether the
// table was filled by the library or by the line itself.
TEST_F(LineUsbTreeTest, LibraryAndLineGiveEverySlotTheSameLocationCode) {
  sim::Scenario scenario;
  std::string error;
  ASSERT_TRUE(sim::ParseScenario("[line]\nslots = 20\nmode = u2a\n", scenario, error)) << error;
  scenario.sysfsRoot = dir_.file("sys20");
  auto line = sim::SimLine::Create(scenario);
  ASSERT_TRUE(line->AttachSysfs(std::make_shared<sysfstree::SysfsTreeWriter>(dir_.file("sys20"))));
  testsupport::ScopedEnv root("FERRO_SYSFSROOT", dir_.file("sys20"));
  List();
  auto own = std::make_unique<ROOT_Device>();
  line->FillRootDevice(*own);

  for (int s = 1; s <= 20; ++s) {
    SCOPED_TRACE("slot " + std::to_string(s));
    const sim::SimSlot& slot = line->Slot(s);
    const int index = IndexOf(slot.Link());
    ASSERT_GT(index, 0);
    MapEntryText listed;
    ASSERT_TRUE(ReadMapEntry(static_cast<size_t>(index - 1), listed));
    EXPECT_EQ(listed.name, slot.PortName());
    EXPECT_EQ(own->map[s - 1].name, slot.PortName());
    EXPECT_EQ(own->map[s - 1].link, slot.Link());
  }
  EXPECT_EQ(line->Slot(9).PortName(), "1109");
  EXPECT_EQ(line->Slot(10).PortName(), "110A");
  EXPECT_EQ(line->Slot(16).PortName(), "1110");
  EXPECT_EQ(line->Slot(20).PortName(), "1114");
}

// The tree can be written again under another root (the links change) while
// other threads find slots by their links and fill the mapping table: every
// reader sees a whole link, the old or the new one, never a torn one. (Under
// the ThreadSanitizer build this also shows that the links are read under the
// slot's lock.)
TEST_F(LineUsbTreeTest, LinksChangeWhileOtherThreadsLookThemUp) {
  const std::string first = line_->Slot(2).Link();
  ASSERT_TRUE(line_->AttachSysfs(std::make_shared<sysfstree::SysfsTreeWriter>(dir_.file("other"))));
  const std::string second = line_->Slot(2).Link();
  ASSERT_NE(first, second);

  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 4; ++i) {
      line_->AttachSysfs(std::make_shared<sysfstree::SysfsTreeWriter>(dir_.file(i % 2 == 0 ? "sys" : "other")));
    }
    done = true;
  });
  auto record = std::make_unique<ROOT_Device>();
  for (int i = 0; !done || i < 50; ++i) {
    const sim::SimSlot* found = line_->SlotByLink(i % 2 == 0 ? first : second);
    EXPECT_TRUE(found == nullptr || found->Number() == 2);
    line_->FillRootDevice(*record);
    const std::string mapped = record->map[1].link;
    EXPECT_TRUE(mapped == first || mapped == second) << mapped;
  }
  writer.join();
  EXPECT_EQ(line_->SlotByLink(line_->Slot(2).Link())->Number(), 2);
}

}  // namespace
