#include "ui/app/ProgramStart.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "device/StationHelpers.h"
#include "platform/Files.h"
#include "platform/FolderRunLock.h"
#include "platform/MessageBox.h"
#include "platform/SystemFacts.h"
#include "platform/TransportRegistry.h"

namespace app {

namespace {

bool SimulatedLine() {
  std::string transport = plat::ConfiguredTransportName();
  std::transform(transport.begin(), transport.end(), transport.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return transport == "sim";
}

// Said on standard error and in a box that only informs.
void Tell(const std::string& text, int icon) {
  std::fprintf(stderr, "ferrodan: %s\n", text.c_str());
  plat::MessageBox(text, kProgramCaption, plat::MB_OK | icon);
}

}  // namespace

std::string NotToolFolderReason(const std::string& hostFolder) {
  // Found without regard to case, as the program finds its files.
  if (plat::FileExists(hostFolder + "/" + kToolSettingPath)) return {};
  return hostFolder +
         " is not a tool folder: it holds no Configuration/System/MPToolSetting.ini. Start the program in the "
         "line's tool folder (a desktop entry names it in Path=); nothing was written here.";
}

int RefuseStart(const std::string& reason) {
  Tell(reason, plat::MB_ICONERROR);
  return kStartRefused;
}

int PrepareProgramStart(const std::function<LineStartFailure()>& lineFailure) {
  const std::string folder = plat::CurrentFolder();
  const std::string notTool = NotToolFolderReason(folder);
  if (!notTool.empty()) return RefuseStart(notTool);
  // The simulated line's drives are loaded from the tool folder now and kept until
  // the program ends: the program holds the folder that long, so that no runner (a
  // station or the burn-in rack) changes the saved drives under the ones it holds.
  // A folder a runner works on refuses the program here, before its drives load.
  const bool simulated = SimulatedLine();
  if (simulated) {
    std::string busy;
    if (!plat::ProgramFolderLock().Take(folder, "ferrodan", busy)) return RefuseStart(busy);
  }
  if (plat::InstallConfiguredTransport()) return 0;
  std::string failure = "the device transport \"" + plat::ConfiguredTransportName() + "\" could not be started";
  // What the simulated line says is about the line only (it keeps its last word).
  const LineStartFailure line = simulated && lineFailure ? lineFailure() : LineStartFailure{};
  if (!line.error.empty()) failure += ": " + line.error;
  // A simulated line whose saved drives do not fit its scenario is not started
  // with new drives in their place: the program stops and says why.
  if (line.refuses) {
    plat::ProgramFolderLock().Release();
    return RefuseStart(failure);
  }
  Tell(failure + "; no drive can be found", plat::MB_ICONWARNING);
  return 0;
}

}  // namespace app
