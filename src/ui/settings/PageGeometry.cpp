/*
 * Places the settings page's controls at computed pixel positions. LayoutControls cuts the page
 * into a left part of two thirds and a right column and hands each group function its rectangle.
 * Since the widgets are all children of the page, the coordinates are the page's, not relative to
 * a group frame. Placing a control also sets whether it is visible, so any hiding that depends on
 * the state has to be applied again after each layout.
 */
#include "ui/settings/PageGeometry.h"

#include <QFont>
#include <QWidget>
#include <initializer_list>

namespace settings {

namespace {

constexpr int kRow = 20;
constexpr int kGap = 5;

class Placer {
 public:
  explicit Placer(const PageControls& c) : c_(c) {}
  void Put(int id, int x, int y, int w, int h, bool shown = true) const {
    QWidget* widget = c_.Widget(id);
    // An id the page lacks is skipped, so the rest of the layout still goes through.
    if (widget == nullptr) return;
    widget->setGeometry(x, y, w, h);
    widget->setVisible(shown);
  }
  // A label and its control in one row; returns the x after the control.
  int Pair(int label, int control, int x, int y, int labelW, int controlW) const {
    Put(label, x, y, labelW, kRow - 2);
    Put(control, x + labelW + kGap, y, controlW, kRow - 2);
    // With x 10, a label of 110 and a control of 90, the control starts at 125 and the result is
    // 220, one gap past its end.
    return x + labelW + kGap + controlW + kGap;
  }

 private:
  const PageControls& c_;
};

void StandardGroup(const Placer& p, const QRect& g) {
  const int left = g.x() + 10;
  const int mid = g.x() + g.width() / 2;
  const int labelW = 110;
  // The 25 covers the left margin of 10, the gap after the label and a space before the middle. In
  // a group 800 wide the field is 265 and runs from 125 to 390, short of the middle at 400.
  const int fieldW = g.width() / 2 - labelW - 25;
  int y = g.y() + 22;
  p.Put(1540, left, y, 90, 13);
  p.Put(1521, left + 95, y - 3, 90, kRow - 2);
  p.Pair(1648, 1235, mid, y - 3, labelW, 90);
  y += kRow;
  // Left column: who and what.
  int ly = y;
  p.Pair(1768, 1216, left, ly, labelW, fieldW);
  ly += kRow;
  p.Pair(1769, 1217, left, ly, labelW, fieldW);
  ly += kRow;
  // The field gives up 25 pixels for a gap and the 20-pixel "..." button, whose right edge then
  // lines up with the fields above and below.
  p.Pair(1559, 1218, left, ly, labelW, fieldW - 25);
  p.Put(1779, left + labelW + kGap + fieldW - 20, ly, 20, kRow - 2);
  ly += kRow;
  p.Pair(1770, 1520, left, ly, labelW, fieldW);
  ly += kRow;
  p.Pair(1561, 1536, left, ly, labelW, fieldW);
  ly += kRow;
  // Right column: speeds and sizes.
  int ry = y;
  const int unitW = 40;
  const int rightLabelW = 175;
  // Leaves room for the unit label and margins: in a group 800 wide at x 0 this is 799 - 400 - 175
  // - 40 - 20 = 164.
  const int rightField = g.right() - mid - rightLabelW - unitW - 20;
  p.Put(1664, mid, ry, 10, kRow - 2);
  // The label starts 15 further right to clear the narrow check box and is 15 shorter, so the
  // combo lines up with the fields below. It has no unit label and takes that width too.
  p.Pair(1554, 1530, mid + 15, ry, rightLabelW - 15, rightField + unitW);
  ry += kRow;
  const int afterTotal = p.Pair(1541, 1219, mid, ry, rightLabelW, rightField);
  p.Put(1542, afterTotal, ry, unitW, kRow - 2);
  ry += kRow;
  const int afterDdr = p.Pair(1545, 1224, mid, ry, rightLabelW, rightField);
  p.Put(1546, afterDdr, ry, unitW, kRow - 2);
  ry += kRow;
  const int afterSize = p.Pair(1553, 1221, mid, ry, rightLabelW, rightField);
  p.Put(1567, afterSize, ry, unitW, kRow - 2);
  ry += kRow;
  p.Put(1641, mid, ry, labelW + 30, kRow - 2);
  p.Put(1640, mid + labelW + 35, ry, 120, kRow - 2);
  // The flash row across the group.
  const int fy = std::max(ly, ry + kRow) + 2;
  // Room for three buttons is kept although "Detect ID" starts hidden, so showing it moves
  // nothing.
  const int buttons = 3 * (70 + kGap);
  p.Pair(1761, 1535, left, fy, labelW, g.width() - labelW - buttons - 30);
  int bx = g.right() - buttons - 5;
  for (int id : {1777, 1780}) {
    p.Put(id, bx, fy, 70, kRow);
    bx += 70 + kGap;
  }
  p.Put(1778, bx, fy, 70, kRow, false);
}

// "MP BIN"/"BurnIn FW BIN" rows: label, path box, "Load", then the five version lists.
void FirmwareGroup(const Placer& p, const QRect& g, int group, int label, int box, int load, const int (&lists)[5]) {
  p.Put(group, g.x(), g.y(), g.width(), g.height());
  const int y = g.y() + 16;
  int x = g.x() + 10;
  const int listsW = 5 * 42;
  // "MP BIN" is 50 wide; the burn-in row's longer label takes what it needs.
  const int labelW = label == 1571 ? 50 : 90;
  p.Put(label, x, y, labelW, kRow);
  x += labelW + kGap;
  // The path box takes what the fixed parts leave: 800 wide with a label of 50 gives 450, and the
  // last version list ends at 788.
  const int boxW = g.width() - 10 - labelW - kGap - 55 - listsW - 20;
  p.Put(box, x, y, boxW, kRow);
  x += boxW + kGap;
  p.Put(load, x, y, 50, kRow);
  x += 50 + 10;
  for (int id : lists) {
    p.Put(id, x, y, 40, kRow);
    x += 42;
  }
}

void OtherGroup(const Placer& p, const QRect& g) {
  p.Put(1774, g.x(), g.y(), g.width(), g.height());
  // Lists on the left, check boxes in two columns on the right.
  const int left = g.x() + 10;
  // The lists' part: margin 10, label 170, gap 5 and combo 100 end at 285, just before the check
  // boxes at 290.
  const int half = 290;
  int y = g.y() + 20;
  for (auto [label, list] : {std::pair{1810, 1519},
                             {1811, 1556},
                             {1818, 1566},
                             {1812, 1557},
                             {1890, 1891},
                             {1813, 1558},
                             {1814, 1562},
                             {1815, 1563},
                             {1816, 1564},
                             {1817, 1565}}) {
    p.Pair(label, list, left, y, 170, half - 190);
    y += kRow;
  }
  const int columnW = (g.width() - half - 4) / 2;
  const int checks[] = {1533, 1534, 1551, 1539, 1572, 1543, 1570, 1547, 1569,
                        1573, 1574, 1578, 1575, 1576, 1579, 1580, 1552, 1655};
  // "Scan Bar Code" and "Scan WWN" stay hidden, as the page starts them.
  auto shown = [](int id) { return id != 1552 && id != 1655; };
  int row = 0;
  int column = 0;
  for (int id : checks) {
    p.Put(id, g.x() + half + column * columnW, g.y() + 20 + row * kRow, columnW - kGap, kRow - 2, shown(id));
    // Nine boxes fill a column, so the eighteen ids make exactly two; a nineteenth would start a
    // third column outside the frame.
    if (++row == 9) {
      row = 0;
      ++column;
    }
  }
  p.Put(1548, g.x() + half, g.bottom() - kRow, 10, kRow - 2, false);
  p.Put(1560, g.x() + 10, g.bottom() - kRow, 80, kRow - 2, false);
}

void RdtGroup(const Placer& p, const QRect& g) {
  p.Put(1589, g.x(), g.y(), g.width(), g.height());
  const int left = g.x() + 10;
  int y = g.y() + 18;
  for (auto [check, box, label] : {std::tuple{1602, 1600, 1601}, {1607, 1609, 1610}}) {
    p.Put(check, left, y, 130, kRow);
    p.Put(box, left + 135, y, 40, kRow - 2);
    p.Put(label, left + 180, y, 40, kRow - 2);
    y += kRow + 2;
  }
  for (auto [label, list] : {std::pair{1762, 1537}, {1763, 1555}}) {
    // Margin, label and gap use 135 pixels, which leaves 10 free at the right edge.
    p.Pair(label, list, left, y, 120, g.width() - 145);
    y += kRow + 2;
  }
}

void CeMapGroup(const Placer& p, const QRect& g) {
  p.Put(1900, g.x(), g.y(), g.width(), g.height());
  p.Put(1901, g.x() + 10, g.y() + 18, 120, kRow);
  int y = g.y() + 18 + kRow + 4;
  for (auto [group, first] : {std::pair{1905, kCh0FirstCe}, {1914, kCh1FirstCe}}) {
    const int w = g.width() - 20;
    p.Put(group, g.x() + 10, y, w, 60);
    // Two rows of four: CE5 has n % 4 = 1 and n / 4 = 1, so it stands second in the lower row.
    for (int n = 0; n < 8; ++n) p.Put(first + n, g.x() + 18 + (n % 4) * 52, y + 16 + (n / 4) * kRow, 50, kRow);
    y += 64;
  }
}

}  // namespace

void LayoutControls(const PageControls& c, const QRect& page) {
  QFont font("Arial");
  font.setPixelSize(12);  // a 14-pixel character cell
  for (const auto& [id, widget] : c.All()) widget->setFont(font);
  // No group function places these, so they stay hidden. The path, its check box and the message
  // list still take part in the value binding.
  for (int id : {1775, 1538, 1776, 1223, 1274, 1544}) c.SetVisible(id, false);
  const Placer p(c);
  const int L = page.left(), T = page.top(), W = page.width(), H = page.height();

  // Top row: the standard group, "Create Ini", the save buttons.
  const QRect standard(L, T, W / 3 * 2, H / 3);
  p.Put(1766, standard.x(), standard.y(), standard.width(), standard.height());
  StandardGroup(p, standard);
  const int createX = standard.right() + 10;
  p.Put(1307, createX, T, 40, 35);
  p.Put(1550, createX - 5, T + 5, 40, 35, false);
  const int saveX = createX + 40 + 10;
  p.Put(1773, saveX, T, 60, 100);
  int y = T + 10;
  for (int id : {1504, 1505, 1507}) {
    p.Put(id, saveX + 5, y, 50, 25);
    y += 25 + kGap;
  }

  // Below: the firmware groups and the other settings.
  const QRect mpFw(L, standard.bottom() + kGap, W / 3 * 2, 40);
  FirmwareGroup(p, mpFw, 1771, 1571, 1220, 1272, kMpFwVersionIds);
  const QRect burnInFw(L, mpFw.bottom() + kGap, W / 3 * 2, 40);
  FirmwareGroup(p, burnInFw, 1568, 1549, 1225, 1275, kBurnInFwVersionIds);
  const int otherTop = burnInFw.bottom() + kGap;
  // Takes the height that is left, but at least 205 so that the nine check box rows fit on a short
  // page.
  OtherGroup(p, QRect(L, otherTop, W / 3 * 2, std::max(T + H - otherTop, 9 * kRow + 25)));

  // Right column: burn-in settings and the CE map.
  const int rightX = standard.right() + 10;
  const int rightW = W / 3 - 20;
  // Starts 10 pixels below the save-button frame, which is 100 high.
  const QRect rdt(rightX, T + 110, rightW, 120);
  RdtGroup(p, rdt);
  CeMapGroup(p, QRect(rightX, rdt.bottom() + kGap, rightW, 165));
}

}  // namespace settings
