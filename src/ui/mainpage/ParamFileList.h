// Which parameter files the main page offers, and which it preselects: the files
// of the program folder first, then those of the flash maker's folder whose
// (masked) flash ID matches the ID Scan read.
#pragma once

#include <string>
#include <vector>

namespace mainpage {

// "INI_files\ini_<maker>(<code>)\" of a maker code ("AD", "89", "2C", "45", "B5",
// "98", case as listed); any other code gives the Micron folder.
std::string MakerFolderOfCode(const std::string& code);

enum class MaskCheck { Empty, Valid, WrongLength, NotHex };
// A Flash ID Mask is 14 hexadecimal digits (or empty: no mask).
MaskCheck CheckFlashIdMask(const std::string& mask);
inline constexpr const char* kMaskLengthMessage = "Input Flash ID Mask are not 14 bits!";
inline constexpr const char* kMaskHexMessage = "Flash ID Mask number is not Hex!";

// The two parts of an ID text after removing blanks (its first 8 and next 6
// characters), each ANDed as a hexadecimal number with the same part of `mask` and
// written "%.8x" / "%.6x". Both empty when there is no mask.
struct MaskedId {
  std::string first;
  std::string second;
};
MaskedId MaskFlashId(const std::string& idText, const std::string& mask);

struct ParamListInput {
  std::string flashId;                    // "%02X %02X ..." of Scan, or empty
  bool flashIdKnown = false;              // a U2A Scan has read the flash ID
  std::string iniFilePath;                // IniFilePath of the tool settings (trimmed)
  std::string mask;                       // text of the Flash ID Mask box
  std::vector<std::string> programFiles;  // *.ini of the program folder (names)
  std::vector<std::string> makerFiles;    // *.ini of the maker folder (names)
  int currentSelection = -1;
};

struct ParamListChoice {
  bool changed = false;  // false: a bad mask left the list as it was
  std::string message;   // the mask's message when it is bad
  std::string makerFolder;
  std::vector<std::string> entries;  // every file found (program folder, then maker folder)
  std::vector<std::string> offered;  // what the combo shows
  int selection = -1;
};

ParamListChoice ChooseParamFileList(const ParamListInput& input);

}  // namespace mainpage
