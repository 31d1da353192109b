// ferrodan: the program. The current folder is the tool folder (".\..." paths
// resolve in it). The device transport is the one the platform settings name
// (FERRO_TRANSPORT or ferrodan-platform.ini; the simulated line by default). On
// the simulated line the program holds the tool folder's run lock
// (platform/FolderRunLock.h) from before its drives load until it ends; a folder
// another run holds refuses the program with exit status 2.
#include <QApplication>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/FolderRunLock.h"
#include "platform/SystemFacts.h"
#include "platform/TransportRegistry.h"
#include "platform/WindowThread.h"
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
  // No drive is asked anything on the window's thread (platform/WindowThread.h).
  plat::MarkWindowThread();
  app::InstallWindowMessageSink();  // the program's messages reach the operator
  if (const char* map = std::getenv("FERRO_WIDGET_MAP")) app::StartWidgetMap(map);
  sim::RegisterSimTransport();
  // The simulated line's drives are loaded from the tool folder now and kept until
  // the program ends: the program holds the folder that long, so that no runner (a
  // station or the burn-in rack) changes the saved drives under the ones it holds.
  // A folder a runner works on refuses the program here, before its drives load.
  std::string transport = plat::ConfiguredTransportName();
  std::transform(transport.begin(), transport.end(), transport.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (transport == "sim") {
    std::string busy;
    if (!plat::ProgramFolderLock().Take(plat::CurrentFolder(), "ferrodan", busy)) {
      std::fprintf(stderr, "ferrodan: %s\n", busy.c_str());
      return 2;
    }
  }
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
