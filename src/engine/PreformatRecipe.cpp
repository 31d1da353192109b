/*
 * Collects the preformat's parameter-file settings into plain structs, with the SMART array part
 * read just for the info-write form.
 */
#include "engine/PreformatRecipe.h"

#include <cstdint>
#include <utility>

#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/RecipeKeys.h"

namespace {

constexpr int kSmartArrayBytes = 512;
constexpr uint32_t kByteTextBuffer = 5;  // four characters
constexpr uint32_t kFileNameBuffer = 250;

}  // namespace

SmartArrayRecipe ReadSmartArrayRecipe() {
  SmartArrayRecipe r;
  r.disableB7 = recipe::Number("Options", "DisableSmartB7") == 1;
  r.enableB7 = recipe::Number("Options", "EnableSmartB7") == 1;
  r.disableC2 = recipe::Number("Options", "DisableSmartC2") == 1;
  for (int i = 0; i < kSmartArrayBytes; ++i) {
    const std::string key = FormatText("Byte_%i", i);
    std::string text = TrimText(ParamString("Smart_Array", key.c_str(), "", kByteTextBuffer));
    // Absent or blank keys are skipped, so position in the list is not the byte number: Byte_0 and
    // Byte_5 alone give two entries, with indexes 0 and 5.
    if (!text.empty()) r.bytes.push_back({i, std::move(text)});
  }
  r.fileName = TrimText(recipe::Text("Smart_Array", "Smart_FileName", kFileNameBuffer));
  return r;
}

PreformatRecipe ReadPreformatRecipe(bool writeInfo) {
  PreformatRecipe r;
  // Otherwise smart keeps its defaults: no switches, bytes or file name.
  if (writeInfo) r.smart = ReadSmartArrayRecipe();
  r.writeDpsTable = recipe::Number("Options", "skip_write_DPSTable") == 0;
  return r;
}
