/*
 * Finds the drive to probe, opens a short-lived engine on it and brings its flash ID back to the
 * settings page. Both buttons take the drive from DetectDeviceIndex, where 0 means none, and the
 * engine from ProbeEngine. g_bU2AMode selects between the tester boards' slot table and the port
 * map. Detect goes on to reload the flash list and select a row, while Detect ID reports what it
 * reads in a series of message boxes.
 */
#include "ui/settings/DriveDetection.h"

#include <strings.h>

#include <memory>
#include <vector>

#include "device/ByteOrder.h"
#include "device/DeviceLibrary.h"
#include "device/DriveHelpers.h"
#include "device/Globals.h"
#include "device/SataTester.h"
#include "device/StationHelpers.h"
#include "device/layouts/InfoBlockLayout.h"
#include "device/layouts/SmartLayout.h"
#include "device/layouts/SystemInfoLayout.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipePageKeys.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Profile.h"
#include "ui/mainpage/PortMapping.h"
#include "ui/mainpage/ToolSettings.h"
#include "ui/settings/FlashList.h"
#include "ui/settings/FlashTables.h"
#include "ui/settings/RecipeReader.h"

namespace settings {

namespace {

constexpr const char* kNoTester = "Don't Get SATA Tester!!!";

// May return null, on which both buttons stop without a message. The log file names are set here
// so that they are in place before the caller sends its first command.
std::unique_ptr<CMPEngine> ProbeEngine(const SettingsPageState& state, int port) {
  std::unique_ptr<CMPEngine> engine = CMPEngine::CreateProbeForm(port, state.controllerKind, state.mpBinPath, 0, 0);
  if (engine) engine->SetLogFileNames(state.station);
  return engine;
}

// The flash ID could not be read: the engine's message in the list, then the box.
void ReadFailed(SettingsPageState& state, const CMPEngine& engine) {
  AddMessageLine(state, engine.Result().message);
  plat::MessageBox("Device Get Info Failed!!!");
}

// The protection entry of the SMART entry table (16-byte entries, kind 0x0702 at
// +8) and the SMART data byte at the same attribute position (12-byte attributes
// from offset 2); -1 when the table has none.
int ProtectMode(const uint8_t* data, const uint8_t* table) {
  // One index serves both tables: entry 3 lies at byte 48 of the entry table and belongs to the
  // attribute at 2 + 3 * 12 = 38 of the SMART data.
  for (int i = 0; i < smart::kEntryCount; ++i) {
    const uint8_t* entry = table + smart::kEntryBytes * i;
    // An entry with ID 0 is passed over even if its kind would match, but it still counts as a
    // position, so later entries keep their attribute.
    if (entry[smart::kEntryId] == 0) continue;
    if (byteorder::GetLe16(entry + smart::kEntryKind) == 0x0702) {
      const size_t at = smart::kAttributes + smart::kAttributeBytes * i;
      return at < smart::kPageBytes ? data[at + smart::kAttrRaw] : -1;
    }
  }
  return -1;
}

// The flags are tested in the order ROM, boot, burn, and the first one set decides; with none set
// nothing is shown. SMART data is read in ROM mode only.
void ShowRunningCode(CMPEngine& engine) {
  if (engine.Drive().running.romMode) {
    plat::MessageBox("m_ROMMode");
    std::vector<uint8_t> data(512), table(512);
    // Both reads are tried even if the first fails, each with its own box, but the protect mode
    // needs both pages.
    const bool haveData = engine.ReadSmartData(data.data());
    if (!haveData) plat::MessageBox("Get SMART ID fail!!");
    const bool haveTable = engine.ReadSmartEntry(table.data());
    if (!haveTable) plat::MessageBox("Get SMART ID fail!!");
    if (haveData && haveTable) {
      if (const int mode = ProtectMode(data.data(), table.data()); mode >= 0)
        plat::MessageBox(FormatText("%s = %d", "Protect Mode", mode));
    }
  } else if (engine.Drive().running.bootMode) {
    plat::MessageBox("m_BootMode");
  } else if (engine.Drive().running.burnMode) {
    plat::MessageBox("m_BurnMode");
  }
}

}  // namespace

int DetectDeviceIndex(bool detectId, const Enumerate& enumerate) {
  if (g_bU2AMode == 0) {
    // The tester boards' own slot table: the PhysicalDrive number of the first board.
    CSataTester tester;
    tester.DetectSATATesters(std::string());
    // A 0 marks a slot without a drive, so the lowest slot with a non-zero number wins.
    for (int slot = 0; slot <= 24; ++slot) {
      if (tester.m_SlotDrive[slot] != 0) return tester.m_SlotDrive[slot];
    }
    return 0;
  }
  if (enumerate) enumerate();
  else ListRootDevice();
  // When the auto-mapping file exists, this value stands and neither the MappingType setting nor
  // g_nMappingType is touched.
  int type = mainpage::kMappingByHub;
  if (!plat::FileExists(mainpage::kAutoMappingPath)) {
    type = plat::GetPrivateProfileInt(kGeneralInfoSection, "MappingType", 1, kToolSettingPath);
    // The global keeps the type as configured; the narrowing for Detect below changes just the
    // local copy.
    g_nMappingType = type;
    // Detect knows only packing and places by hub.
    if (!detectId && type != mainpage::kMappingNone) type = mainpage::kMappingByHub;
  }
  // Starting from -1 makes a call that succeeds without giving a number count as having none.
  const auto hasNumber = [](const std::string& link) {
    int number = -1;
    return GetStorageDeviceNumber(link, number) && number != -1;
  };
  const mainpage::SlotTable::Values slots =
      mainpage::MapDetectSlots(mainpage::CopyRootMapEntries(),
                               detectId ? mainpage::PortMatch::Link : mainpage::PortMatch::Node, type, hasNumber);
  for (int slot = 0; slot <= 24; ++slot) {
    if (slots[static_cast<size_t>(slot)] != 0) return slots[static_cast<size_t>(slot)];
  }
  return 0;
}

bool DetectButton(SettingsPageState& state, const Enumerate& enumerate) {
  const int device = DetectDeviceIndex(false, enumerate);
  if (device == 0) {
    plat::MessageBox(kNoTester);
    return false;
  }
  std::unique_ptr<CMPEngine> engine = ProbeEngine(state, device);
  if (!engine) return false;
  if (!engine->CheckFlashID(false, false)) {
    ReadFailed(state, *engine);
    return false;
  }
  // The ID is copied out before the engine that holds it is destroyed. The engine is released
  // here, not at the end of the function, so it is gone while the list loads and the box is shown.
  state.flashId = engine->Drive().flashIdText;
  engine.reset();
  LoadFlashList(state, state.mpBinPath, false, state.flashId);
  const size_t rows = state.flashRows.size();
  // Row 0 does not stand for a flash, so 4 rows are reported as 3 kinds and a single row as none.
  const std::string result =
      rows <= 1 ? "Found 0 Flash"
                : FormatText("Found %d kind Flash, please Select Your Flash", static_cast<int>(rows - 1));
  state.flashRow = FindFlashIndex(state, {state.flashId, false, state.flashNumber, false});
  ShowFlashInfo(state);
  plat::MessageBox(result);
  return true;
}

void DetectIdButton(SettingsPageState& state, const Enumerate& enumerate) {
  if (g_bU2AMode == 0) {
    plat::MessageBox("Not support tester!!");
    return;
  }
  const int device = DetectDeviceIndex(true, enumerate);
  if (device == 0) {
    plat::MessageBox(kNoTester);
    return;
  }
  std::unique_ptr<CMPEngine> engine = ProbeEngine(state, device);
  if (!engine) return;
  const std::string controller = ReadRecipeText(recipe::page::kControllerType, 260);
  // The first six characters decide, in upper or lower case: "qx7310ab" counts as supported,
  // "QX731" does not.
  engine->m_SupportedController = controller.size() >= 6 && strncasecmp(controller.c_str(), "QX7310", 6) == 0;

  engine->ChkRC(4, false, true, "");
  ShowRunningCode(*engine);
  if (!engine->CheckFlashID(false, false)) {
    ReadFailed(state, *engine);
    return;
  }
  // A failed read of the system information or the info block shows its own box and the sequence
  // goes on; a failed flash ID read before or after them ends it.
  if (engine->GetSystemInfo()) {
    // For the name, i ^ 1 visits offsets 1, 0, 3, 2 and so on, so stored bytes "BADC" are shown as
    // "ABCD".
    const uint8_t* r = engine->m_PageArea[1];
    std::string version, date;
    // The running firmware's name in ATA order (each pair's bytes swapped), then
    // its date and the byte after it.
    for (int i = 0; i < 8; ++i) version.push_back(static_cast<char>(r[sysinfo::kRunningName + (i ^ 1)]));
    for (int i = 0; i <= 8; ++i) date.push_back(static_cast<char>(r[sysinfo::kFirmwareDate + i]));
    plat::MessageBox(" FW ver: " + version + "\r\n FW Date: " + date);
  } else {
    plat::MessageBox("GetSystemInfo failed!!");
  }
  std::vector<uint8_t> block(512);
  if (engine->ReadWriteInfoBlock(block.data(), false)) {
    plat::MessageBox(FormatText("Info Block: interface=%d, clock=%d", block[infoblock::kFlashInterface],
                                block[infoblock::kFlashClock]));
  } else {
    plat::MessageBox("Read InfoBlock failed!!");
  }
  std::vector<uint8_t> table(512);
  if (!engine->GetScanAllFlashID(table.data())) {
    ReadFailed(state, *engine);
    return;
  }
  state.flashId = engine->Drive().flashIdText;
  std::string text = FormatText("ID:%s\r\n", state.flashId.c_str());
  // Row 0 or a negative row counts as not found, which leads to the unknown part number below.
  if (const int row = FindFlashIndex(state, {state.flashId, false, 0, false}); row > 0) {
    const FlashRecord& record = state.flashRows[static_cast<size_t>(row)].record;
    text += FormatText("PartNo:%s\r\n", record.partNo.c_str());
    text += MakerName(record.maker);
    text += FormatText("Index:%d\r\n", row);
  } else {
    text += "PartNo:Unknown\r\n";
  }
  text += "\r\n";
  // Each CE takes 8 bytes, so CE 3 starts at byte 24 and the 16 of them use the first 128 bytes of
  // the table.
  for (int ce = 0; ce < 16; ++ce) {
    const uint8_t* id = &table[static_cast<size_t>(ce) * 8];
    text += FormatText("CE_%02d: %02x_%02x_%02x_%02x_%02x_%02x_%02x_%02x\r\n", ce, id[0], id[1], id[2], id[3], id[4],
                       id[5], id[6], id[7]);
  }
  plat::MessageBox(text);
}

}  // namespace settings
