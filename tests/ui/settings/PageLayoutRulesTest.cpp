// The settings page's layout per station, the controls edit mode enables and the
// CE map boxes.
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/settings/PageLayoutRules.h"

using namespace settings;

namespace {

// 'v' shown, 'h' hidden, '-' left as it was.
char Vis(const LayoutChanges& l, int id) {
  auto it = l.find(id);
  if (it == l.end() || !it->second.visible) return '-';
  return *it->second.visible ? 'v' : 'h';
}
// 'e' enabled, 'd' disabled, '-' left.
char En(const LayoutChanges& l, int id) {
  auto it = l.find(id);
  if (it == l.end() || !it->second.enabled) return '-';
  return *it->second.enabled ? 'e' : 'd';
}
// 'x' checked, 'o' unchecked, '-' left.
char Chk(const LayoutChanges& l, int id) {
  auto it = l.find(id);
  if (it == l.end() || !it->second.checked) return '-';
  return *it->second.checked ? 'x' : 'o';
}

}  // namespace

// One row per station: the controls that tell the stations apart.
TEST(PageLayoutRules, StationTable) {
  using namespace ctl;
  struct Case {
    int station;
    // visible: device type, set SSD size, force to erase, self burn-in table,
    //          burn-in pre-test, burn-in firmware group, RDT group, partial size,
    //          check && keep RDT, RDT fail percents (1815)
    const char* visible;
    // enabled: start serial, serial button, model name, self burn-in table, pre-test
    const char* enabled;
    // checked: self burn-in table, pre-test, check && keep RDT
    const char* checked;
  } cases[] = {
      {kStationEraseAll, "hhvhhhhhhh", "ddd--", "ooo"},  {kStationRDT, "vvvvvvvvhv", "ddddd", "oxo"},
      {kStationRDTResult, "vvhhvhhhhh", "ddd-d", "ooo"},  // force to erase: enabled, not shown
      {kStationMP, "vvvvvhhvhh", "eeedd", "xoo"},        {kStationReMP, "vvvvvhhvvh", "eeedd", "oo-"},
      {kStationEraseMP, "vvvvvhhvvh", "eeedd", "ooo"},   {kStationQC, "vvhhhhhvhh", "dded-", "ooo"},
      {kStationUpdateFW, "vhhhhhhvhh", "eed--", "---"},  {kStationReRDT, "vvvvvvvvhv", "ddddd", "oxo"},
  };
  const int visIds[] = {kDeviceType,    kSetSsdSize, kForceToErase,   kSelfBurnInTable, kBurnInPreTest,
                        kBurnInFwGroup, kRdtGroup,   kUsePartialSize, kCheckKeepRdt,    1815};
  const int enIds[] = {kStartSerialNum, kSerialNumButton, kModelName, kSelfBurnInTable, kBurnInPreTest};
  const int chkIds[] = {kSelfBurnInTable, kBurnInPreTest, kCheckKeepRdt};
  for (const Case& c : cases) {
    const LayoutChanges l = StationLayout(c.station, false);
    std::string vis, en, chk;
    for (int id : visIds) vis += Vis(l, id);
    for (int id : enIds) en += En(l, id);
    for (int id : chkIds) chk += Chk(l, id);
    EXPECT_EQ(vis, c.visible) << "station " << c.station;
    EXPECT_EQ(en, c.enabled) << "station " << c.station;
    EXPECT_EQ(chk, c.checked) << "station " << c.station;
  }
}

// The size group shows the size box and its unit only while "Set SSD Size" is
// checked; stations without the size group hide them either way.
TEST(PageLayoutRules, SsdSizeFollowsItsCheckBox) {
  struct Case {
    int station;
    bool checked;
    char size;
  } cases[] = {
      {kStationMP, true, 'v'},  {kStationMP, false, 'h'},      {kStationRDT, true, 'v'},
      {kStationQC, false, 'h'}, {kStationEraseAll, true, 'h'}, {kStationUpdateFW, true, 'h'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.station << " " << c.checked);
    const LayoutChanges l = StationLayout(c.station, c.checked);
    EXPECT_EQ(Vis(l, ctl::kSsdSize), c.size);
    EXPECT_EQ(Vis(l, ctl::kSsdSizeUnit), c.size);
  }
}

TEST(PageLayoutRules, EditControlsAndCeMap) {
  const auto& edit = EditControlIds();
  auto has = [&](int id) { return std::find(edit.begin(), edit.end(), id) != edit.end(); };
  EXPECT_TRUE(has(ctl::kCeMapEnable));
  EXPECT_TRUE(has(1817));
  EXPECT_TRUE(has(1565));
  EXPECT_FALSE(has(ctl::kUsePartialSize));                       // never enabled
  for (int id : CeMapControlIds()) EXPECT_FALSE(has(id)) << id;  // own rule
  EXPECT_EQ(CeMapControlIds().size(), 18u);

  EXPECT_TRUE(CeBoxesEnabled(true, true));
  EXPECT_FALSE(CeBoxesEnabled(true, false));
  EXPECT_FALSE(CeBoxesEnabled(false, true));

  SettingsPageState state;
  CeMapEnableClicked(state, true);
  state.ceMap = 0x8181;
  CeMapEnableClicked(state, true);
  EXPECT_EQ(state.ceMap, 0x8181);
  CeMapEnableClicked(state, false);
  EXPECT_FALSE(state.ceMapEnable);
  EXPECT_EQ(state.ceMap, 0);
}
