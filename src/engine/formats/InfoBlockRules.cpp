/*
 * Fills the starting info block and turns recipe values such as sizes, form factor and write clock
 * into the numbers and codes stored with it. FillTemplate lays down fixed bytes and uses
 * PutAtaText for the model, as a caller can for later text fields. The other functions are
 * independent lookups and formulas that keep no state and answer unlisted input with a fixed
 * fallback.
 */
#include "engine/formats/InfoBlockRules.h"

#include <cctype>
#include <cstring>

namespace infoblock {

namespace {

// The model text the template carries in the model's first 14 bytes until the
// recipe's model replaces it.
constexpr const char* kTemplateModel = "QX7310 SSD";
constexpr size_t kTemplateModelLength = 14;

}  // namespace

void FillTemplate(uint8_t* b) {
  // Clears the whole block first; the fields below are written over the zeros, so this must stay
  // ahead of them.
  std::memset(b, 0, kSize);
  std::memcpy(b + kMaker, "Vortel", 6);
  std::memset(b + kPadDrives, 0x0C, kPadDriveCount);
  std::memset(b + kDriveIdentity, 0x20, kDriveIdentityLength);
  PutAtaText(b + kModel, kTemplateModelLength, kTemplateModel);
  b[kTemplateByte91] = 0x50;
  std::memset(b + kTemplateBlanks, 0x20, kTemplateBlanksLength);
}

bool PutAtaText(uint8_t* field, size_t size, std::string_view text, bool zeroOddPad) {
  const bool cut = text.size() > size;
  if (cut) text = text.substr(0, size);
  std::memset(field, ' ', size);
  for (size_t i = 0; i < text.size(); ++i) {
    // i ^ 1 swaps neighbours: "ABC" in four bytes is stored as B, A, blank, C. In a field of odd
    // size the last character's partner position lies outside and is not written.
    if ((i ^ 1) < size) field[i ^ 1] = static_cast<uint8_t>(text[i]);
  }
  if (zeroOddPad && (text.size() % 2) == 1) field[text.size() - 1] = 0x00;  // the pair's free half
  return cut;
}

uint64_t IdemaSectors(double gigabytes) {
  // 240 GB gives 190 x 1,953,504 + 97,696,368 = 468,862,128 sectors.
  double sectors = (gigabytes - 50.0) * 1'953'504.0 + 97'696'368.0;
  return sectors <= 0 ? 0 : static_cast<uint64_t>(sectors);
}

uint64_t PercentSectors(double gigabytes, float percent) {
  // A float keeps 24 significant bits, so large results are rounded; computing in double would
  // change the sector counts.
  float sectors = static_cast<float>(gigabytes) * percent * 2'097'152.0f;
  return sectors <= 0 ? 0 : static_cast<uint64_t>(sectors);
}

int NominalCapacityGB(long long mb) {
  struct Row {
    long long mb;
    int gb;
  };
  static const Row kRows[] = {
      {8192, 7},     {16384, 15},   {24576, 20},   {32768, 30},    {49152, 44},    {65536, 60},
      {98304, 90},   {131072, 120}, {147456, 120}, {196608, 180},  {245760, 220},  {262144, 240},
      {294912, 240}, {327680, 300}, {344064, 320}, {393216, 360},  {442368, 384},  {458752, 420},
      {491520, 420}, {524288, 480}, {540672, 480}, {589824, 480},  {655360, 600},  {786432, 720},
      {884736, 840}, {917504, 840}, {983040, 896}, {1048576, 960}, {1081344, 960}, {1179648, 1024},
  };
  for (const Row& r : kRows) {
    // Only exact sizes match: 131072 gives 120, 131073 gives 0.
    if (r.mb == mb) return r.gb;
  }
  return 0;
}

bool BeginsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // The casts matter: tolower is undefined for negative char values other than EOF.
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

uint8_t FormFactorCode(const std::string& ssdSize) {
  struct Row {
    const char* prefix;
    uint8_t code;
  };
  static const Row kRows[] = {
      {"2.5 Lite", 0x83}, {"2.5", 3},   {"1.8", 4},           {"Module", 5},
      {"CFast", 9},       {"mSATA", 6}, {"BGA_NAND_uSSD", 8}, {"M.2", 7},
  };
  // The first match wins, so "2.5 Lite" has to stand ahead of "2.5", which is also its prefix.
  for (const Row& r : kRows) {
    if (BeginsWithNoCase(ssdSize, r.prefix)) return r.code;
  }
  return 5;
}

int WriteClockBits(long long mhz) {
  // Bit 3 is set for each listed clock, so 266, whose low three bits are 0, still differs from
  // cleared bits.
  switch (mhz) {
    case 266: return 0x08 | 0;
    case 200: return 0x08 | 7;
    case 166: return 0x08 | 6;
    case 133: return 0x08 | 1;
    case 100: return 0x08 | 5;
    case 83: return 0x08 | 4;
    case 50: return 0x08 | 3;
    case 40: return 0x08 | 2;
    case 10: return 0x08 | 1;
    default: return -1;
  }
}

}  // namespace infoblock
