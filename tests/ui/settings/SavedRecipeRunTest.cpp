// A parameter file written by the settings page drives the MP station on the
// simulated line: the page loads the laid-out recipe, saves it back, and the run
// that follows reaches the verdict the saved keys call for.
#include <gtest/gtest.h>

#include <string>

#include "platform/Profile.h"
#include "run/LineFlowFixture.h"
#include "ui/settings/RecipeReader.h"
#include "ui/settings/RecipeSave.h"
#include "ui/settings/SettingsPageState.h"

namespace {

using linetest::Describe;
using linetest::FinishBurnIn;
using linetest::LineFlowFixture;
using linetest::LineText;

class SavedRecipeRunTest : public LineFlowFixture {
 protected:
  // The MP station laid out and the page opened on it, as the operator finds it.
  settings::SettingsPageState OpenPage(bool u2a) {
    Prepare("MP", kStationMP, u2a);
    SetTool("UseFlashDBFile", "1");
    settings::SettingsPageState page;
    settings::InitialiseSettingsPage(page);
    settings::ActivateSettingsPage(page);
    return page;
  }
  void SaveBack(settings::SettingsPageState& page) {
    ASSERT_TRUE(settings::SaveParameterFile(page, false)) << ::testing::PrintToString(page.messages);
    plat::InvalidateProfileCache();
  }
  static std::string Param(const char* section, const char* key) {
    return plat::GetProfileString(section, key, "", ".\\param.ini", 260);
  }
};

// The page's MP recipe keeps the sample flash (capacity, package count, bin type)
// and always checks the burn-in table: drives back from burn-in pass, drives that
// never ran it are stopped.
TEST_F(SavedRecipeRunTest, SavedMpRecipePassesBurnedInDrivesAndStopsTheOthers) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    settings::SettingsPageState page = OpenPage(u2a);
    ASSERT_GT(page.flashRow, 0) << "the recipe's flash is found in the database";
    SaveBack(page);
    EXPECT_EQ(Param("Flash Info", "Flh_Capacity"), "65536");
    EXPECT_EQ(Param("Flash Info", "Flh_Number"), "4");
    EXPECT_EQ(Param("Flash Info", "Flh_MPBinType"), "AD01");
    EXPECT_EQ(Param("04_MP", "Check_RDT_Table"), "1");

    simtest::SimTestLine line(LineText(4, u2a, "burnin", "[slot 4]\nstate = boot\n"), u2a);
    FinishBurnIn(line);
    const auto outcomes = RunPass(line);
    ASSERT_EQ(outcomes.size(), 4u);
    for (int n = 0; n < 3; ++n) {
      EXPECT_EQ(outcomes[n].verdict, "pass") << Describe(outcomes[n]);
      EXPECT_EQ(outcomes[n].text.rfind("Pass*", 0), 0u) << Describe(outcomes[n]);
    }
    EXPECT_EQ(outcomes[3].code, "M_T50") << Describe(outcomes[3]);
  }
}

// A smaller total capacity typed on the page scales the package count, and the
// run then refuses a drive with more CEs than the recipe names.
TEST_F(SavedRecipeRunTest, SmallerTotalCapacityReachesTheRun) {
  settings::SettingsPageState page = OpenPage(false);
  page.totalCapacity = "32GB";
  SaveBack(page);
  EXPECT_EQ(Param("Flash Info", "Flh_Capacity"), "32768");
  EXPECT_EQ(Param("Flash Info", "Flh_Number"), "2");
  simtest::SimTestLine line(LineText(2, false, "burnin"), false);
  FinishBurnIn(line);
  for (const auto& slot : RunPass(line)) {
    EXPECT_EQ(slot.code, "F_D02") << Describe(slot);
    EXPECT_NE(slot.message.find("INI:2"), std::string::npos) << Describe(slot);
  }
}

}  // namespace
