// ferrodan: the program. The current folder is the tool folder (".\..." paths
// resolve in it). The device transport is the one the platform settings name
// (FERRO_TRANSPORT or ferrodan-platform.ini; the simulated line by default).
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/TransportRegistry.h"
#include "sim/SimLine.h"
#include "sim/SimTransportFactory.h"
#include "ui/app/CMPToolApp.h"
#include "ui/app/MessageBoxSink.h"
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
                 "Start it from a desktop session, or run a station without the window: scripts/run-line.sh\n");
    return 1;
  }
  QApplication application(argc, argv);
  app::InstallWindowMessageSink();  // the program's messages reach the operator
  if (const char* map = std::getenv("FERRO_WIDGET_MAP")) app::StartWidgetMap(map);
  sim::RegisterSimTransport();
  if (!plat::InstallConfiguredTransport()) {
    std::fprintf(stderr, "ferrodan: the device transport \"%s\" could not be started\n",
                 plat::ConfiguredTransportName().c_str());
    // A simulated line whose saved drives do not fit its scenario is not started
    // with new drives in their place: the program stops and says why.
    const std::string lineError = sim::SimLineError();
    if (!lineError.empty()) std::fprintf(stderr, "ferrodan: %s\n", lineError.c_str());
    if (sim::SavedLineRefused()) return 2;
  }
  // The simulated line says how many slots it has: the page names those beyond
  // its own at the Scan.
  if (const auto line = sim::ActiveSimLine()) mainpage::SetLineSlotCount(line->SlotCount());
  app::CMPToolApp tool;
  tool.InitInstance();
  return 0;
}
