/*
 * Fills the settings page's flash fields from the first drive on the SATA tester that can be
 * brought up. Control runs from the tester check through a walk over the occupied slots to the
 * copy of the drive's values into the page state, and ends with a lookup in the flash rows that
 * state already holds. When a row matches, its values replace those the drive gave, so the summary
 * box comes before that step.
 */
#include <memory>

#include "device/SataTester.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "platform/MessageBox.h"
#include "ui/settings/DriveDetection.h"
#include "ui/settings/FlashList.h"

namespace settings {

namespace {

// The first of the drive's cell-and-page kinds that is set.
std::string FlashTypeText(const SystemInfoValues& v) {
  // Order decides when several flags are set: larger pages come first, and the names without a
  // page size come last as a fallback. With mlc and page8K set the result is "MLC_8K"; with mlc
  // alone it is "MLC".
  const struct {
    bool set;
    const char* text;
  } kinds[] = {
      {v.tlc && v.page16K, "TLC_16K"},
      {v.mlc && v.page16K, "MLC_16K"},
      {v.slc && v.page16K, "SLC_16K"},
      {v.tlc && v.page8K, "TLC_8K"},
      {v.mlc && v.page8K, "MLC_8K"},
      {v.slc && v.page8K, "SLC_8K"},
      {v.mlc && v.page4K, "MLC_4K"},
      {v.slc && v.page4K, "SLC_4K"},
      {v.mlc && v.page2K, "MLC_2K"},
      {v.slc && v.page2K, "SLC_2K"},
      {v.mlc, "MLC"},
      {v.slc, "SLC"},
  };
  for (const auto& k : kinds) {
    if (k.set) return k.text;
  }
  return "";
}

// Tester boards answer and at least one of slots 0 to 24 holds one.
bool CheckSataTesterPresent(CSataTester& tester) {
  bool any = false;
  if (tester.DetectSATATesters(std::string())) {
    for (int slot = 0; slot <= 24; ++slot) any = any || tester.m_SlotDrive[slot] != 0;
  }
  if (!any) plat::MessageBox("Detect SATA Tester failed !!!");
  return any;
}

}  // namespace

bool DetectFlash(SettingsPageState& state) {
  CSataTester tester;
  if (!CheckSataTesterPresent(tester)) return false;
  const std::string fwName = TrimText(state.fwName);
  std::unique_ptr<CMPEngine> engine;
  int port = 0;
  for (int slot = 0; slot <= 24 && !engine; ++slot) {
    port = tester.m_SlotDrive[slot];
    if (port == 0) continue;
    engine = CMPEngine::CreateProbeForm(port, state.controllerKind, state.mpBinPath, 0, 0);
    if (!engine) continue;
    engine->SetLogFileNames(state.station);
    engine->m_bKeepRunningFw = 0;  // a drive on its flash firmware is forced to the boot code
    if (engine->BringUpDevice(true, state.devslp ? 1 : 0, fwName, true)) break;
    // The message belongs to the engine's result, so it is copied out before the reset, which also
    // lets the loop go on to the next slot.
    AddMessageLine(state, engine->Result().message);
    engine.reset();
    AddMessageLine(state, FormatText("Device-%d Get Info Failed!!!", port));
  }
  if (!engine) return false;  // the tester check above already said when there was none

  const std::string type = FlashTypeText(engine->Drive().systemInfo);
  // This comes before the other fields are written, so an unknown maker byte leaves the page's
  // earlier flash values in place.
  if (!SetFlashMakerName(state, engine->Drive().flashMakerCode)) {
    AddMessageLine(state, FormatText("Device-%d, GetFlashMaker() Failed !!!", port));
    AddMessageLine(state, FormatText("MakeCode=%02x, DeviceCode=%02x", engine->Drive().flashMakerCode,
                                     engine->Drive().flashDeviceCode));
    return false;
  }
  state.flashType = type;
  state.flashCapacity = engine->Drive().systemInfo.physicalSizeMB;
  state.flashNumber = static_cast<uint32_t>(engine->Drive().ceCount);
  state.flashId = engine->Drive().flashIdText;
  // The drive counts speeds from 1 and the page from 0, so 3 becomes 2; a value outside 1 to 3
  // keeps the page's earlier choice.
  if (engine->Drive().sataSpeed >= 1 && engine->Drive().sataSpeed <= 3) state.sataSpeed = engine->Drive().sataSpeed - 1;
  state.needVeloxMLC = engine->Drive().running.fwNameCharU != 0;
  state.dramSize = static_cast<uint32_t>(engine->Drive().systemInfo.dramSizeMB);
  state.channelCount = engine->Drive().systemInfo.channelCount;
  engine.reset();

  // The lookup stays silent about a missing row because the box below reports it as index 0.
  const int row = FindFlashIndex(state, {state.flashId, false, state.flashNumber, false});
  plat::MessageBox(FormatText("Maker:%s\n Type:%s\n ID:%s\n Cap:%d\n FlashNum: %d\n Channel:%d\n flash index: %d%s",
                              state.flashMaker.c_str(), state.flashType.c_str(), state.flashId.c_str(),
                              static_cast<int>(state.flashCapacity), static_cast<int>(state.flashNumber),
                              state.channelCount, row, row == 0 ? ", Not in flash list" : ""));
  state.flashRow = row;
  ShowFlashInfo(state);
  return true;
}

}  // namespace settings
