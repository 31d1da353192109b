/*
 * Turns parameter texts and the result of a flash scan into the texts and size choices for
 * display, without reading files or drives itself. MakeSetupSummary builds the labels and numbered
 * lines, and CapacityChoices filters the list that ParseSizeArray returns. In both, a scanned
 * flash count is used only when CountFromScan accepts it; otherwise the configured values stand.
 */
#include "ui/mainpage/SetupSummary.h"

#include <strings.h>
#include <algorithm>
#include <cstdlib>

#include "engine/FormatText.h"

namespace mainpage {

namespace {

bool CountFromScan(int count) { return count >= 1 && count <= 16; }

}  // namespace

SetupSummary MakeSetupSummary(const SetupValues& v, int station, const std::string& scanFlashId, int scanFlashIdCount) {
  SetupSummary s;
  s.controllerLabel = "Controller :" + v.controllerType;
  s.supportedController = v.controllerType.size() >= 6 && strncasecmp(v.controllerType.c_str(), "QX7310", 6) == 0;
  s.ceLabel = "Flash CE :" + (CountFromScan(scanFlashIdCount) ? std::to_string(scanFlashIdCount) : v.flhNumber);
  s.flashLabel = "Flash : " + v.flhType + " " + (scanFlashId.empty() ? v.flhId : scanFlashId);
  if (s.supportedController) {
    const size_t slash = v.ispMpBinCode.find_last_of('\\');
    s.firmwareName = slash == std::string::npos ? v.ispMpBinCode : v.ispMpBinCode.substr(slash + 1);
  }
  s.firmwareLabel = "Firmware : " + s.firmwareName;
  long size = std::atol(v.flhCapacity.c_str());
  const long number = std::atol(v.flhNumber.c_str());
  // Scales the configured capacity to the flashes found: 262144 MB for 4, with 8 scanned, gives
  // 65536 * 8 = 524288 MB, shown as 512 GB. The test of number prevents a division by zero.
  if (CountFromScan(scanFlashIdCount) && number != 0) size = size / number * scanFlashIdCount;
  s.deviceSizeMb = static_cast<int>(size);
  s.sizeText = size > 1023 ? FormatText("%ld GB", size / 1024) : FormatText("%ld MB", size);
  s.sizeLabel = "Device Size :" + s.sizeText;

  s.lines.push_back("Info Source : param.INI ");
  s.lines.push_back("(1) Working Order : " + v.workingNo);
  s.lines.push_back("(2) Controller Type : " + v.controllerType);
  if (station != 0) {
    s.lines.push_back("(3) Model Name : " + v.modelName);
    s.lines.push_back("(4) ISP_FW Code : " + s.firmwareName);
    s.lines.push_back("(5) SSD Total Capacity : " + s.sizeText);
    s.lines.push_back("      DDR Size : " + v.ddrSize + " MB");
    s.lines.push_back("(6) Flash MakeCode : " + v.flhMakeCode);
    s.lines.push_back("(7) Flash Type : " + v.flhType);
    s.lines.push_back("(8) Flash Number : " + v.flhNumber);
    s.lines.push_back("(9) Flash ID : " + (scanFlashId.empty() ? v.flhId : scanFlashId));
  } else {
    s.lines.push_back("(3) ISP_FW Code : " + s.firmwareName);
  }
  return s;
}

std::vector<int> ParseSizeArray(const std::string& sizeArray) {
  std::vector<int> sizes;
  size_t at = 0;
  while (at < sizeArray.size()) {
    // Runs of blanks and commas count as one separator, so "64, 128,,32" gives 32, 64, 128 after
    // the sort.
    const size_t start = sizeArray.find_first_not_of(" ,", at);
    if (start == std::string::npos) break;
    const size_t end = sizeArray.find_first_of(" ,", start);
    const std::string piece = sizeArray.substr(start, end == std::string::npos ? std::string::npos : end - start);
    sizes.push_back(std::atoi(piece.c_str()));
    at = end == std::string::npos ? sizeArray.size() : end;
  }
  std::sort(sizes.begin(), sizes.end());
  return sizes;
}

std::vector<int> CapacityChoices(const std::string& sizeArray, int flhCapacity, int flhNumber, int flashIdCount) {
  std::vector<int> sizes = ParseSizeArray(sizeArray);
  if (flhCapacity != 0 && flhNumber != 0 && CountFromScan(flashIdCount)) {
    // Capacity is in MB and the choices are in GB, hence the 1024: 262144 / 4 / 1024 = 64 per
    // flash, so 2 flashes allow up to 128. Without usable numbers the list stays whole.
    const int limit = flhCapacity / flhNumber / 1024 * flashIdCount;
    sizes.erase(std::remove_if(sizes.begin(), sizes.end(), [&](int size) { return size > limit; }), sizes.end());
  }
  return sizes;
}

}  // namespace mainpage
