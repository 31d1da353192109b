// The settings page's checks of the two firmware image files: choosing an MP BIN
// or a burn-in BIN (each checked before the page keeps it) and the shorter re-check
// of the MP BIN before a parameter file is written. The file format (descrambling,
// checksum, collections) is the engine's (engine/formats/FirmwareImage.h); the rules and
// messages here are the page's own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/settings/SettingsPageState.h"

namespace settings {

enum class BinCheckKind {
  MpChoice,      // "Load" beside "MP BIN"
  BurnInChoice,  // "Load" beside "BurnIn FW BIN"
  MpRecheck,     // CheckMPBinFile before Create Ini, Save and Save as
};

struct BinCheckOptions {
  bool needVeloxMLC = false;        // MP images must carry the VeloxMLC mark 'U'
  bool controllerSelected = false;  // burn-in images must carry "RDT"
};

struct BinCheckResult {
  bool ok = false;
  std::string message;        // when not ok: the text of the message box
  bool sizesKnown = false;    // an image header was read
  uint32_t pramCodeSize = 0;  // of the last image whose sizes were read
  uint32_t normalCodeSize = 0;
};

// Checks the image file at `path` (system or host path text).
BinCheckResult CheckBinFile(const std::string& path, BinCheckKind kind, const BinCheckOptions& options);
// The same on the descrambled bytes of a file already read; `path` only names the
// file in messages.
BinCheckResult CheckBinData(const std::vector<uint8_t>& plain, const std::string& path, BinCheckKind kind,
                            const BinCheckOptions& options);

// "Load" of the MP BIN: `chosen` is the file picked in the dialog, nullopt when it
// was cancelled (the earlier path is then checked again). With CheckBinFileName 1
// the file name must begin "15002C" (the refusal says so). An accepted file is kept
// in mpBinPath and rebuilds the flash list; a rejected one shows its message and
// leaves mpBinPath and the save commands as they were. True when accepted.
bool ChooseMpBin(SettingsPageState& state, const std::optional<std::string>& chosen);
// The same for the burn-in BIN ("15002T", burnInBinPath); the flash list stays.
bool ChooseBurnInBin(SettingsPageState& state, const std::optional<std::string>& chosen);
// The re-check of mpBinPath: shows the message and gives false when the file is
// not acceptable; changes nothing.
bool CheckMPBinFile(const SettingsPageState& state);

}  // namespace settings
