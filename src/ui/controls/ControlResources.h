// The resources that pages hand to the controls by number: icons, bitmaps, cursors
// and pop-up menus. A page registers its own at start-up; the controls look them
// up when a setter names a number. UI thread only.
#pragma once

#include <QCursor>
#include <QImage>
#include <optional>
#include <string>
#include <vector>

namespace ctl {

// One entry of a pop-up menu: a command, or a separator when the text is empty.
struct MenuEntry {
  int commandId = 0;
  std::string text;
};

void RegisterIconResource(int id, const QImage& icon);
QImage IconResource(int id);  // null when not registered

void RegisterBitmapResource(int id, const QImage& bitmap);
QImage BitmapResource(int id);

void RegisterCursorResource(int id, const QCursor& cursor);
std::optional<QCursor> CursorResource(int id);

// The menu's first pop-up, the one a button shows.
void RegisterMenuResource(int id, const std::vector<MenuEntry>& popup);
std::optional<std::vector<MenuEntry>> MenuResource(int id);

void ClearControlResources();

}  // namespace ctl
