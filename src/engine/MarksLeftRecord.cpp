/*
 * Keeps one comma-separated line per drive serial and converts it to and from a Left. Add and Drop
 * read, change and rewrite the entry inside one EditProfileFile callback, so both work on the
 * entry as the edit finds it. Find is the read-only path, and Drop also uses it to skip the edit
 * when there is nothing to take off.
 */
#include "engine/MarksLeftRecord.h"

#include <cstdlib>
#include <vector>

#include "device/layouts/InfoBlockLayout.h"
#include "engine/FormatText.h"
#include "platform/IniDocument.h"
#include "platform/Profile.h"

namespace marksleft {

namespace {

constexpr const char* kSection = "Marks Left";

// Yields at least one field, even for empty text, which is why Parse can index fields[0] without a
// check. Empty fields keep their place: "05,,MP" gives "05", "" and "MP".
std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    fields.push_back(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
    if (comma == std::string::npos) return fields;
    from = comma + 1;
  }
}

Left Parse(const std::string& text) {
  const std::vector<std::string> fields = SplitFields(text);
  Left left;
  // Text without leading hex digits parses as 0, so a damaged entry lists no stage marks.
  left.stageMarks = static_cast<uint8_t>(std::strtoul(fields[0].c_str(), nullptr, 16));
  left.burnInFirmware = fields.size() > 1 && fields[1] == "1";
  if (fields.size() > 2) left.station = fields[2];
  if (fields.size() > 3) left.code = fields[3];
  return left;
}

std::string Text(const Left& left, const std::string& time) {
  return FormatText("%02X,%d,%s,%s,%s", left.stageMarks, left.burnInFirmware ? 1 : 0, left.station.c_str(),
                    left.code.c_str(), time.c_str());
}

}  // namespace

std::string RecordPath(const std::string& sataSettingPath) {
  // The separator stays in the folder part; a path without one gives a bare file name.
  const size_t slash = sataSettingPath.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? std::string() : sataSettingPath.substr(0, slash + 1);
  return folder + "SATA_MarksLeft.ini";
}

bool Add(const std::string& file, const std::string& serial, const Left& left, const std::string& time) {
  // Nothing to record also returns false, before the file is touched.
  if (serial.empty() || !left.Any()) return false;
  return plat::EditProfileFile(file, [&](plat::ini::IniDocument& doc) {
    Left merged = left;
    if (const std::optional<std::string> old = doc.Get(kSection, serial)) {
      const Left before = Parse(*old);
      // Marks accumulate over failures: old 01 and new 04 are stored as 05. Station, code and time
      // come from the newest failure alone.
      merged.stageMarks |= before.stageMarks;
      merged.burnInFirmware = merged.burnInFirmware || before.burnInFirmware;
    }
    doc.Set(kSection, serial, Text(merged, time));
    return true;
  });
}

std::optional<Left> Find(const std::string& file, const std::string& serial) {
  if (serial.empty()) return std::nullopt;
  const std::string text = plat::GetProfileString(kSection, serial, "", file, 512);
  if (text.empty()) return std::nullopt;
  const Left left = Parse(text);
  if (!left.Any()) return std::nullopt;
  return left;
}

bool Drop(const std::string& file, const std::string& serial, uint8_t stageMarks, bool burnInFirmware) {
  if (!Find(file, serial)) return true;
  return plat::EditProfileFile(file, [&](plat::ini::IniDocument& doc) {
    // The entry is looked up again because it may have changed or gone since Find ran outside the
    // edit.
    const std::optional<std::string> old = doc.Get(kSection, serial);
    if (!old) return false;
    Left left = Parse(*old);
    // Clears just the bits passed in: 05 with stageMarks 01 leaves 04, and the entry stays.
    left.stageMarks = static_cast<uint8_t>(left.stageMarks & ~stageMarks);
    if (burnInFirmware) left.burnInFirmware = false;
    if (!left.Any()) return doc.DeleteKey(kSection, serial);
    // Left has no time member, so the recorded time is carried over from the raw fields.
    const std::vector<std::string> fields = SplitFields(*old);
    doc.Set(kSection, serial, Text(left, fields.size() > 4 ? fields[4] : std::string()));
    return true;
  });
}

std::string Describe(uint8_t stageMarks, bool burnInFirmware) {
  std::string text;
  auto add = [&text](const char* what) { text += (text.empty() ? "" : " + ") + std::string(what); };
  if (stageMarks & infoblock::kGoodMarkMp) add("MP-OK mark");
  if (stageMarks & infoblock::kGoodMarkQc) add("QC mark");
  // All other bits share one phrase, however many are set.
  if (stageMarks & ~(infoblock::kGoodMarkMp | infoblock::kGoodMarkQc)) add("stage marks");
  if (burnInFirmware) add("burn-in firmware");
  return text;
}

}  // namespace marksleft
