/*
 * Keeps four maps from resource number to icon, bitmap, cursor and menu, filled by the register
 * functions and read by the lookups. Registering a number again replaces its entry. Lookups return
 * copies, so a control keeps what it fetched even after the registry is cleared. An unknown number
 * gives a null image, or an empty optional for cursors and menus.
 */
#include "ui/controls/ControlResources.h"

#include <map>

namespace ctl {

namespace {

struct Registry {
  std::map<int, QImage> icons;
  std::map<int, QImage> bitmaps;
  std::map<int, QCursor> cursors;
  std::map<int, std::vector<MenuEntry>> menus;
};

Registry& Resources() {
  // Built on the first call, so registration does not depend on static initialisation order.
  static Registry registry;
  return registry;
}

template <typename Map>
auto Find(const Map& map, int id) -> std::optional<typename Map::mapped_type> {
  const auto it = map.find(id);
  if (it == map.end()) return std::nullopt;
  return it->second;
}

}  // namespace

void RegisterIconResource(int id, const QImage& icon) { Resources().icons[id] = icon; }
QImage IconResource(int id) { return Find(Resources().icons, id).value_or(QImage()); }

void RegisterBitmapResource(int id, const QImage& bitmap) { Resources().bitmaps[id] = bitmap; }
QImage BitmapResource(int id) { return Find(Resources().bitmaps, id).value_or(QImage()); }

void RegisterCursorResource(int id, const QCursor& cursor) { Resources().cursors[id] = cursor; }
std::optional<QCursor> CursorResource(int id) { return Find(Resources().cursors, id); }

void RegisterMenuResource(int id, const std::vector<MenuEntry>& popup) { Resources().menus[id] = popup; }
std::optional<std::vector<MenuEntry>> MenuResource(int id) { return Find(Resources().menus, id); }

void ClearControlResources() { Resources() = Registry(); }

}  // namespace ctl
