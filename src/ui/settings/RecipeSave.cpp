#include "ui/settings/RecipeSave.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>

#include "device/Globals.h"
#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "ui/settings/CapacityText.h"
#include "ui/settings/FirmwareImageChecks.h"
#include "ui/settings/PageChoices.h"
#include "ui/settings/RecipeReader.h"
#include "ui/settings/RecipeWriter.h"

namespace settings {
namespace {

using plat::ini::IniDocument;

constexpr size_t kTypedSerialLimit = 8;

// The DRAM size a drive of `physicalMb` carries by default, as the question below
// states it: up to 256 GB 256 MB, up to 512 GB 512 MB, larger 1024 MB.
long long DefaultDramMb(uint64_t physicalMb) {
  constexpr uint64_t kGb = 1024;
  if (physicalMb <= 256 * kGb) return 256;
  if (physicalMb <= 512 * kGb) return 512;
  return 1024;
}

// The recipe values the page shows that the drive read would replace with the
// flash table's: the operator's are kept.
struct ShownRecipeValues {
  int eccThreshold, slcEccThreshold, maxBadPercent, rdtMaxBadPercent;
  std::string loop, slcLoop;

  static ShownRecipeValues Of(const SettingsPageState& s) {
    return {s.eccThreshold, s.slcEccThreshold, s.maxBadPercent, s.rdtMaxBadPercent, s.loop, s.slcLoop};
  }
  void RestoreTo(SettingsPageState& s) const {
    s.eccThreshold = eccThreshold;
    s.slcEccThreshold = slcEccThreshold;
    s.maxBadPercent = maxBadPercent;
    s.rdtMaxBadPercent = rdtMaxBadPercent;
    s.loop = loop;
    s.slcLoop = slcLoop;
  }
};

bool WriteSettingsFile(const std::string& file, const std::function<void(IniDocument&)>& write) {
  const bool written = plat::EditProfileFile(file, [&](IniDocument& doc) {
    write(doc);
    return true;
  });
  if (!written) {
    plat::MessageBox(FormatText("Cannot write %s !! ErrorCode : %s", plat::ShownPath(file).c_str(),
                                plat::WriteErrorText(plat::LastWriteError()).c_str()));
  }
  return written;
}

// Writes into `doc` what `write` writes for the page as it is now (asLoaded
// false). With a baseline, only the keys whose values differ from what `write`
// writes for the page as it was loaded (asLoaded true) are written, and every key
// of `ownSection` (the page's station's own section, which the station's rules
// set): the others keep the file's lines, and a key the file lacks stays out of it.
void WriteChangedKeys(IniDocument& doc, bool baseline, const std::function<void(IniDocument&, bool)>& write,
                      const std::string& ownSection = {}) {
  if (!baseline) {
    write(doc, false);
    return;
  }
  IniDocument asLoaded = doc;
  write(asLoaded, true);
  IniDocument now = doc;
  write(now, false);
  for (const std::string& section : now.SectionNames()) {
    for (const std::string& key : now.Keys(section)) {
      const std::optional<std::string> value = now.Get(section, key);
      const bool own = !ownSection.empty() && plat::ini::EqualsNoCase(section, ownSection);
      if (value && (own || value != asLoaded.Get(section, key))) doc.Set(section, key, *value);
    }
  }
}

// The texts the save takes from the boxes, and the controller it always writes.
void TakeControlValues(SettingsPageState& state) {
  state.workingOrder = TrimText(state.workingOrder);
  state.modelName = TrimText(state.modelName);
  state.serial.start = TrimText(state.serial.start);
  SelectQx7310(state);
}

void BeginWrite(SettingsPageState& state) {
  ClearMessageList(state);
  AddMessageLine(state, "Create param.ini file now ...");
  state.commandsEnabled = false;
}

void EndWrite(SettingsPageState& state) {
  ClearMessageList(state);
  AddMessageLine(state, "Create config. ini file OK.");
}

// A stop after the write began: the commands come back, the message is shown.
bool Refuse(SettingsPageState& state, const std::string& message) {
  state.commandsEnabled = true;
  if (!message.empty()) plat::MessageBox(message);
  return false;
}

bool CopyOverWorkingFile(const std::string& path) {
  if (IsWorkingParamFile(path)) return true;
  if (plat::CopyFileOverwrite(path, GetParamIniPath())) return true;
  plat::MessageBox(
      FormatText("Copy %s to %s failed !!", plat::ShownPath(path).c_str(), plat::ShownPath(GetParamIniPath()).c_str()));
  return false;
}

void LockPage(SettingsPageState& state) {
  state.saved = true;
  state.editMode = false;
  state.commandsEnabled = false;
  LoadParameterFile(state);
}

// The checks both save buttons make before anything else.
bool SaveAllowed(const SettingsPageState& state) {
  if (!CheckMPBinFile(state)) return false;
  if (state.ceMapEnable && (state.ceMap & 1u) == 0) {
    plat::MessageBox("CH0 CE0 should be checked!!!");
    return false;
  }
  return true;
}

// Create Ini's comparison of the typed sizes with the drive that was read.
bool DriveMatches(SettingsPageState& state) {
  const CapacityParse typed = ParseTotalCapacity(state.totalCapacity);
  if (!typed.ok) return Refuse(state, typed.error);
  uint32_t size = RoundTotalCapacity(typed.mb);
  if (state.needVeloxMLC) size /= 2;
  if (size != state.flashCapacity) {
    return Refuse(state,
                  FormatText("Key In Total Capacity: %dMB\n        Not Matched\nCard actually size: %dMB !!!\n\n",
                             static_cast<int>(size), static_cast<int>(state.flashCapacity)));
  }
  const long long ddr = std::atoll(state.ddrSize.c_str());
  if (ddr != static_cast<long long>(state.dramSize)) {
    return Refuse(state, FormatText("Key In DDR Size: %lldMB\n        Not Matched\nDevice used DDR size: %dMB !!!\n\n",
                                    ddr, static_cast<int>(state.dramSize)));
  }
  const uint64_t physical = state.needVeloxMLC ? 2ull * size : size;
  if (ddr != DefaultDramMb(physical) &&
      plat::MessageBox(
          "DDR setting size Not matched with default.\r\n <=256GB->256MB, =512GB->512MB, =1TB->1024MB.\r\nContinue?",
          "", plat::MB_YESNO) == plat::IDNO) {
    return Refuse(state, "");
  }
  return true;
}

}  // namespace

bool IsWorkingParamFile(const std::string& path) {
  const std::string host = plat::ToHostPath(path);
  const std::string working = plat::ToHostPath(GetParamIniPath());
  if (plat::ini::EqualsNoCase(host, working)) return true;
  struct stat a {
  }, b{};
  return ::stat(host.c_str(), &a) == 0 && ::stat(working.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

bool SaveParameterFile(SettingsPageState& state, bool fresh) {
  RecipeFlash flash;
  std::string message;
  if (!ResolveRecipeFlash(state, flash, message)) {
    plat::MessageBox(message);
    return false;
  }
  // The working file by another name (another case, a link to it) is written
  // under its own: a write never goes through a link.
  const std::string chosen = TrimText(state.paramPath);
  const bool working = IsWorkingParamFile(chosen);
  const std::string path = working ? GetParamIniPath() : chosen;
  // The page as the working file loaded it, when this save writes that file back:
  // a key the engineer did not change keeps what the file held (or stays out of
  // it), whatever the page would write for it.
  const SettingsPageState* loaded = !fresh && working && plat::FileExists(path) ? state.asLoaded.get() : nullptr;
  RecipeFlash loadedFlash;
  std::string loadedMessage;
  const bool recipeBaseline = loaded != nullptr && ResolveRecipeFlash(*loaded, loadedFlash, loadedMessage);
  return WriteSettingsFile(path,
                           [&](IniDocument& doc) {
                             if (fresh) doc = IniDocument();
                             WriteChangedKeys(
                                 doc, recipeBaseline,
                                 [&](IniDocument& d, bool asLoaded) {
                                   if (asLoaded) WriteRecipe(*loaded, loadedFlash, d);
                                   else WriteRecipe(state, flash, d);
                                 },
                                 StationSection(state));
                           }) &&
         WriteSettingsFile(kToolSettingPath, [&](IniDocument& doc) { WriteToolSettings(state, doc); }) &&
         WriteSettingsFile(SerialNumberFilePath(), [&](IniDocument& doc) {
           WriteChangedKeys(doc, state.asLoaded != nullptr, [&](IniDocument& d, bool asLoaded) {
             WriteSerialRule(asLoaded ? *state.asLoaded : state, d);
           });
         });
}

bool BeginCreateIni(SettingsPageState& state) {
  if (g_bU2AMode.load() != 0) {
    plat::MessageBox("Not in Tester mode!!");
    return false;
  }
  if (!CheckMPBinFile(state)) return false;
  BeginWrite(state);
  TakeControlValues(state);
  if (state.serial.start.size() > kTypedSerialLimit && !state.useSameSerialNum)
    return Refuse(state, "Key-In serial number Length must <= 8 digital !!");
  return true;
}

bool ReadDriveForCreateIni(SettingsPageState& state, const FlashDetector& detect) {
  const ShownRecipeValues shown = ShownRecipeValues::Of(state);
  const bool found = detect && detect(state);
  shown.RestoreTo(state);
  return found;
}

bool FinishCreateIni(SettingsPageState& state, bool driveFound) {
  if (!driveFound) return Refuse(state, "Get Card Info Failed !!!");
  if (state.station != kStationEraseAll && !DriveMatches(state)) return false;
  if (state.station != kStationEraseAll && state.setSsdSize) {
    const long long setSize = std::atoll(state.ssdSize.c_str()) * 1024;
    if (setSize > static_cast<long long>(state.flashCapacity)) {
      return Refuse(state, FormatText("Set SSD Size: %lld Can't > device Size: %d MB", setSize,
                                      static_cast<int>(state.flashCapacity)));
    }
  }
  // The file is edited, not replaced: keys the page does not show stay as they were.
  if (!SaveParameterFile(state, false)) return Refuse(state, "");
  // Written: the page locks as after Save, so leaving it asks nothing and "Edit"
  // unlocks it again.
  state.saved = true;
  state.editMode = false;
  state.commandsEnabled = false;
  EndWrite(state);
  return true;
}

bool CreateIni(SettingsPageState& state, const FlashDetector& detect) {
  if (!BeginCreateIni(state)) return false;
  return FinishCreateIni(state, ReadDriveForCreateIni(state, detect));
}

bool Save(SettingsPageState& state) {
  if (!SaveAllowed(state)) return false;
  BeginWrite(state);
  TakeControlValues(state);
  if (!SaveParameterFile(state, false)) return Refuse(state, "");
  EndWrite(state);
  if (!CopyOverWorkingFile(TrimText(state.paramPath))) return Refuse(state, "");
  LockPage(state);
  return true;
}

bool SaveAs(SettingsPageState& state, const std::string& chosenPath) {
  state.paramPath = chosenPath;
  if (!SaveAllowed(state)) return false;
  BeginWrite(state);
  TakeControlValues(state);
  RecipeFlash flash;
  std::string message;
  if (!ResolveRecipeFlash(state, flash, message)) return Refuse(state, message);
  const std::string path = TrimText(chosenPath);
  if (plat::FileExists(GetParamIniPath()) && !IsWorkingParamFile(path) &&
      !plat::CopyFileOverwrite(GetParamIniPath(), path)) {
    return Refuse(state, FormatText("Copy %s to %s failed !!", plat::ShownPath(GetParamIniPath()).c_str(),
                                    plat::ShownPath(path).c_str()));
  }
  if (!SaveParameterFile(state, false)) return Refuse(state, "");
  EndWrite(state);
  if (!CopyOverWorkingFile(path)) return Refuse(state, "");
  LockPage(state);
  return true;
}

}  // namespace settings
