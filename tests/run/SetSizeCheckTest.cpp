// The set size against the flash of the recipe: a size the flash cannot hold is
// refused with both sizes named; the sizes are counted as the info block counts
// them (IDEMA, the LBA override, the percent rule).
#include "run/SetSizeCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SetSizeCheckTest, ASetSizeAboveTheFlashIsRefusedNamingBothSizes) {
  const struct {
    const char* name;
    runstart::SetSizeInputs in;
    uint64_t sectors;
    const char* refusal;  // "" none, else a part of it
  } cases[] = {
      {"no set size", {"", "", "", 65536}, 0, ""},
      {"the capacity choice", {"0", "", "", 65536}, 0, ""},
      {"a size not above 0", {"-5", "", "", 65536}, 0, ""},
      {"60 GB on 64 GiB", {" 60 ", "", "", 65536}, 117'231'408u, ""},
      {"64 GB on 64 GiB", {"64", "", "", 65536}, 125'045'424u, ""},
      {"120 GB on 64 GiB",
       {"120", "", "", 65536},
       234'441'648u,
       "SetSSDSize=120 gives each drive 234441648 sectors (114473 MB), more than its 65536 MB"},
      {"1000 GB on 64 GiB", {"1000", "", "", 65536}, 1'953'525'168u, "(953869 MB), more than its 65536 MB"},
      {"120 GB at 50 % fits", {"120", "", "0.5", 65536}, 125'829'120u, ""},
      {"120 GB at 60 % does not", {"120", "", "0.6", 65536}, 150'994'944u, "150994944 sectors"},
      {"an LBA override that fits", {"120", "100000000", "", 65536}, 100'000'000u, ""},
      {"an LBA override that does not", {"60", "200000000", "", 65536}, 200'000'000u, "200000000 sectors"},
      {"exactly the flash", {"60", "134217728", "", 65536}, 134'217'728u, ""},
      {"one sector more", {"60", "134217729", "", 65536}, 134'217'729u, "134217729 sectors"},
      {"no flash size known", {"1000", "", "", 0}, 1'953'525'168u, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(runstart::SetSizeSectors(c.in), c.sectors);
    const std::string refusal = runstart::SetSizeRefusal(c.in);
    if (std::string(c.refusal).empty()) {
      EXPECT_EQ(refusal, "");
    } else {
      EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
      EXPECT_NE(refusal.find("(Flh_Capacity)"), std::string::npos) << refusal;
    }
  }
}

}  // namespace
