/*
 * Works out which controls of the settings page a test station shows, enables and checks, as data
 * for the caller to apply. StationLayout records BaseState first and then the station's own steps
 * in one map, so a later step overrides an earlier one for the same control and field, and the
 * order of the calls matters. The remaining functions give the id lists for edit mode and the CE
 * map, and keep the CE map value in step with its enable flag.
 */
#include "ui/settings/PageLayoutRules.h"

#include <initializer_list>

namespace settings {

namespace {

// Collects changes by control id through chained calls. The three fields are independent: hiding a
// control leaves its enabled and checked fields alone, and a field that no step sets stays empty.
class Layout {
 public:
  Layout& show(std::initializer_list<int> ids) { return set(ids, &ControlChange::visible, true); }
  Layout& hide(std::initializer_list<int> ids) { return set(ids, &ControlChange::visible, false); }
  Layout& enable(std::initializer_list<int> ids) { return set(ids, &ControlChange::enabled, true); }
  Layout& disable(std::initializer_list<int> ids) { return set(ids, &ControlChange::enabled, false); }
  Layout& check(std::initializer_list<int> ids) { return set(ids, &ControlChange::checked, true); }
  Layout& uncheck(std::initializer_list<int> ids) { return set(ids, &ControlChange::checked, false); }
  // Both ends are included: showRange(1815, 1817) touches 1815, 1816 and 1817.
  Layout& showRange(int first, int last) {
    for (int id = first; id <= last; ++id) changes_[id].visible = true;
    return *this;
  }
  Layout& hideRange(int first, int last) {
    for (int id = first; id <= last; ++id) changes_[id].visible = false;
    return *this;
  }
  LayoutChanges take() { return std::move(changes_); }

 private:
  Layout& set(std::initializer_list<int> ids, std::optional<bool> ControlChange::*field, bool v) {
    for (int id : ids) changes_[id].*field = v;
    return *this;
  }
  LayoutChanges changes_;
};

void BaseState(Layout& l) {
  l.enable({1216}).disable({1217}).enable({1218, 1779}).disable({1520});
  l.show({1561, 1536}).hide({1541, 1219, 1542, 1545, 1224, 1546, 1553, 1567, 1221});
  l.show({1664, 1554, 1530}).disable({1664, 1554, 1530});
  l.show({1641}).hide({1533, 1534, 1551, 1539, 1572, 1543, 1570});
  l.hide({1547, 1548}).hideRange(1526, 1529);
  l.hide({1532, 1549, 1568, 1225, 1275, 1589, 1602, 1600, 1601, 1607, 1609, 1610, 1762, 1537, 1763, 1555, 1573, 1574});
  l.hide({1575, 1810, 1519, 1576, 1811, 1556, 1818, 1566, 1569, 1578, 1648,
          1235, 1812, 1557, 1890, 1891, 1579, 1813, 1558, 1814, 1562, 1580});
  l.hideRange(1815, 1817).hideRange(1563, 1565);
}

// Has to run after BaseState, which hides these ids. With setSsdSizeChecked false, 1567 and 1221
// stay hidden while the rest of the group appears.
void SizeGroup(Layout& l, bool setSsdSizeChecked) {
  l.show({1553});
  if (setSsdSizeChecked) l.show({1567, 1221});
  l.show({1541, 1219, 1542, 1545, 1224, 1546});
}

}  // namespace

LayoutChanges StationLayout(int station, bool setSsdSizeChecked) {
  Layout l;
  BaseState(l);
  switch (station) {
    case kStationEraseAll:
      l.disable({1218, 1779}).hide({1561, 1536, 1641}).show({1539});
      // The unchecked controls are hidden by BaseState and stay so; only their check marks are
      // cleared.
      l.hide({1572, 1551, 1534, 1533}).uncheck({1570, 1579, 1547});
      break;
    case kStationRDT:
    case kStationReRDT:
      l.disable({1218, 1779});
      SizeGroup(l, setSsdSizeChecked);
      l.hide({1533, 1534, 1551});
      l.show({1570}).disable({1570}).uncheck({1570});
      l.show({1547}).disable({1547}).check({1547});
      l.show({1568, 1549, 1225, 1275, 1589, 1602, 1600, 1601, 1607, 1609, 1610, 1762, 1537, 1763, 1555});
      l.hide({1810, 1519}).show({1576, 1811, 1556, 1539, 1812, 1557, 1890, 1891});
      l.uncheck({1579}).showRange(1815, 1817).showRange(1563, 1565);
      break;
    case kStationRDTResult:
      l.disable({1218, 1779});
      SizeGroup(l, setSsdSizeChecked);
      l.hide({1641}).show({1547}).disable({1547}).uncheck({1547});
      // Enabling does not show: 1533, 1534 and 1539 stay hidden from BaseState, while SizeGroup
      // has made 1219 visible.
      l.enable({1219, 1533, 1539, 1534}).show({1810, 1519}).uncheck({1570, 1579});
      break;
    case kStationMP:
    case kStationReMP:
    case kStationEraseMP:
      l.enable({1217});
      SizeGroup(l, setSsdSizeChecked);
      l.hide({1533}).show({1534}).hide({1551}).show({1570});
      l.show({1547}).disable({1547}).uncheck({1547});
      l.show({1573, 1574, 1575, 1578, 1648, 1235}).enable({1573, 1574, 1575, 1578, 1648, 1235});
      l.show({1810, 1519, 1543, 1818, 1566, 1539, 1812, 1557, 1890, 1891, 1813, 1558, 1814, 1562, 1580});
      // Of the three stations only MP ends with 1570 checked. 1579 stays hidden for MP and is
      // shown for the other two; ReMP sets no check state for it, so its mark is left as it was,
      // while EraseMP clears it.
      if (station == kStationMP) l.check({1570}).uncheck({1579});
      if (station == kStationReMP) l.uncheck({1570}).show({1579});
      if (station == kStationEraseMP) l.uncheck({1570, 1579}).show({1579});
      l.disable({1570});
      break;
    case kStationQC:
      l.enable({1217}).disable({1218, 1779});
      SizeGroup(l, setSsdSizeChecked);
      l.show({1554, 1530, 1551}).hide({1570}).disable({1570}).hide({1543});
      l.uncheck({1570, 1579, 1547});
      break;
    default:  // UpdateFW: the base state only
      break;
  }
  return l.take();
}

// Built once, on the first call; callers share the same vector. It also holds ids that some
// stations disable, such as 1570 and 1547.
const std::vector<int>& EditControlIds() {
  static const std::vector<int> ids = [] {
    std::vector<int> v = {1768, 1216, 1769, 1217, 1559, 1218, 1779, 1770, 1520, 1561, 1536, 1664, 1554, 1530, 1541,
                          1219, 1542, 1553, 1221, 1567, 1640, 1761, 1535, 1777, 1571, 1220, 1272, 1549, 1225, 1275,
                          1533, 1534, 1569, 1551, 1539, 1547, 1543, 1570, 1572, 1602, 1600, 1601, 1607, 1609, 1610,
                          1762, 1537, 1763, 1555, 1780, 1573, 1574, 1575, 1810, 1519, 1576, 1811, 1556, 1818, 1566,
                          1578, 1648, 1235, 1812, 1557, 1890, 1891, 1579, 1813, 1558, 1814, 1562, 1580, 1901};
    for (int id = 1815; id <= 1817; ++id) v.push_back(id);
    for (int id = 1563; id <= 1565; ++id) v.push_back(id);
    return v;
  }();
  return ids;
}

// The two groups come first, then the boxes: 1906 to 1913 and 1915 to 1922, so the boxes start at
// index 2.
const std::vector<int>& CeMapControlIds() {
  static const std::vector<int> ids = [] {
    std::vector<int> v = {1905, 1914};
    for (int id = 1906; id <= 1913; ++id) v.push_back(id);
    for (int id = 1915; id <= 1922; ++id) v.push_back(id);
    return v;
  }();
  return ids;
}

bool CeBoxesEnabled(bool editMode, bool ceMapEnableChecked) { return editMode && ceMapEnableChecked; }

// Checking leaves the map as it is, so after an uncheck the boxes start again from empty.
void CeMapEnableClicked(SettingsPageState& state, bool checked) {
  state.ceMapEnable = checked;
  if (!checked) state.ceMap = 0;
}

}  // namespace settings
