#include "legacy/SlotLayout.h"

#include <algorithm>

namespace legacy {
namespace {

constexpr int kFirstColumnX = 700;
constexpr int kColumnStep = 130;
constexpr int kTopY = 200;
constexpr int kRowStep = 100;
constexpr int kBoxWidth = 100;
constexpr int kBoxHeight = 60;
constexpr int kProgressGap = 1;  // progress bar top below the status box
constexpr int kProgressHeight = 10;
constexpr int kSmallBox = 20;
constexpr int kReportOffset = 80;
// The info box's top above its status box, by row in the column (the first row
// sits a pixel lower than the others).
constexpr int kInfoRise[4] = {22, 23, 22, 22};

}  // namespace

int SlotGroupSize(int slotNumber) {
  if (slotNumber > 15) return 4;
  if (slotNumber >= 9) return 2;
  return 1;
}

std::vector<SlotRowPlace> ArrangeSlotRows(int slotNumber) {
  const int group = SlotGroupSize(slotNumber);
  const int rows = group == 4 ? 48 : group == 2 ? 24 : std::clamp(slotNumber, 0, 24);
  std::vector<SlotRowPlace> places;
  for (int i = 0; i < rows; ++i) {
    const int column = i / group;
    const int row = i % group;
    SlotRowPlace place;
    place.slotNo = i + 1;
    const int x = kFirstColumnX - column * kColumnStep;
    const int y = kTopY + row * kRowStep;
    place.status = {x, y, kBoxWidth, kBoxHeight};
    place.progress = {x, y + kBoxHeight + kProgressGap, kBoxWidth, kProgressHeight};
    place.info = {x, y - kInfoRise[row], kSmallBox, kSmallBox};
    place.report = {x + kReportOffset, place.info.y, kSmallBox, kSmallBox};
    places.push_back(place);
  }
  return places;
}

}  // namespace legacy
