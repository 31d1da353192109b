// A pass binds every slot to its port before it posts a worker: a device change
// while the workers are posted (a refill of the port record whose entries now
// start one port later) moves no slot onto its neighbour's drive, and a slot
// whose port lost its disk fails alone.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "device/DriveCommand.h"
#include "device/Globals.h"
#include "run/StationPass.h"
#include "support/RootMapFill.h"

namespace {

using Entries = testsupport::MapEntryList;

const std::string kMarker = "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
const std::string kLinkA = "/sys/devices/usb1/1-1/1-1.1/block/sdb" + kMarker;
const std::string kLinkB = "/sys/devices/usb1/1-1/1-1.2/block/sdc" + kMarker;
const std::string kLinkC = "/sys/devices/usb1/1-1/1-1.3/block/sdd" + kMarker;

void Refill(const Entries& entries) { testsupport::RefillRootMap(entries); }

class SlotPortBindingTest : public ::testing::Test {
 protected:
  ~SlotPortBindingTest() override {
    Refill({});
    g_bU2AMode = savedMode_;
  }
  uint8_t savedMode_ = g_bU2AMode;
};

// The path each slot's command object opens once the table has changed.
std::vector<std::string> PathsAfterTheChange(const std::vector<PassSlot>& slots) {
  std::vector<std::string> paths;
  for (const PassSlot& slot : slots) {
    CDriveCommand command(slot.port, TransportMode::U2A);
    command.BindPort(slot.portCode);
    paths.push_back(command.CurrentDevicePath());
  }
  return paths;
}

TEST_F(SlotPortBindingTest, ADeviceChangeWhileTheWorkersArePostedMovesNoSlot) {
  g_bU2AMode = 1;
  Refill({{"1101", kLinkA}, {"1102", kLinkB}, {"1103", kLinkC}});
  std::vector<PassSlot> slots = {{1, 1}, {2, 2}, {3, 3}};
  BindSlotPorts(slots);
  ASSERT_EQ(slots[0].portCode, "1101");
  ASSERT_EQ(slots[1].portCode, "1102");
  ASSERT_EQ(slots[2].portCode, "1103");

  // Slot 1's bridge leaves the bus, and the new table starts at the next port.
  Refill({{"1102", kLinkB}, {"1103", kLinkC}});
  BindSlotPorts(slots);  // a slot bound once stays bound
  EXPECT_EQ(PathsAfterTheChange(slots), (std::vector<std::string>{"", kLinkB, kLinkC}));

  // A slot bound by its index only when its worker runs opens its neighbour's
  // drive: the fault the binding prevents.
  std::vector<PassSlot> late = {{2, 2}};
  EXPECT_EQ(PathsAfterTheChange(late), (std::vector<std::string>{kLinkC}));
}

TEST_F(SlotPortBindingTest, TesterBoardsAreNotBoundToPorts) {
  g_bU2AMode = 0;
  Refill({{"1101", kLinkA}});
  std::vector<PassSlot> slots = {{1, 1}};
  BindSlotPorts(slots);
  EXPECT_EQ(slots[0].portCode, "");
}

}  // namespace
