// The recipe of the preformat (CMPEngine::DoPreFormat): the parameter-file keys
// it reads, read once before the drive is asked. The burn-in form's parameter
// block has a recipe of its own (CMPEngine::ReadRdtRecipe), read when the block
// is built, since it takes what the earlier steps learned of the drive as well.
#pragma once

#include <string>
#include <vector>

// The SMART attribute array of the info-write form.
struct SmartArrayRecipe {
  bool disableB7 = false;  // [Options] DisableSmartB7 == 1: the first B7 entry cleared
  bool enableB7 = false;   // [Options] EnableSmartB7 == 1: B7 into the first free entry
  bool disableC2 = false;  // [Options] DisableSmartC2 == 1: the first C2 entry cleared
  // [Smart_Array] Byte_0 .. Byte_511 that are given: the byte's index and its
  // text, trimmed (at most 4 characters), in the order of the index.
  struct ByteText {
    int index = 0;
    std::string text;
  };
  std::vector<ByteText> bytes;
  std::string fileName;  // [Smart_Array] Smart_FileName, trimmed: a file replacing the array; "": none
};

struct PreformatRecipe {
  SmartArrayRecipe smart;     // the info-write form's array (not read for the burn-in form)
  bool writeDpsTable = true;  // [Options] skip_write_DPSTable == 0
};

SmartArrayRecipe ReadSmartArrayRecipe();
// The recipe of the info-write form (writeInfo) or of the burn-in form.
PreformatRecipe ReadPreformatRecipe(bool writeInfo);
