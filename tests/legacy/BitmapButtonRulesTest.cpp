/*
 * Checks the rules of a bitmap button as plain functions: style bits to kind, clamping of mode and
 * margin arguments, mask pixels to shape rectangles, button state to a draw plan, and cursor state
 * to hover changes. No window is created; inputs are literal values and small pixel arrays. The
 * tests share no state, so they can run in any order. Most are tables of cases whose failure
 * message carries the style, value or case name.
 */
#include "legacy/BitmapButtonRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace legacy;

// Bits above the low ones must not change the kind: 0x20009 is still a radio button, like 0x9. 0xB
// contains the bits of both 0x3 and 0x9, and the check box must win.
TEST(BitmapButtonRules, KindFromStyle) {
  struct Case {
    uint32_t style;
    ShapedKind kind;
  } cases[] = {
      {0x0, kShapedPush},     {0x1, kShapedPush},      {0x2, kShapedPush},  // push, default push, plain check box
      {0x3, kShapedCheckBox}, {0x9, kShapedRadio},     {0x4, kShapedPush},  // auto check box, auto radio, radio
      {0xB, kShapedCheckBox}, {0x20009, kShapedRadio}, {0x20003, kShapedCheckBox},
  };
  for (const Case& c : cases) EXPECT_EQ(ShapedKindOfStyle(c.style), c.kind) << std::hex << c.style;

  // A press toggles a check box, while a radio button ends up checked whatever it was before.
  EXPECT_TRUE(CheckAfterPress(kShapedCheckBox, false));
  EXPECT_FALSE(CheckAfterPress(kShapedCheckBox, true));
  EXPECT_TRUE(CheckAfterPress(kShapedRadio, true));
  EXPECT_TRUE(CheckAfterPress(kShapedRadio, false));
  EXPECT_FALSE(CheckAfterPress(kShapedPush, false));
}

TEST(BitmapButtonRules, ImageModeAndMarginArguments) {
  // Values with bit 15 set count as negative and give 0, even 0x8001, whose low bits alone would
  // be a valid mode. This has to be decided before the cap at 2, or 0x8000 would come out as 2
  // like 7 does.
  const std::pair<int, int> modes[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}, {0x8000, 0}, {0x8001, 0}, {0xFFFF, 0}};
  for (const auto& [in, out] : modes) EXPECT_EQ(NormaliseImageMode(in), out) << std::hex << in;
  // Margins share the bit 15 rule but have no upper cap, so 0x7FFF passes unchanged.
  const std::pair<int, int> margins[] = {{0, 0}, {4, 4}, {0x7FFF, 0x7FFF}, {0x8004, 0}};
  for (const auto& [in, out] : margins) EXPECT_EQ(NormaliseMargin(in), out) << std::hex << in;
}

// Pixels from rows of text: '#' a drawn pixel, '.' white.
std::vector<uint32_t> Pixels(const std::vector<std::string>& rows) {
  std::vector<uint32_t> pixels;
  // Rows are joined without padding, so the stride passed to MaskRuns equals the text width, and
  // all rows must be equally long.
  for (const std::string& row : rows)
    for (char c : row) pixels.push_back(c == '#' ? 0xFF000000u : 0xFFFFFFFFu);
  return pixels;
}

TEST(BitmapButtonRules, MaskRunsBottomRowFirst) {
  const std::vector<std::string> mask = {
      "..##..",
      "######",
      "#..#.#",
  };
  const std::vector<uint32_t> px = Pixels(mask);
  const std::vector<ctl::PixRect> runs = MaskRuns(px.data(), 6, 3, 6, 0xFFFFFF);
  // Rectangles are left, top, right, bottom with right and bottom exclusive: the lone pixel at x 3
  // in row 2 is {3, 2, 4, 3}. The vectors are compared element by element, so the order matters
  // too.
  const std::vector<ctl::PixRect> expected = {
      {0, 2, 1, 3}, {3, 2, 4, 3}, {5, 2, 6, 3},  // bottom row, left to right
      {0, 1, 6, 2},                              // a full row is one run
      {2, 0, 4, 1},
  };
  EXPECT_EQ(runs, expected);

  const std::vector<uint32_t> white = Pixels({"....", "...."});
  EXPECT_TRUE(MaskRuns(white.data(), 4, 2, 4, 0xFFFFFF).empty()) << "an all-white mask has no shape";

  // The stride may exceed the width; alpha is not looked at; another key colour.
  std::vector<uint32_t> strided = {0x00123456, 0x00FF0000, 0xDEADBEEF, 0x00FF0000, 0x80123456, 0xDEADBEEF};
  // Row 0 is the key colour, then a drawn pixel, giving {1, 0, 2, 1}; the third value is padding.
  // Row 1 starts at index 3 with a drawn pixel, giving {0, 1, 1, 2}, and 0x80123456 still matches
  // the key.
  EXPECT_EQ(MaskRuns(strided.data(), 2, 2, 3, 0x123456), (std::vector<ctl::PixRect>{{0, 1, 1, 2}, {1, 0, 2, 1}}));
}

TEST(BitmapButtonRules, ShapedButtonDrawsByState) {
  ShapedState all;
  all.hasNormal = all.hasPressed = all.hasDisabled = all.hasHover = all.hasFocus = true;
  all.border = true;
  all.margin = 3;

  struct Case {
    const char* name;
    ShapedState state;
    ShapedPicture picture;
    ShapedEdge edge;
    int dx;
    bool focusRect;
  };
  // Each case changes its own copy of the full state, so a row shows only what differs from a
  // button with every bitmap, a border and margin 3.
  auto with = [&](auto change) {
    ShapedState s = all;
    change(s);
    return s;
  };
  // The rows fix the precedence: disabled beats checked and hovering, pushed beats hover, and
  // hover beats focus. A missing hover bitmap falls back to Normal, but a missing pressed bitmap
  // falls back to Face even though a normal one exists. The focus rectangle follows focus, not the
  // picture, and disappears at margin 0.
  const Case cases[] = {
      {"normal", all, ShapedPicture::Normal, ShapedEdge::Raised, 0, false},
      {"hover", with([](ShapedState& s) { s.hovering = true; }), ShapedPicture::Hover, ShapedEdge::Raised, 0, false},
      {"hover before focus", with([](ShapedState& s) { s.hovering = s.focused = true; }), ShapedPicture::Hover,
       ShapedEdge::Raised, 0, true},
      {"focus", with([](ShapedState& s) { s.focused = true; }), ShapedPicture::Focus, ShapedEdge::Raised, 0, true},
      {"focus, no margin", with([](ShapedState& s) { s.focused = true, s.margin = 0; }), ShapedPicture::Focus,
       ShapedEdge::Raised, 0, false},
      {"hover without its bitmap", with([](ShapedState& s) { s.hovering = true, s.hasHover = false; }),
       ShapedPicture::Normal, ShapedEdge::Raised, 0, false},
      {"pushed", with([](ShapedState& s) { s.pushed = s.hovering = true; }), ShapedPicture::Pressed, ShapedEdge::Sunken,
       1, false},
      {"checked", with([](ShapedState& s) { s.checked = true; }), ShapedPicture::Pressed, ShapedEdge::Sunken, 1, false},
      {"checked, no pressed bitmap", with([](ShapedState& s) { s.checked = true, s.hasPressed = false; }),
       ShapedPicture::Face, ShapedEdge::Sunken, 1, false},
      {"disabled", with([](ShapedState& s) { s.disabled = s.checked = s.hovering = true; }), ShapedPicture::Disabled,
       ShapedEdge::Raised, -1, false},
      {"no bitmaps, no border", ShapedState{}, ShapedPicture::Face, ShapedEdge::None, 0, false},
  };
  for (const Case& c : cases) {
    const ShapedDrawPlan plan = PlanShapedDraw(c.state);
    EXPECT_EQ(plan.picture, c.picture) << c.name;
    EXPECT_EQ(plan.edge, c.edge) << c.name;
    EXPECT_EQ(plan.captionOffset, (ctl::PixPoint{c.dx, c.dx})) << c.name;
    EXPECT_EQ(plan.focusRect, c.focusRect) << c.name;
    EXPECT_EQ(plan.embossedCaption, c.state.disabled) << c.name;
  }
  // Only the sides move: margin 3 insets each by 5, from 0 to 5 and from 100 to 95, while top and
  // bottom stay.
  EXPECT_EQ(ShapedCaptionRect({0, 0, 100, 30}, 3), (ctl::PixRect{5, 0, 95, 30}));
}

TEST(BitmapButtonRules, HoverFollowsTheCursor) {
  struct Case {
    bool tracking, leftDown, hovering, over, needActive, appActive;
    bool change, hover;
  } cases[] = {
      {true, false, false, true, false, false, true, true},     // moves in
      {true, false, true, true, false, false, false, false},    // already hovering
      {true, false, true, false, false, false, true, false},    // moves out
      {true, true, false, true, false, false, false, false},    // button held: no hover starts
      {true, true, true, false, false, false, true, false},     // held while hovering: leaving ends it
      {false, false, false, true, false, false, false, false},  // tracking off
      {true, false, false, true, true, false, false, false},    // needs an active window, none
      {true, false, false, true, true, true, true, true},       //
  };
  for (const Case& c : cases) {
    const HoverMove m = OnHoverMove(c.tracking, c.leftDown, c.hovering, c.over, c.needActive, c.appActive);
    EXPECT_EQ(m.change, c.change);
    // The hover value counts only when a change is reported; in rows without one, the table's last
    // column is a filler.
    if (m.change) { EXPECT_EQ(m.hover, c.hover); }
  }
  // Pressed wins when both flags are set.
  EXPECT_EQ(ChooseHoverPicture(true, true), HoverPicture::Pressed);
  EXPECT_EQ(ChooseHoverPicture(false, true), HoverPicture::Hover);
  EXPECT_EQ(ChooseHoverPicture(false, false), HoverPicture::Normal);
}

}  // namespace
