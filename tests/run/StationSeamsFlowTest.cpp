// Two rules of two stations that must agree for a good drive: the burn-in record
// MP puts into the info block and the one QC expects there, and the size the info
// block gives the drive and the size MP's capacity check expects. Each good drive
// goes through the stations in tester and U2A mode and passes every one.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

// `item` `count` times, comma-separated.
std::string Repeated(const std::string& item, int count) {
  std::string list;
  for (int n = 0; n < count; ++n) list += (n ? "," : "") + item;
  return list;
}

class StationSeamsFlowTest : public LineFlowFixture {
 protected:
  // Runs `station` on every slot; each must end with `code` (0_00: a pass).
  void ExpectEvery(simtest::SimTestLine& line, const char* station, int number, bool u2a, const std::string& code,
                   const std::string& passText = "") {
    SCOPED_TRACE(station);
    Prepare(station, number, u2a, 8);
    for (const auto& [key, value] : params_) SetParam(key.first.c_str(), key.second.c_str(), value);
    for (const auto& [key, value] : tools_) SetTool(key.c_str(), value);
    const auto outcomes = RunPass(line);
    ASSERT_EQ(outcomes.size(), static_cast<size_t>(line.line().SlotCount()));
    for (const auto& slot : outcomes) {
      EXPECT_EQ(slot.verdict, code == "0_00" ? "pass" : "fail") << Describe(slot);
      EXPECT_EQ(slot.code, code) << Describe(slot);
      if (!passText.empty()) { EXPECT_EQ(slot.text.rfind(passText, 0), 0u) << Describe(slot); }
    }
  }
  std::map<std::pair<std::string, std::string>, std::string> params_;  // param.ini keys for every station
  std::map<std::string, std::string> tools_;                           // MPToolSetting.ini [General Info]
};

// Drives back from the burn-in go to ReMP or EraseMP (the sample stations keep
// Check_RDT_Table=0), then to QC: MP puts the drive's burn-in record into the info
// block on that path too, so QC finds the block it builds.
TEST_F(StationSeamsFlowTest, DrivesFromTheBurnInPassReworkStationsAndThenQc) {
  const struct {
    const char* station;
    int number;
    const char* section;
    const char* checkRdtTable;
  } cases[] = {
      {"ReMP", kStationReMP, "05_ReMP", "0"},
      {"EraseMP", kStationEraseMP, "06_EraseMP", "0"},
      {"ReMP", kStationReMP, "05_ReMP", "1"},
  };
  for (const bool u2a : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(u2a ? "bridges, " : "tester boards, ") + c.station +
                   " Check_RDT_Table=" + c.checkRdtTable);
      simtest::SimTestLine line(LineText(4, u2a, "burnin", "burnin = finished\n"), u2a);
      params_ = {{{c.section, "Check_RDT_Table"}, c.checkRdtTable}};
      ExpectEvery(line, c.station, c.number, u2a, "0_00");
      params_.clear();
      ExpectEvery(line, "QC", kStationQC, u2a, "0_00");
      ExpectEvery(line, "FQC", kStationQC, u2a, "0_00");
    }
  }
}

// A drive that still runs its burn-in firmware is judged on its burn-in logs at
// ReMP and EraseMP as at MP, although their sample sections keep
// Check_RDT_Table=0: a burn-in that failed or has not ended fails there with MP's
// code, so QC never stands on a drive whose burn-in failed. A good drive passes
// and carries the burn-in's good mark, which QC checks when asked to.
TEST_F(StationSeamsFlowTest, ReworkStationsJudgeTheBurnInOfADriveOnItsBurnInFirmware) {
  const struct {
    std::string burnIn;  // the drives' burn-in, in the scenario's words
    const char* code;    // at MP, ReMP and EraseMP (0_00: a pass)
  } cases[] = {
      {"burnin = finished", "0_00"},
      {"burnin = finished\nburnin_result = 17", "I_T52"},  // its flash test timed out
      {"burnin = finished\nburnin_result = 19", "I_T55"},  // it found other flash IDs
      {"burnin = finished\nburnin_dram = fail", "D_T07"},
      // 143 burn-in bad blocks on one plane and the factory one: over the limit.
      {"burnin = finished\nbad_blocks = none\nburnin_bad = " + Repeated("0/0/0/2", 143), "F_J10"},
      {"burnin = running", "M_T24"},  // begun, not ended
      {"burnin = none", "M_T18"},     // never begun
  };
  const struct {
    const char* station;
    int number;
  } stations[] = {{"MP", kStationMP}, {"ReMP", kStationReMP}, {"EraseMP", kStationEraseMP}};
  for (const bool u2a : {false, true}) {
    for (const auto& c : cases) {
      for (const auto& s : stations) {
        std::string burnIn = c.burnIn.substr(0, 60);
        for (char& ch : burnIn)
          if (ch == '\n') ch = ';';
        SCOPED_TRACE(std::string(u2a ? "bridges, " : "tester boards, ") + s.station + ", " + burnIn);
        simtest::SimTestLine line(LineText(2, u2a, "burnin", c.burnIn + "\n"), u2a);
        // MP as the sample has it: it judges the burn-in and keeps its table.
        params_ = {{{"04_MP", "Check_RDT_Table"}, "1"}, {{"04_MP", "EraseType"}, "1"}};
        ExpectEvery(line, s.station, s.number, u2a, c.code);
        if (std::string(c.code) != "0_00") continue;
        params_ = {{{"Options", "DoBurnInTest"}, "1"}};
        ExpectEvery(line, "QC", kStationQC, u2a, "0_00");
        params_.clear();
      }
    }
  }
}

// A drive whose burn-in failed and which EraseAll then erased has no burn-in left
// to judge: EraseMP makes it without one and without the burn-in good mark, so QC
// passes it only while its "Check BurnIn Mark" is off.
TEST_F(StationSeamsFlowTest, AnErasedDriveIsMadeWithoutTheBurnInGoodMark) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "bridges" : "tester boards");
    simtest::SimTestLine line(LineText(2, u2a, "burnin", "burnin = finished\nburnin_dram = fail\n"), u2a);
    ExpectEvery(line, "RDTResult", kStationRDTResult, u2a, "D_T07");
    ExpectEvery(line, "EraseAll", kStationEraseAll, u2a, "0_00");
    ExpectEvery(line, "EraseMP", kStationEraseMP, u2a, "0_00");
    ExpectEvery(line, "QC", kStationQC, u2a, "0_00");
    params_ = {{{"Options", "DoBurnInTest"}, "1"}};
    ExpectEvery(line, "QC", kStationQC, u2a, "P_D02");
    params_.clear();
  }
}

// A fixed size with a percent: the info block gives a 60 GB drive at 90 % 60 x 0.9
// x 2,097,152 sectors (55,296 MB), and MP's capacity check expects that size of
// Capacity=60 (and of its limits); QC then finds the size it sets. A Capacity the
// drive was not sized for still fails. The percent shapes a drive only where the
// info block gives it a size: a drive the block leaves its own size (no set size)
// is held to the IDEMA size, percent or not.
TEST_F(StationSeamsFlowTest, TheCapacityCheckSizesTheDriveAsTheInfoBlockDoes) {
  const struct {
    const char* setSize;
    const char* percent;
    const char* capacity;
    const char* maxCapacity;
    const char* minCapacity;
    const char* code;
    const char* passText;
  } cases[] = {
      {"60", "0.9", "60", "0", "0", "0_00", "Pass*55296 MB*54(60) GB*"},
      {"60", "0.9", "60", "64", "60", "0_00", "Pass*55296 MB*54(60) GB*"},  // within 60-64 GB at 90 %
      {"60", "", "60", "64", "60", "0_00", "Pass*57241 MB*55(60) GB*"},     // no percent: the IDEMA size
      {"60", "0.9", "64", "0", "0", "M_T54", ""},                           // not the size it was given
      {"60", "0.9", "default", "58", "40", "M_T54", ""},                    // above 58 GB at 90 %
      {"", "0.9", "60", "0", "0", "0_00", "Pass*57241 MB*55(0) GB*"},       // its own size: no percent
      {"", "0.9", "default", "61", "60", "0_00", "Pass*57241 MB*55(0) GB*"},
      {"", "0.9", "64", "0", "0", "M_T54", ""},
  };
  for (const bool u2a : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(u2a ? "bridges" : "tester boards") + ", SetSSDSize=" + c.setSize +
                   ", SSDSizePercent=" + c.percent + ", Capacity=" + c.capacity + ", MaxCapacity=" + c.maxCapacity +
                   ", MinCapacity=" + c.minCapacity);
      simtest::SimTestLine line(LineText(4, u2a, "boot"), u2a);
      params_ = {{{"Options", "SetSSDSize"}, c.setSize},
                 {{"Options", "MaxCapacity"}, c.maxCapacity},
                 {{"Options", "MinCapacity"}, c.minCapacity}};
      tools_ = {{"SSDSizePercent", c.percent}, {"Capacity", c.capacity}};
      ExpectEvery(line, "MP", kStationMP, u2a, c.code, c.passText);
      if (std::string(c.code) == "0_00") ExpectEvery(line, "QC", kStationQC, u2a, "0_00");
    }
  }
}

}  // namespace
