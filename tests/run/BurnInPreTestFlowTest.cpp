// The burn-in pre-test of the RDT station over its recipe: each choice of the
// station's section and of the tool settings, on drives on their boot code and on
// drives on their own code, with every slot's verdict, code and state text.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "device/StationHelpers.h"
#include "run/LineFlowFixture.h"
#include "run/OperationRules.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

class BurnInPreTestFlowTest : public LineFlowFixture {};

TEST_F(BurnInPreTestFlowTest, EachRecipeChoiceOnBootAndOwnCodeDrives) {
  struct Setting {
    bool tool;  // MPToolSetting.ini, else the station's section of param.ini
    const char* key;
    const char* value;
  };
  // The sample recipe's values, set again before each case.
  const Setting laidOut[] = {{true, "Short", "0"},        {true, "Capacity", "default"}, {true, "RDTUseMPBin", "0"},
                             {false, "Do_RDT", "1"},      {false, "EraseType", ""},      {false, "SkipScanBad", "0"},
                             {false, "ForceToErase", "0"}};
  const struct {
    const char* name;
    std::vector<Setting> settings;
    const char* verdict;
    const char* code;
    const char* textStart;  // of the slot's state text
  } cases[] = {
      {"as laid out", {}, "pass", "0_00", "Pass"},
      {"no burn-in run of its own", {{false, "Do_RDT", "0"}}, "pass", "0_00", "Pass"},
      {"forced erase, no bad-block scan",
       {{false, "ForceToErase", "1"}, {false, "SkipScanBad", "1"}},
       "pass",
       "0_00",
       "Pass"},
      {"short run", {{true, "Short", "1"}}, "pass", "0_00", oprules::kShortPassText},
      {"MP image in program RAM", {{true, "RDTUseMPBin", "1"}}, "pass", "0_00", "Pass"},
      {"erase type not a type", {{false, "EraseType", "zz"}}, "fail", oprules::kBadEraseTypeCode, ""},
      {"capacity the drive lacks", {{true, "Capacity", "65"}}, "fail", "M_T54", ""},
  };
  for (const char* state : {"boot", "production"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(state) + ": " + c.name);
      Prepare("RDT", kStationRDT, false);
      std::vector<Setting> settings(std::begin(laidOut), std::end(laidOut));
      settings.insert(settings.end(), c.settings.begin(), c.settings.end());
      for (const Setting& s : settings) {
        if (s.tool) SetTool(s.key, s.value);
        else SetParam("02_RDT", s.key, s.value);
      }
      simtest::SimTestLine line(LineText(2, false, state), false);
      const auto outcomes = RunPass(line);
      ASSERT_EQ(outcomes.size(), 2u);
      for (const auto& slot : outcomes) {
        EXPECT_EQ(slot.verdict, c.verdict) << Describe(slot);
        EXPECT_EQ(slot.code, c.code) << Describe(slot);
        EXPECT_EQ(slot.text.rfind(c.textStart, 0), 0u) << Describe(slot);
      }
    }
  }
}

}  // namespace
