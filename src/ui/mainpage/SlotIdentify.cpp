/*
 * Identifies the drive of one slot and builds the text for its status box. IdentifySlot resolves
 * the request to a drive index and link, opens a probe engine on it, and then gathers size,
 * running code and identity page; a failing engine step ends it with kIdentifyError. CapacityLine
 * and IdentityText only format what was gathered. ShowsChosenCapacity is asked both before the
 * chosen capacity is read and when the line is formatted, so the two places agree.
 */
#include "ui/mainpage/SlotIdentify.h"

#include <memory>

#include "device/DriveHelpers.h"
#include "device/Globals.h"
#include "device/layouts/IdentifyLayout.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "platform/DriveNumbering.h"
#include "ui/mainpage/TextSlice.h"

namespace mainpage {

namespace {

constexpr int kProbeKindSupported = 11;

// The size of the slot's own disk: in U2A mode the disk on its port (`link`), in
// tester mode its PhysicalDrive. 0 when it cannot be read.
int64_t DiskSizeMb(int port, bool u2aMode, const std::string& link) {
  const std::string path = u2aMode ? link : plat::PhysicalDrivePath(port);
  if (path.empty()) return 0;
  DiskGeometryExRecord geometry{};
  if (GetDriveGeometryEx(path, &geometry) == 0) return 0;
  return geometry.DiskSize / 1024 / 1024;
}

}  // namespace

bool ShowsChosenCapacity(const RunningCode& code, bool identifyPending) {
  return !code.bootCode && code.firmware && !code.burnInFirmware && identifyPending;
}

std::string CapacityLine(int64_t sizeMb, int slotNumber, const RunningCode& code, bool identifyPending, int chosen) {
  const long long size = sizeMb;
  if (code.bootCode) return FormatText("%lld MB", size);
  if (ShowsChosenCapacity(code, identifyPending)) {
    if (size <= 1024) return FormatText("%lld(%d) MB", size, chosen);
    if (slotNumber >= 24) return FormatText("%lld(%d) GB", size / 1024, chosen);
    // The "*" makes this two lines. 122104 MB with 128 chosen gives "122104 MB*119(128) GB", while
    // 24 or more slots get just "119(128) GB".
    return FormatText("%lld MB*%lld(%d) GB", size, size / 1024, chosen);
  }
  // Exactly 1024 MB still prints in MB, and the division rounds down: 2047 MB gives "1 GB".
  if (size > 1024) return FormatText("%lld GB", size / 1024);
  return FormatText("%lld MB", size);
}

std::string IdentityText(const uint8_t* page, int slotNumber, const std::string& capacity) {
  const bool burnIn = identify::Chars(page, identify::kFwRevision).compare(0, 4, "RDTS") == 0;
  const std::string model = identify::LinedText(page, identify::kModel, slotNumber == 8 ? 40 : 20);
  const std::string serial = identify::LinedText(page, identify::kSerial, 20);
  std::string version;
  if (slotNumber == 8) {
    version = identify::TrimmedText(page, identify::kFwRevision);
    if (version == "SBRM03.0" || burnIn) version.clear();
  }
  const char* m = model.c_str();
  const char* s = serial.c_str();
  const char* v = version.c_str();
  const char* k = capacity.c_str();
  // Without a model, the serial and version are dropped too and the capacity stands alone, even
  // for burn-in firmware.
  if (model.empty()) return capacity;
  // A model text already ending in "*" brings its own separator, so none is added before the
  // serial. Burn-in firmware leaves the capacity out in both forms.
  if (model.back() == '*') return burnIn ? FormatText("%s%s*%s", m, s, v) : FormatText("%s*%s%s*%s", k, m, s, v);
  return burnIn ? FormatText("%s*%s*%s", m, s, v) : FormatText("%s*%s*%s*%s", k, m, s, v);
}

// The slot's disk as the table holds it now, in one look: its drive index and
// link (by its port's code in U2A mode when given, else by the request's index);
// index 0 when there is none.
struct SlotDisk {
  int index = 0;
  std::string link;
};
SlotDisk CurrentSlotDisk(const IdentifyRequest& request) {
  SlotDisk disk;
  if (!request.u2aMode) {
    disk.index = request.port;
    return disk;
  }
  // Index and link are copied inside one callback, so both come from the same table entry. The
  // loop ends at the first match.
  WithRootDevice([&](ROOT_Device& record) {
    for (uint32_t i = 0; i < record.mapCount && i < kRootMaxPorts && disk.index == 0; ++i) {
      const std::string link = RootText(record.map[i].link);
      const bool ours = request.portCode.empty() ? static_cast<int>(i) + 1 == request.port
                                                 : RootText(record.map[i].name) == request.portCode;
      // An entry whose link is empty or "NULL" counts as no disk. If no other entry matches, the
      // index stays 0 and IdentifySlot gives the error.
      if (ours && !link.empty() && link != "NULL") disk = {static_cast<int>(i) + 1, link};
    }
  });
  return disk;
}

std::string IdentifySlot(const IdentifyRequest& request) {
  const SlotDisk disk = CurrentSlotDisk(request);
  const int port = disk.index;
  if (request.port == 0 || port == 0) return kIdentifyError;
  std::unique_ptr<CMPEngine> engine = CMPEngine::CreateProbeForm(port, kProbeKindSupported, "", 0, 0);
  if (!engine) return kIdentifyError;
  engine->BindPort(request.portCode);  // the port looked at, whatever the table becomes
  // An unreadable size comes back as 0 and does not stop the identify; the capacity line then
  // shows 0 MB.
  const int64_t sizeMb = DiskSizeMb(port, request.u2aMode, disk.link);
  if (!engine->ChkRC(4, false, false, "")) return kIdentifyError;
  RunningCode code;
  code.bootCode = engine->Drive().running.bootMode != 0;
  code.firmware = engine->Drive().running.romMode != 0;
  code.burnInFirmware = engine->Drive().running.rdtCodeRunning != 0;
  int chosen = 0;
  if (ShowsChosenCapacity(code, request.identifyPending)) {
    // The system information has to be read successfully before the engine is asked for its chosen
    // capacity. When the capacity line won't show that value, both steps are skipped and chosen
    // stays 0.
    if (!engine->GetSystemInfo()) return kIdentifyError;
    chosen = engine->SelectCapacity();
  }
  const std::string capacity = CapacityLine(sizeMb, request.slotNumber, code, request.identifyPending, chosen);
  uint8_t page[512] = {};
  if (!engine->ReadIdentifyPage(page, request.u2aMode)) return kIdentifyError;
  return IdentityText(page, request.slotNumber, capacity);
}

}  // namespace mainpage
