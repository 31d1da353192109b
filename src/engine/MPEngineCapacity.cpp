// Capacity choice and the maximum bad-block percentage, the flash clock and
// interface codes of the info block, the MP version record, and the one-command
// reads of the identify page, the info block and the SMART data and entry.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "device/DriveCommand.h"
#include "device/StationHelpers.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/RecipeKeys.h"
#include "engine/formats/InfoBlockRules.h"
#include "engine/rules/FlashIdMask.h"
#include "engine/rules/FlashIdRules.h"

namespace {

constexpr uint32_t kPageBytes = 512;

// Flash clock in MHz to the info block's clock code.
int ClockCode(long mhz) {
  // The codes do not rise with the clock: 133 gives 9, above the 8 of 266, so a code cannot be
  // compared to find the faster setting. A clock that is not listed, and text that Decimal turns
  // into 0, gives 0.
  switch (mhz) {
    case 266: return 8;
    case 200: return 7;
    case 166: return 6;
    case 133: return 9;
    case 100: return 5;
    case 83: return 4;
    case 50: return 3;
    case 40: return 2;
    case 10: return 1;
    default: return 0;
  }
}

// Text without leading digits gives 0 and trailing characters are ignored, so "120GB" reads as
// 120. The callers rely on this instead of checking their input first.
long Decimal(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }

// The numbers of a list separated by blanks and commas.
std::vector<long> NumberList(const std::string& text) {
  std::vector<long> numbers;
  size_t i = 0;
  while (i < text.size()) {
    // Leading separators are skipped before each number, so repeated or trailing ones add no
    // entries. "240, 120,,60" gives 240, 120 and 60, while a word between separators still takes a
    // place in the list as 0.
    size_t start = text.find_first_not_of(" ,\t", i);
    if (start == std::string::npos) break;
    size_t end = text.find_first_of(" ,\t", start);
    numbers.push_back(Decimal(text.substr(start, end == std::string::npos ? std::string::npos : end - start)));
    i = end == std::string::npos ? text.size() : end;
  }
  return numbers;
}

std::vector<long> AutoCapacitySizes() {
  std::vector<long> sizes = NumberList(TrimText(recipe::Text("Options", "AutoCapacity_SizeArray", 513)));
  // Largest first is what both callers depend on: SelectCapacity returns the first size that fits,
  // and GetAutoCapacityMaxBadPercent pairs sizes with percentages by their rank.
  std::sort(sizes.begin(), sizes.end(), std::greater<long>());
  return sizes;
}

// Characters [from, from + count) of a text that may be shorter.
std::string Slice(const std::string& text, size_t from, size_t count) {
  // The bounds test is needed because substr throws when the start lies past the end. A short
  // build text therefore gives empty slices, which Decimal reads as 0.
  return from < text.size() ? text.substr(from, count) : std::string();
}

// The code is the place in the table plus one, so 0 stays free for an unknown name. The order is
// part of the stored record: inserting a name in the middle would renumber those after it. Case is
// ignored.
uint8_t ProjectCode(const std::string& name) {
  static const char* const kProjects[] = {"QX7310L", "TZ8840", "RM5170", "KDW7310"};
  for (int i = 0; i < 4; ++i)
    if (strcasecmp(name.c_str(), kProjects[i]) == 0) return static_cast<uint8_t>(i + 1);
  return 0;
}

}  // namespace

bool CMPEngine::ReadIdentifyPage(uint8_t* buffer512, bool identify) {
  // The command fills a local page that is copied out after it succeeds, so on failure the
  // caller's buffer is left as it was.
  uint8_t work[kPageBytes] = {};
  if (identify) {
    if (!m_Command->Identify(work)) {
      SetError("I_x06", "Issue Identify Command Fail.");
      return false;
    }
  } else if (!m_Command->GetICFWName(work)) {
    SetError("I_B06", "GetICFWName Command Fail");
    return false;
  }
  std::memcpy(buffer512, work, kPageBytes);
  return true;
}

// Fills five bytes. Byte 0 carries the project code in its low six bits, 0x80 for a "_T" build and
// 0x40 for an 'R' in the file name; bytes 1 to 3 come from the build text and byte 4 from the name
// of the ISP_MPBINCode file.
void CMPEngine::MPVersion(uint8_t* record) {
  std::memset(record, 0, 5);
  record[0] = ProjectCode(TrimText(recipe::tool::Text("MPVerProjectName"))) & 0x3F;

  const std::string build = TrimText(recipe::tool::Text("BuildVersion"));
  // The first character of the build text is skipped. "V1203_T05" gives 12 in byte 1 and 3 in byte
  // 2; the "_T" then sets 0x80 and puts 5 in byte 3. Without "_T" byte 3 stays 0.
  record[1] = static_cast<uint8_t>(Decimal(Slice(build, 1, 2)));
  record[2] = static_cast<uint8_t>(Decimal(Slice(build, 3, 2)));
  const size_t t = build.find("_T", 1);
  if (t != std::string::npos) {
    record[0] |= 0x80;
    record[3] = static_cast<uint8_t>(Decimal(build.substr(t + 2)));
  }

  std::string path = recipe::Text("Device Info", "ISP_MPBINCode", 261);
  while (!path.empty() && (path.back() == ' ' || path.back() == '\t')) path.pop_back();
  const size_t slash = path.find_last_of('\\');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The last four characters are dropped as the extension, whatever they are. A name of four
  // characters or fewer becomes empty and ends in the 255 branch.
  name = name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
  if (name.find("15002") != std::string::npos) {
    // Finding "15002" proves at least five characters, so taking the last two cannot run below the
    // start. "15002R00012" gives 12, and the 'R' sixth from the end sets 0x40. The length is
    // tested again for that sixth place, since five characters would not reach it.
    record[4] = static_cast<uint8_t>(Decimal(name.substr(name.size() - 2)));
    if (name.size() >= 6 && name[name.size() - 6] == 'R') record[0] |= 0x40;
  } else {
    record[4] = 255;
  }
}

// Loads page 0 into m_InfoBlockBuffer. CheckInfoBlock uses that same buffer as the built block, so
// a block built there is lost by this call.
bool CMPEngine::ReadInfoBlockPage0() {
  if (!SetAPKeyWithRetry(1, 300)) {
    m_Result.message = "Issue APKey Command Failed_GetInfoBlock";
    return false;
  }
  std::memset(m_InfoBlockBuffer, 0, kPageBytes);
  if (!m_Command->DirectReadInfoBlock(m_InfoBlockBuffer, 0)) {
    m_Result.message = "Issue DirectReadInfoBlock Command Failed";
    WriteFailReport();
    return false;
  }
  return true;
}

// Besides filling the caller's buffer, this reads info block page 0 into m_InfoBlockBuffer first
// and so replaces what was there. A failed key command returns without setting a message here; the
// two later failures also write the fail report.
bool CMPEngine::ReadSmartData(uint8_t* buffer512) {
  if (!SetAPKeyWithRetry(1, 300)) return false;
  std::memset(m_InfoBlockBuffer, 0, kPageBytes);
  if (!m_Command->DirectReadInfoBlock(m_InfoBlockBuffer, 0)) {
    m_Result.message = "Issue DirectReadInfoBlock Command Failed";
    WriteFailReport();
    return false;
  }
  if (!m_Command->SMART_READ_DATA(buffer512)) {
    m_Result.message = "Issue SMART_READ_DATA Command Failed";
    WriteFailReport();
    return false;
  }
  return true;
}

bool CMPEngine::ReadSmartEntry(uint8_t* buffer512) {
  if (!SetAPKeyWithRetry(1, 300)) return false;
  // Page 1 goes straight into the caller's buffer, which is not cleared first, and
  // m_InfoBlockBuffer stays untouched, unlike in ReadSmartData.
  if (!m_Command->DirectReadInfoBlock(buffer512, 1)) {
    m_Result.message = "Issue DirectReadInfoBlock Smart Entry Command Failed";
    WriteFailReport();
    return false;
  }
  return true;
}

int CMPEngine::SelectCapacity() {
  const int64_t perCe = Decimal(recipe::Text("Flash Info", "Flh_SingleCE_Capacity", 41));
  const int64_t total = perCe * m_Drive.ceCount;
  // A different physical size is reported but does not stop the choice, which goes on with the
  // total from the recipe.
  if (static_cast<int64_t>(m_Drive.systemInfo.physicalSizeMB) != total)
    WriteReport(FormatText("PhysicalSize %d != %lld", static_cast<int>(m_Drive.systemInfo.physicalSizeMB),
                           static_cast<long long>(total)),
                true);

  const std::string capacity = TrimText(recipe::tool::Text("Capacity", 41));
  // A capacity set in the tool settings replaces the nominal one as the upper limit. Text that
  // reads as 0 means no limit in the loop below.
  const long limit =
      (!capacity.empty() && capacity != "default") ? Decimal(capacity) : infoblock::NominalCapacityGB(total);

  // The total is in MB, so the shift gives whole GiB. With 32768 per CE and 4 CEs it is 131072, or
  // 128; from sizes 240, 120 and 60 with a limit of 120 the loop returns 120. If nothing fits the
  // result is 0, which CheckCapacity takes as no set size.
  const int64_t totalGiB = total >> 10;
  for (long size : AutoCapacitySizes()) {
    if (size <= totalGiB && (limit == 0 || size <= limit)) return static_cast<int>(size);
  }
  return 0;
}

int CMPEngine::GetAutoCapacityMaxBadPercent(int capacityGB) {
  const std::vector<long> sizes = AutoCapacitySizes();
  const std::string key = FormatText("AutoCapacity_MaxBadPercent_%dCE", m_Drive.ceCount);
  WriteReport(FormatText("Select %s", key.c_str()), true);
  std::vector<uint8_t> percents;
  for (long p : NumberList(ParamString("Options", key.c_str(), "", 513))) percents.push_back(static_cast<uint8_t>(p));
  // Percentages rise while sizes fall, so the largest capacity gets the smallest percentage
  // whatever the order in the recipe. Each value was cut to eight bits before sorting.
  std::sort(percents.begin(), percents.end());

  const size_t pairs = std::min(sizes.size(), percents.size());
  if (pairs == 0) return 0;
  // With sizes 128, 120, 100 and percentages 2, 5, 10, capacity 120 gives 5 and 110 gives 10. A
  // capacity below every paired size takes the last percentage, and surplus entries of the longer
  // list are ignored.
  for (size_t i = 0; i < pairs; ++i)
    if (sizes[i] <= capacityGB) return percents[i];
  return percents[pairs - 1];
}

int CMPEngine::GetFlashClock(bool flag) {
  std::string clock = TrimText(recipe::station::Text(m_Slot.stationCode, "Flash Clock", 11));
  const bool useIni = recipe::tool::Number("UseIniClkInterface") != 0;
  if (!useIni) {
    int defaultClock = recipe::station::Number(m_Slot.stationCode, "DefaultClock");
    static const int kAllowed[] = {200, 166, 133, 100, 83, 50, 40, 10};
    // 266 has a clock code but is not in this list, so as DefaultClock it falls back to 200 like
    // any unlisted number.
    if (std::find(std::begin(kAllowed), std::end(kAllowed), defaultClock) == std::end(kAllowed)) defaultClock = 200;
    clock = FormatText("%d", defaultClock);
  }
  int code = (!clock.empty() && clock != "Default") ? ClockCode(Decimal(clock)) : 0;
  // The flag outranks DefaultClock but not a clock taken from the ini. The EnableToggle2 values 1
  // and 2 below outrank both on a drive with m_bIcQX7310 set, so the order of these steps decides
  // the result.
  if (!useIni && flag) code = m_bIcQX7310 ? 5 : 4;
  if (m_bIcQX7310) {
    const int toggle2 = recipe::Number("Options", "EnableToggle2");
    if (toggle2 == 1) code = flag ? 5 : 7;
    if (toggle2 == 2) code = flag ? 4 : 5;
  }
  // This comes last so that it also catches a 7 produced by EnableToggle2. It needs 16 CEs, the
  // flag off and a flash ID that matches under the mask.
  if (!flag && m_Drive.ceCount == 16 && code == 7 &&
      FlashIdsMatchUnderMask("45 3c a5 93 7e d0 0c", m_Drive.flashIdText, GetFlashIdMaskText(), true)) {
    code = 6;
    WriteReport("7DFK 16CE, Change Clock to 6", true);
  }
  return code;
}

int CMPEngine::GetFlashInterface(bool flag) {
  std::string text = TrimText(recipe::station::Text(m_Slot.stationCode, "Flash Interface", 11));
  if (recipe::tool::Number("UseIniClkInterface") == 0) text.clear();
  // The text is read as hexadecimal, so "10" gives 16. An empty text, "Default" or 0 leaves the
  // code to the controller's own default below.
  int code = (!text.empty() && text != "Default") ? static_cast<int>(std::strtol(text.c_str(), nullptr, 16)) : 0;
  const bool flashKind = m_Drive.systemInfo.interfaceB || m_Drive.systemInfo.interfaceD;
  if (code == 0 && m_bIcQX7310) code = flashKind ? 5 : 3;
  if (m_bIcQX7310) {
    const int toggle2 = recipe::Number("Options", "EnableToggle2");
    if (toggle2 == 1) code = flashKind ? 5 : 3;
    // The 0 chosen here is a final value: the replacement of 0 by 5 or 3 has already run and must
    // stay above this step. The flag matters in this case alone.
    if (toggle2 == 2) code = (flashKind || flag) ? 0 : 2;
  }
  return code;
}
