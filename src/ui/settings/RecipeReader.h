// Loading the working parameter file (.\param.ini) into the settings page: every
// key the page shows, read through its row of the recipe-key catalogue
// (engine/RecipePageKeys.h), over the values the page opens with.
#pragma once

#include <cstdint>
#include <string>

#include "engine/RecipeKeys.h"
#include "ui/settings/SettingsPageState.h"

namespace settings {

// Fills the page from .\param.ini and the serial-number rule from its file. A
// missing working file shows "Cannot find Param File!!" and the page takes every
// key's default. The page's own state (path, lock, flash list, messages) stays.
// The flash row is looked up by Flh_ID and Flh_Number, and by Flh_ID alone when no
// row has that package count (a saved count is scaled to the total capacity).
void LoadParameterFile(SettingsPageState& state);

// One key of the working parameter file (.\param.ini) through its catalogue row,
// as the file holds it (not trimmed), with the row's default when missing; a
// number row read as text reads empty then.
std::string ReadRecipeText(const recipe::Key& row, uint32_t bufferSize = 256);
int ReadRecipeInt(const recipe::Key& row);

// The page brought to the front: "Path:" from IniFilePath of MPToolSetting.ini
// (else the tool folder's param.ini), then the working file loaded.
void ActivateSettingsPage(SettingsPageState& state);

}  // namespace settings
