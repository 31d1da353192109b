// Boot code and bring-up on simulated drives: a firmware drive forced to its boot
// code; the bring-up matrix (code state x station x keep-running-firmware x
// tester or bridge) with what each combination downloads and leaves running; the
// self burn-in refusal; a card state other than ready named in the error; and
// the DOWNLOAD MICROCODE update of a 70,000-byte image (137 blocks, the last
// transfer 9 blocks at offset 128) that runs after the power cycle.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/ByteOrder.h"
#include "engine/IspFixture.h"
#include "sim/DriveReplies.h"
#include "sim/SimTestLine.h"

namespace {

using enginetest::SimLineText;
using enginetest::VendorEntry;

sim::FirmwareImageSpec Spec() {
  sim::FirmwareImageSpec spec;
  spec.name = "SBFM2.00";
  spec.burnerName = "SBBM01.0";
  spec.normalDataBytes = 0x800;
  return spec;
}

class BringUpTest : public enginetest::IspFixture {
 protected:
  // The settings page's engine: probe form for the BIN path, controller supported.
  std::unique_ptr<CMPEngine> PageEngine(simtest::SimTestLine& line, int station, bool keepRunningFw) {
    const int port = line.line().U2AMode() ? 1 : line.slot(1).DriveNumber();
    auto e = CMPEngine::CreateProbeForm(port, 11, ".\\fw\\MP.bin", 0, 0);
    enginetest::UseTransport(*e, line.Mode());
    e->SetStationCode(station);
    e->m_bKeepRunningFw = keepRunningFw ? 1 : 0;
    return e;
  }
  static int Seeds(simtest::SimTestLine& line) {
    int n = 0;
    for (const VendorEntry& v : VendorLog(line, 1)) n += v.subOp == 0x80;
    return n;
  }
};

TEST_F(BringUpTest, ForceToBootCodeLeavesTheBootSelectCleared) {
  simtest::SimTestLine line(SimLineText(1, "tester", "state = production\n"));
  line.clock().Advance(2000);
  auto e = SlotEngine(line, 1);
  ASSERT_TRUE(e->ForceToBootCode()) << e->Result().code << " " << e->Result().message;
  EXPECT_EQ(Drive(line, 1).code, sim::CodeState::BootCode);
  EXPECT_EQ(Drive(line, 1).registers.at(sim::kRegBootSelect), 0u);
  EXPECT_EQ(e->m_bForcedToBootCode, 1);
  ASSERT_TRUE(e->ChkRC(0, false, false, "")) << e->Result().message;

  simtest::SimTestLine refused(SimLineText(1, "tester", "state = production\nfault = vendor=0x60 -> status=2\n"));
  refused.clock().Advance(2000);
  auto f = SlotEngine(refused, 1);
  EXPECT_FALSE(f->ForceToBootCode());
  EXPECT_EQ(f->Result().code, "I_x33");
  EXPECT_EQ(f->Result().message, "Failed! Write4ByteReg command Failed-1 !!");
  EXPECT_EQ(Drive(refused, 1).code, sim::CodeState::Production);
}

TEST_F(BringUpTest, MatrixOfCodeStateStationKeepAndTransport) {
  UseImage(Spec());
  struct Case {
    const char* state;
    int station;
    bool keep;
    sim::CodeState after;
    int seeds;  // PRAM downloads
  } cases[] = {
      {"boot", 1, false, sim::CodeState::Burner, 1},          {"boot", 2, true, sim::CodeState::Burner, 1},
      {"production", 1, false, sim::CodeState::Burner, 1},    {"production", 8, false, sim::CodeState::Burner, 1},
      {"production", 1, true, sim::CodeState::Production, 0}, {"production", 2, false, sim::CodeState::Production, 0},
      {"burnin", 1, false, sim::CodeState::Burner, 1},
  };
  for (simtest::LineKind kind : {simtest::LineKind::Tester, simtest::LineKind::Bridge}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(simtest::KindName(kind)) + " " + c.state + " station " + std::to_string(c.station) +
                   (c.keep ? " keep" : ""));
      simtest::SimTestLine line(SimLineText(1, kind, std::string("state = ") + c.state + "\n"), kind);
      line.clock().Advance(2000);
      auto e = PageEngine(line, c.station, c.keep);
      const bool ok = e->BringUpDevice(true, 0, "", false);
      ASSERT_TRUE(ok) << e->Result().code << " " << e->Result().message << " boxes: " << messages_->Count();
      EXPECT_EQ(Drive(line, 1).code, c.after);
      EXPECT_EQ(Seeds(line), c.seeds);
      // Tester mode ends with the card powered off; a bridge has no power to switch.
      EXPECT_EQ(Drive(line, 1).powered, simtest::IsBridge(kind));
    }
  }
}

TEST_F(BringUpTest, RefusesADriveOnItsSelfBurnInCode) {
  UseImage(Spec());
  simtest::SimTestLine line(SimLineText(1, "tester", "state = burnin\nafter_ready = 50 AB CD\n"));
  line.clock().Advance(2000);
  auto e = PageEngine(line, 1, false);
  EXPECT_FALSE(e->BringUpDevice(true, 0, "", false));
  EXPECT_EQ(e->Result().code, "M_A31");
  EXPECT_EQ(e->Result().message, "Device run on Self Burnin Code");
  EXPECT_FALSE(Drive(line, 1).powered);
}

// The card state read after the tester reset is not 0x50: the bring-up names it
// (the card detect that read is made to answer 51 throughout).
TEST_F(BringUpTest, CardStateOtherThanReadyIsNamed) {
  UseImage(Spec());
  // Which card detect reads that state: the last before the first key after the
  // tester reset, counted on a drive that comes up.
  int detects = 0;
  {
    simtest::SimTestLine line(SimLineText(1, "tester", "state = production\n"));
    line.clock().Advance(2000);
    auto e = PageEngine(line, 2, false);
    ASSERT_TRUE(e->BringUpDevice(true, 0, "", false)) << e->Result().message;
    bool testerReset = false;
    for (const sim::LoggedCommand& c : line.slot(1).Log().Entries()) {
      if (c.StartsWith({0x08, 0xF2, 0x90})) testerReset = true;
      if (c.StartsWith({0x08, 0xF2, 0x50})) ++detects;
      if (testerReset && sim::IsAccessKeyCdb(c.cdb.data(), kDefaultAccessKey)) break;
    }
  }
  simtest::SimTestLine line(SimLineText(
      1, "tester", "state = production\nfault = cdb=08F250 at=" + std::to_string(detects) + " -> fill=0x51\n"));
  line.clock().Advance(2000);
  auto e = PageEngine(line, 2, false);
  EXPECT_FALSE(e->BringUpDevice(true, 0, "", false));
  EXPECT_EQ(e->Result().code, "I_A24");
  EXPECT_EQ(e->Result().message, "Bring up device: card state 0x51 is not ready !!");
}

TEST_F(BringUpTest, MicrocodeUpdateOf70000Bytes) {
  sim::FirmwareImageSpec spec = Spec();
  spec.name = "SBFM3.00";
  spec.sections = {{{0x0, 0x8000}}};
  spec.normalDataBytes = 70000 - 512 - (0x4000 + 0x8000) - 0x4000;
  const std::vector<uint8_t> image = sim::BuildImage(spec);
  ASSERT_EQ(image.size(), 70000u);
  UseImage(spec);
  simtest::SimTestLine line(SimLineText(1, "tester", "state = production\n"));
  line.clock().Advance(2000);
  auto e = SlotEngine(line, 1);
  ASSERT_TRUE(e->ISPMicroCode()) << e->Result().code << " " << e->Result().message;

  std::vector<std::string> transfers;
  for (const sim::LoggedCommand& c : line.slot(1).Log().Entries()) {
    // Tunnel block: [4] ATA command, [6] count low, [7] count high, [8] [9] block offset.
    if (c.cdb[0] == 0x08 && c.cdb[4] == 0x92)
      transfers.push_back(std::to_string(c.cdb[6] | c.cdb[7] << 8) + "@" + std::to_string(c.cdb[8] | c.cdb[9] << 8) +
                          " " + std::to_string(c.length));
  }
  EXPECT_EQ(transfers, (std::vector<std::string>{"128@0 65536", "9@128 4608"}));
  line.clock().Advance(3000);
  EXPECT_EQ(Drive(line, 1).features.microcodeUpdates, 1);
  EXPECT_EQ(line.slot(1).Drive().RunningName(), "SBFM3.00") << "active after the power cycle";
}

}  // namespace
