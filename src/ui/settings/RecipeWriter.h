// The keys the settings page writes: the parameter file (param.ini) from the page's
// state, each key through its row of the recipe-key catalogue and with its rule
// (written always; seeded, that is written only when the file lacks it or holds
// it empty; reset and then set), the serial-number rule and the tool settings.
// The writers work on a document in memory; RecipeSave.h commits each file in one
// atomic replace.
#pragma once

#include <cstdint>
#include <string>

#include "platform/IniDocument.h"
#include "ui/settings/SettingsPageState.h"

namespace settings {

// The [Flash Info] values of a save, worked out from the selected flash row and the
// total capacity.
struct RecipeFlash {
  std::string type;        // Flh_Type
  std::string maker;       // Flh_MakeCode
  uint32_t capacity = 0;   // Flh_Capacity: the total capacity in MB
  uint32_t number = 0;     // Flh_Number: the row's package count scaled to the total
  std::string id;          // Flh_ID
  std::string mpBinType;   // Flh_MPBinType
  std::string rdtBinType;  // Flh_RDTBinType
};

// False with the message when nothing may be saved: a total capacity without unit
// (or too large), no known flash chosen ("Flash Unknown !!"), or a total too small
// for a single package of the flash.
bool ResolveRecipeFlash(const SettingsPageState& state, RecipeFlash& flash, std::string& message);

// Writes every parameter-file key of the page into `doc` (the file's current lines).
void WriteRecipe(const SettingsPageState& state, const RecipeFlash& flash, plat::ini::IniDocument& doc);

// Writes the serial-number rule ([General Info] of its file). When the page holds
// no start number the default rule is written only into keys the file lacks.
void WriteSerialRule(const SettingsPageState& state, plat::ini::IniDocument& doc);

// "TestStation" and "IniFilePath" of MPToolSetting.ini.
void WriteToolSettings(const SettingsPageState& state, plat::ini::IniDocument& doc);

}  // namespace settings
