// The slots of a line of real disks as the runner finds them in U2A mode (here
// on a simulated line's sysfs tree through the built Tarnel): every slot of the
// scenario that will not run is said, so that the runner's pass is no pass of
// the line, and the table and the JSON say which.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "device/Globals.h"
#include "device/SataTester.h"
#include "line/LineOutput.h"
#include "platform/TransportRegistry.h"
#include "run/SlotDiscovery.h"
#include "sim/SimLine.h"
#include "sim/TarnelSysfsFixture.h"
#include "sysfstree/SysfsTreeWriter.h"

namespace {

class LineDisksTest : public simtest::TarnelSysfsFixture {
 protected:
  ~LineDisksTest() override {
    if (line_) plat::SwapTransport(previous_);
    RefillRootDevice([](ROOT_Device&) { return true; });
    g_bU2AMode = savedMode_;
  }
  void Line(const std::string& text) {
    sim::Scenario scenario;
    std::string error;
    ASSERT_TRUE(sim::ParseScenario(text, scenario, error)) << error;
    scenario.sysfsRoot = dir_.file("sys");
    std::filesystem::remove_all(scenario.sysfsRoot);  // the tree of this line only
    line_ = sim::SimLine::Create(scenario);
    ASSERT_TRUE(line_->AttachSysfs(std::make_shared<sysfstree::SysfsTreeWriter>(dir_.file("sys"))));
    previous_ = plat::SwapTransport(line_->MakeTransport());
    g_bU2AMode = 1;
  }
  std::shared_ptr<sim::SimLine> line_;
  std::shared_ptr<plat::IDeviceTransport> previous_;
  uint8_t savedMode_ = g_bU2AMode;
};

std::string Printed(void (*print)(std::FILE*, const line::RunSummary&), const line::RunSummary& summary) {
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  print(out, summary);
  std::fclose(out);
  std::string printed(text, size);
  std::free(text);
  return printed;
}

// Each slot runs the drive of its own hub port, whichever ports before it are
// empty: through the library's listing of the line's sysfs tree and through the
// simulated line's own table alike (the runner's and the window's enumerations).
TEST_F(LineDisksTest, EverySlotOfTheScenarioThatWillNotRunIsSaid) {
  struct Case {
    const char* what;
    const char* line;
    int slotCount;
    std::vector<std::string> notRun;  // how each starts
  };
  const Case cases[] = {
      {"every slot has its drive", "[line]\nslots = 8\nmode = u2a\n", 8, {}},
      {"a port without its drive", "[line]\nslots = 8\nmode = u2a\n[slot 6]\nconnected = no\n", 8, {"slot 6: "}},
      {"the first port without its drive",
       "[line]\nslots = 8\nmode = u2a\n[slot 1]\nconnected = no\n",
       8,
       {"slot 1: "}},
      {"the first two ports without their drives",
       "[line]\nslots = 8\nmode = u2a\n[slot 1]\nconnected = no\n[slot 2]\nconnected = no\n",
       8,
       {"slot 1: ", "slot 2: "}},
      {"a drive beyond the scenario's slots", "[line]\nslots = 9\nmode = u2a\n", 8, {"slot 9 (/dev/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Line(c.line);
    const EnumeratePorts byLibrary = EnumerateRealPorts;
    const EnumeratePorts bySimTable = [&] {
      return RefillRootDevice([&](ROOT_Device& record) {
        line_->FillRootDevice(record);
        return true;
      });
    };
    for (const EnumeratePorts& enumerate : {byLibrary, bySimTable}) {
      LineSlotsFound found;
      CSataTester tester;
      std::string error;
      ASSERT_TRUE(FindLineSlots(true, c.slotCount, tester, enumerate, found, error)) << error;
      ASSERT_EQ(found.notRun.size(), c.notRun.size());
      for (size_t i = 0; i < c.notRun.size(); ++i)
        EXPECT_EQ(found.notRun[i].rfind(c.notRun[i], 0), 0u) << found.notRun[i];
      for (const PassSlot& slot : found.slots) {
        MapEntryText entry;
        ASSERT_TRUE(ReadMapEntry(static_cast<size_t>(slot.port - 1), entry));
        EXPECT_EQ(entry.name, line_->Slot(slot.slotNo).PortName()) << "slot " << slot.slotNo << " runs its own port";
        EXPECT_EQ(entry.link, line_->Slot(slot.slotNo).Link());
      }
    }
    plat::SwapTransport(previous_);
    line_.reset();
  }
}

TEST(LineOutputTest, TheSlotsNotRunAreInTheTableAndTheJson) {
  line::RunSummary summary;
  summary.scenario = "healthy-8";
  summary.station = "MP";
  summary.mode = "u2a";
  CStationPass::Outcome passed;
  passed.slotNo = 1;
  passed.verdict = "pass";
  passed.code = "0_00";
  summary.slots = {passed};
  summary.notRun = {"slot 8: no drive on its port"};
  const std::string table = Printed(line::PrintTable, summary);
  EXPECT_NE(table.find("pass 1, fail 0, idle 0, not run 1\n"), std::string::npos) << table;
  EXPECT_NE(table.find("NOT RUN: slot 8: no drive on its port\n"), std::string::npos) << table;
  const std::string json = Printed(line::PrintJson, summary);
  EXPECT_NE(json.find("\"notRun\": [\"slot 8: no drive on its port\"]"), std::string::npos) << json;
  summary.notRun.clear();
  EXPECT_EQ(Printed(line::PrintTable, summary).find("NOT RUN"), std::string::npos);
  EXPECT_EQ(Printed(line::PrintJson, summary).find("notRun"), std::string::npos);
}

}  // namespace
