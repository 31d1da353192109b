/*
 * Builds the flash list in the page state and moves a chosen row's values into the page. Loading
 * first resets the list to its placeholder row, then appends rows from either the database file or
 * the MP BIN collection, and both sources pass the same ID filter. Lookup and filter share one
 * compare length, read from the recipe at each use, so a changed setting affects the next call.
 * Row numbers are positions in the list as last loaded, so a number kept across a reload may mean
 * another flash.
 */
#include "ui/settings/FlashList.h"

#include <strings.h>

#include <cstdlib>
#include <optional>

#include "engine/FormatText.h"
#include "engine/RecipePageKeys.h"
#include "engine/formats/FirmwareImage.h"
#include "engine/formats/FlashDatabase.h"
#include "platform/Files.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "ui/settings/BinFileRead.h"
#include "ui/settings/CapacityText.h"
#include "ui/settings/RecipeReader.h"

namespace settings {
namespace {

// Each byte takes two digits and a blank, less the last blank: 7 x 3 - 1 = 20. The default below
// is the same sum for six bytes, 6 x 3 - 1 = 17.
constexpr size_t kFullIdTextLength = 20;  // seven bytes "xx xx ... xx"
constexpr size_t kDefaultCompareLength = 17;

// The comparison also ends at the end of either text, and a shorter text is then unequal. A key of
// "98 3a" therefore does not match a full ID when 17 characters are compared; it matches when the
// length is 5 or less.
bool IdStartsLike(const std::string& key, const std::string& idText, size_t length) {
  return strncasecmp(key.c_str(), idText.c_str(), length) == 0;
}

// An empty second ID text means the row has none, so it is skipped rather than compared.
bool RowPasses(bool listAll, const std::string& filterId, const std::string& idText, const std::string& id2Text) {
  if (listAll || filterId.empty()) return true;
  const size_t n = FlashIdCompareLength();
  return IdStartsLike(filterId, idText, n) || (!id2Text.empty() && IdStartsLike(filterId, id2Text, n));
}

// Row 0 must stay the placeholder: FindFlashIndex starts at row 1 and returns 0 for no match, and
// ShowFlashInfo copies no record for row 0.
void StartList(SettingsPageState& state) {
  state.flashRows.clear();
  state.flashRows.push_back({FlashRecord{}, "Unknown"});
  state.flashRow = 0;
}

std::string DatabaseHostPath(const SettingsPageState& state) {
  const std::string folder = state.moduleFolder.empty() ? GetModuleDirectory() : state.moduleFolder;
  return folder + "/Configuration/System/FlashInfo.ini";
}

// One FlashInfo.ini entry as a row; a number that does not fit its byte is
// reported and the entry left out.
std::optional<FlashRow> DatabaseRow(SettingsPageState& state, const std::string& file, int entry, std::string& idText,
                                    std::string& id2Text) {
  const std::string section = FormatText("Flh_%d", entry);
  auto text = [&](const char* key, uint32_t buffer = 256) {
    return TrimText(plat::GetProfileString(section, key, "", file, buffer));
  };
  // Shared by the number readers below. A misfit clears it but reading goes on, so one pass
  // reports each number that does not fit before the entry is dropped at the end.
  bool fits = true;
  auto byteOf = [&](const char* key, long value) {
    if (value < 0 || value > 255) {
      AddMessageLine(
          state, FormatText("FlashInfo.ini [%s] %s=%ld does not fit, entry left out.", section.c_str(), key, value));
      fits = false;
      return uint8_t{0};
    }
    return static_cast<uint8_t>(value);
  };
  auto decimal = [&](const char* key) {
    return byteOf(key, plat::GetPrivateProfileInt(section.c_str(), key, 0, file.c_str()));
  };
  // The text is read as base 16 with or without a leading 0x, so "1E" gives 30; a missing key
  // gives 0.
  auto hex = [&](const char* key) { return byteOf(key, std::strtol(text(key).c_str(), nullptr, 16)); };

  FlashRow row;
  FlashRecord& r = row.record;
  const std::string makerText = text("Flh_MakeCode");
  r.cellType = CellTypeCode(text("Flh_Type"));
  r.maker = MakerCode(makerText);
  r.capacityCode = static_cast<uint8_t>(CapacityCode(
      true, static_cast<uint32_t>(plat::GetPrivateProfileInt(section.c_str(), "Flh_Capacity", 0, file.c_str()))));
  r.packageCount = decimal("Flh_Number");
  r.mpBinType = text("Flh_MPBinType").substr(0, flashrecord::kBinTypeSize);
  idText = text("Flh_ID", 260);
  // The record's ID starts as zeros, so a text with fewer than seven numbers leaves the remaining
  // bytes zero. The filter and the label use the text as written in the file, not the parsed
  // bytes.
  ParseHexBytes(idText, r.id.data(), r.id.size());
  r.partNo = text("Flh_PartNo").substr(0, flashrecord::kPartNoSize);
  r.rdtBinType = text("Flh_RDTBinType").substr(0, flashrecord::kBinTypeSize);
  id2Text = text("Flh_ID2", 260);
  ParseHexBytes(id2Text, r.id2.data(), r.id2.size());
  r.tlcEcc = hex("Flh_TLCECC");
  r.slcEcc = hex("Flh_SLCECC");
  r.tlcTestLoop = decimal("Flh_TLCTestLoop");
  r.slcTestLoop = decimal("Flh_SLCTestLoop");
  r.maxBadPercent = decimal("Flh_MaxBadPercent");
  r.rdtMaxBadPercent = decimal("Flh_RDTMaxBadPercent");
  if (!fits) return std::nullopt;
  row.label = makerText + "-" + r.partNo + "-" + idText;
  return row;
}

void LoadFromDatabase(SettingsPageState& state, const std::string& file, bool listAll, const std::string& filterId) {
  for (int entry : FlashDatabaseEntries(file, 1)) {
    std::string idText, id2Text;
    std::optional<FlashRow> row = DatabaseRow(state, file, entry, idText, id2Text);
    // DatabaseRow fills both ID texts through its reference parameters, so they are compared only
    // after it has run.
    if (row && RowPasses(listAll, filterId, idText, id2Text)) state.flashRows.push_back(std::move(*row));
  }
}

// The MP BIN the list is read from: the given path, the recipe's, or the first
// image in .\FW\MP\.
std::string MpBinForList(const std::string& binPath) {
  if (!binPath.empty()) return binPath;
  std::string path = TrimText(ReadRecipeText(recipe::page::kIspMpBinCode, 260));
  if (!path.empty()) return path;
  const std::vector<std::string> images = plat::ListFolder(".\\FW\\MP\\", "*.bin");
  return images.empty() ? std::string() : ".\\FW\\MP\\" + images.front();
}

void LoadFromMpBin(SettingsPageState& state, const std::string& binPath, bool listAll, const std::string& filterId) {
  // This is a copy on purpose of lifetime: ShowManualFlashList passes state.mpBinPath itself as
  // binPath, and clearing that member below would also empty binPath.
  const std::string path = MpBinForList(binPath);
  if (path.empty()) {
    AddMessageLine(state, "No MP BIN file to read the flash list from.");
    return;
  }
  const BinFileContents bin = ReadBinFile(path);
  if (bin.status != BinReadStatus::Ok) {
    plat::MessageBox("Read MP Bin File Error!!!");
    return;
  }
  const std::vector<uint8_t>& data = bin.plain;
  if (!fwimage::ComputeFileChecksum(data.data(), data.size()).Matches()) {
    plat::MessageBox("MP Bin Code Fail");
    state.mpBinPath.clear();
  }
  // A single image is not a collection to take records from, so the list keeps only its
  // placeholder and no message is shown.
  if (fwimage::IsSingleImage(data.data(), data.size())) return;
  fwimage::Collection collection;
  std::string error;
  if (!fwimage::ParseCollection(data.data(), data.size(), collection, error)) {
    plat::MessageBox(error + "\nMP BIN File: " + plat::ShownPath(path));
    return;
  }
  for (const fwimage::FlashBinTypeRecord& stored : collection.records) {
    FlashRow row;
    row.record = DecodeFlashRecord(stored.bytes);
    const std::string idText = FlashIdText(row.record.id);
    // A record without a second ID gives an empty text here, which keeps its zero bytes out of the
    // filter.
    const std::string id2Text = row.record.HasSecondId() ? FlashIdText(row.record.id2) : std::string();
    row.label = MakerName(row.record.maker) + "-" + row.record.partNo + "-" + idText;
    if (RowPasses(listAll, filterId, idText, id2Text)) state.flashRows.push_back(std::move(row));
  }
}

}  // namespace

// For 3 digits the result is 3 x 3 - 1 = 8, the length of "98 3a a5". Zero, negative or
// absent-as-zero settings fall back to six bytes, and values above 7 are held at the full text.
size_t FlashIdCompareLength() {
  const int digits = ReadRecipeInt(recipe::page::kFlashIdCheckDigital);
  if (digits <= 0) return kDefaultCompareLength;
  if (digits >= 7) return kFullIdTextLength;
  return static_cast<size_t>(3 * digits - 1);
}

void LoadFlashList(SettingsPageState& state, const std::string& binPath, bool listAll, const std::string& filterId) {
  StartList(state);
  const std::string database = DatabaseHostPath(state);
  // Both conditions are needed; the setting defaults to 0, so a database file alone does not
  // switch the source away from the MP BIN.
  const bool useDatabase = plat::FileExists(database) &&
                           plat::GetPrivateProfileInt(kGeneralInfoSection, "UseFlashDBFile", 0, kToolSettingPath) != 0;
  if (useDatabase) LoadFromDatabase(state, database, listAll, filterId);
  else LoadFromMpBin(state, binPath, listAll, filterId);
}

int FindFlashIndex(const SettingsPageState& state, const FlashKey& key) {
  const size_t n = FlashIdCompareLength();
  for (size_t row = 1; row < state.flashRows.size(); ++row) {
    const FlashRecord& r = state.flashRows[row].record;
    const bool idMatches = IdStartsLike(key.id, FlashIdText(r.id), n) ||
                           (!key.firstIdOnly && r.HasSecondId() && IdStartsLike(key.id, FlashIdText(r.id2), n));
    // An ID match with another package count does not end the search. With a key count of 2 and
    // rows of the same ID holding 1 and then 2, the second row is returned.
    if (idMatches && (key.packageCount == 0 || key.packageCount == r.packageCount)) return static_cast<int>(row);
  }
  if (key.reportMissing) plat::MessageBox(FormatText("%s is not found!", key.id.c_str()));
  return 0;
}

void ShowFlashInfo(SettingsPageState& state) {
  const int row = state.flashRow;
  // The upper bound guards against a selection that lies beyond the current list; the page then
  // keeps its values, as it does for row 0.
  if (row > 0 && static_cast<size_t>(row) < state.flashRows.size()) {
    const FlashRecord& r = state.flashRows[static_cast<size_t>(row)].record;
    state.flashType = CellTypeName(r.cellType);
    state.flashMaker = MakerName(r.maker);
    state.flashCapacity = CapacityCode(false, r.capacityCode);
    state.flashNumber = r.packageCount;
    state.flashId = FlashIdText(r.id);
    state.eccThreshold = r.tlcEcc;
    state.slcEccThreshold = r.slcEcc;
    state.loop = std::to_string(r.tlcTestLoop);
    state.slcLoop = std::to_string(r.slcTestLoop);
    state.maxBadPercent = r.maxBadPercent <= kMaxBadPercentTop ? r.maxBadPercent : 0;
    // A stored zero stays 0 and other values move up by one, so 4 becomes 5. The sum is an int, so
    // 255 becomes 256 instead of wrapping, and a result above the top limit is shown as 0.
    const int rdt = r.rdtMaxBadPercent == 0 ? 0 : r.rdtMaxBadPercent + 1;
    state.rdtMaxBadPercent = rdt <= kRdtMaxBadPercentTop ? rdt : 0;
  }
  // This runs for row 0 too, and before the lines below, because both the total capacity text and
  // the SSD size are derived from the final flashCapacity.
  const int deviceSize = ReadRecipeInt(recipe::page::kCurrentDeviceSize);
  if (deviceSize > 0) state.flashCapacity = static_cast<uint32_t>(deviceSize);
  state.totalCapacity = FormatCapacity(state.flashCapacity);
  if (state.setSsdSize) {
    // A capacity outside the usable-size table leaves ssdSize unchanged; 262144 MB gives "240".
    if (std::optional<int> gb = UsableSizeGb(state.flashCapacity)) state.ssdSize = std::to_string(*gb);
  }
}

bool SetFlashMakerName(SettingsPageState& state, uint8_t jedec) {
  std::optional<std::string> name = MakerNameOfJedecByte(jedec);
  if (!name) {
    AddMessageLine(state, "UnKnown Flash Maker Code.");
    return false;
  }
  state.flashMaker = *name;
  return true;
}

void ShowManualFlashList(SettingsPageState& state) { LoadFlashList(state, state.mpBinPath, true, ""); }

}  // namespace settings
