// ferrodan: the program. The current folder is the tool folder (".\..." paths
// resolve in it). The device transport is the one the platform settings name
// (FERRO_TRANSPORT or ferrodan-platform.ini; the simulated line by default). On
// the simulated line the program holds the tool folder's run lock
// (platform/FolderRunLock.h) from before its drives load until it ends. A folder
// that is no tool folder, or that another run holds, refuses the program with exit
// status 2, the reason said in a box (ui/app/ProgramStart.h).
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "platform/WindowThread.h"
#include "sim/SimLine.h"
#include "sim/SimTransportFactory.h"
#include "ui/app/CMPToolApp.h"
#include "ui/app/MessageBoxSink.h"
#include "ui/app/ProgramStart.h"
#include "ui/app/WidgetMap.h"
#include "ui/mainpage/LineSlots.h"

namespace {

bool HasDisplay() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && *platform) return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 && *x11) || (wayland && *wayland);
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fprintf(stderr,
                 "ferrodan: no display to show the window on (neither DISPLAY nor WAYLAND_DISPLAY is set).\n"
                 "Start it from a desktop session, or run a station without the window: ferrodan-line\n"
                 "(scripts/run-line.sh in the source tree)\n");
    return 1;
  }
  QApplication application(argc, argv);
  // No drive is asked anything on the window's thread (platform/WindowThread.h).
  plat::MarkWindowThread();
  app::InstallWindowMessageSink();  // the program's messages reach the operator
  if (const char* map = std::getenv("FERRO_WIDGET_MAP")) app::StartWidgetMap(map);
  sim::RegisterSimTransport();
  // The tool folder, its run lock and the device transport; a refusal is said in a
  // box as well as on standard error.
  const int refused = app::PrepareProgramStart([] {
    return app::LineStartFailure{sim::SimLineError(), sim::SavedLineRefused()};
  });
  if (refused != 0) return refused;
  // The simulated line says how many slots it has: the page names those beyond
  // its own at the Scan.
  if (const auto line = sim::ActiveSimLine()) mainpage::SetLineSlotCount(line->SlotCount());
  app::CMPToolApp tool;
  tool.InitInstance();
  return 0;
}
