// The main page's summary of the working parameter file (the "MP Setup Info"
// labels and lines) and the capacity choices it offers. Pure: the page reads the
// values and shows the texts.
#pragma once

#include <string>
#include <vector>

namespace mainpage {

// Values of the working parameter file, read trimmed.
struct SetupValues {
  std::string controllerType;  // [Device Info] ControllerType
  std::string ispMpBinCode;    // [Device Info] ISP_MPBINCode
  std::string workingNo;       // [General Info] WorkingNo
  std::string modelName;       // [General Info] ModelName
  std::string flhMakeCode;     // [Flash Info] Flh_MakeCode
  std::string flhNumber;       // [Flash Info] Flh_Number
  std::string flhType;         // [Flash Info] Flh_Type
  std::string flhId;           // [Flash Info] Flh_ID
  std::string flhCapacity;     // [Flash Info] Flh_Capacity (MB)
  std::string ddrSize;         // [Options] DDRSize
};

struct SetupSummary {
  bool supportedController = false;  // ControllerType begins with "QX7310", any case
  std::string firmwareName;          // file part of ISP_MPBINCode (supported controller only)
  int deviceSizeMb = 0;              // written back as Current_DeviceSize
  std::string sizeText;              // "%d GB" above 1023 MB, else "%d MB"
  std::string firmwareLabel;         // 1760
  std::string flashLabel;            // 1761
  std::string ceLabel;               // 1762
  std::string sizeLabel;             // 1763
  std::string controllerLabel;       // 1764
  std::vector<std::string> lines;    // the info list
};

// Scan's flash ID text and CE count (1..16 counts) replace the file's where given.
SetupSummary MakeSetupSummary(const SetupValues& values, int station, const std::string& scanFlashId,
                              int scanFlashIdCount);

// The sizes of AutoCapacity_SizeArray (split at blanks and commas, ascending).
std::vector<int> ParseSizeArray(const std::string& sizeArray);
// The size choices after "default": every size not above the limit
// Flh_Capacity / Flh_Number / 1024 x CE count, when both values are non-zero and
// the count is 1 to 16; every size otherwise.
std::vector<int> CapacityChoices(const std::string& sizeArray, int flhCapacity, int flhNumber, int flashIdCount);

}  // namespace mainpage
