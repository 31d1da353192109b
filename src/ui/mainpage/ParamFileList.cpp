/*
 * Decides which parameter files the page offers and which one is selected, working only on the
 * names and texts it is given. ChooseParamFileList takes a two-character code from the flash ID or
 * a stored path, turns it into a maker folder, and compares each maker file's ID with the flash ID
 * through MaskFlashId.
 */
#include "ui/mainpage/ParamFileList.h"

#include <cctype>
#include <cstdlib>

#include "engine/FormatText.h"

namespace mainpage {

namespace {

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

bool SameNoCase(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

// Conversion stops at the first character that is not a hex digit and gives 0 when there is none,
// so a short or odd file name yields a number instead of an error.
unsigned long HexValue(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 16); }

std::string AfterLastUnderscore(const std::string& text) {
  const size_t at = text.rfind('_');
  return at == std::string::npos ? text : text.substr(at + 1);
}

}  // namespace

std::string MakerFolderOfCode(const std::string& code) {
  if (code == "AD" || code == "ad") return "INI_files\\ini_Hynix(AD)\\";
  if (code == "89") return "INI_files\\ini_Intel(89)\\";
  if (code == "45") return "INI_files\\ini_SanDisk(45)\\";
  if (code == "B5" || code == "b5") return "INI_files\\ini_SpecTech(B5)\\";
  if (code == "98") return "INI_files\\ini_Toshiba(98)\\";
  return "INI_files\\ini_Micron(2C)\\";
}

MaskCheck CheckFlashIdMask(const std::string& mask) {
  if (mask.empty()) return MaskCheck::Empty;
  if (mask.size() != 14) return MaskCheck::WrongLength;
  for (char c : mask) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return MaskCheck::NotHex;
  }
  return MaskCheck::Valid;
}

MaskedId MaskFlashId(const std::string& idText, const std::string& mask) {
  if (mask.empty()) return {};
  const std::string id = WithoutBlanks(idText);
  const std::string idFirst = id.substr(0, 8);
  const std::string idSecond = id.size() > 8 ? id.substr(8, 6) : std::string();
  MaskedId out;
  // With ID "2C 84 64 3C A5 A9 04" and mask "FFFFFFFF000000" the parts become "2c84643c" and
  // "000000", so the last three bytes no longer matter. The mask must have passed
  // CheckFlashIdMask, since substr throws when it is shorter than 8 characters.
  out.first = FormatText("%.8lx", HexValue(idFirst) & HexValue(mask.substr(0, 8)));
  out.second = FormatText("%.6lx", HexValue(idSecond) & HexValue(mask.substr(8, 6)));
  return out;
}

ParamListChoice ChooseParamFileList(const ParamListInput& input) {
  ParamListChoice choice;
  std::string code;
  std::string mask;
  if (input.flashId.empty()) {
    if (input.flashIdKnown) {
      code = "2C";
    } else {
      // The code is the first two characters after the path's last underscore, so a path ending in
      // "_89A4.ini" gives "89".
      code = input.iniFilePath.empty() ? std::string("2C") : AfterLastUnderscore(input.iniFilePath).substr(0, 2);
    }
  } else {
    code = input.flashId.substr(0, 2);
    switch (CheckFlashIdMask(input.mask)) {
      case MaskCheck::WrongLength: choice.message = kMaskLengthMessage; return choice;
      case MaskCheck::NotHex: choice.message = kMaskHexMessage; return choice;
      case MaskCheck::Valid: mask = input.mask; break;
      case MaskCheck::Empty: break;
    }
  }
  choice.changed = true;
  choice.makerFolder = MakerFolderOfCode(code);
  const MaskedId idParts = MaskFlashId(input.flashId, mask);

  for (const std::string& name : input.programFiles) {
    if (!SameNoCase(name, "param.ini")) choice.entries.push_back(name);
  }
  for (const std::string& name : input.makerFiles) {
    if (!SameNoCase(name, "param.ini")) choice.entries.push_back(choice.makerFolder + name);
  }

  int selection = input.currentSelection;
  for (const std::string& entry : choice.entries) {
    if (entry.find('\\') == std::string::npos) {
      choice.offered.push_back(entry);
      selection = -1;
      continue;
    }
    if (input.flashId.empty()) {
      choice.offered.push_back(entry);
      selection = -1;
      continue;
    }
    // Twenty characters hold seven bytes written with blanks between them (7 * 2 + 6), which is
    // the 14 digits a mask covers.
    const std::string fileId = AfterLastUnderscore(".\\" + entry).substr(0, 20);
    const MaskedId fileParts = MaskFlashId(fileId, mask);
    // Without a mask both sides are empty strings, so every maker file is offered. The last match
    // wins the selection.
    if (SameNoCase(fileParts.first, idParts.first) && SameNoCase(fileParts.second, idParts.second)) {
      choice.offered.push_back(entry);
      selection = static_cast<int>(choice.offered.size()) - 1;
    }
  }
  if (selection < 0 && !choice.offered.empty()) selection = 0;
  // With nothing offered, a current selection of 0 or more ends here as -1.
  if (selection >= static_cast<int>(choice.offered.size())) selection = choice.offered.empty() ? -1 : 0;
  choice.selection = selection;
  return choice;
}

}  // namespace mainpage
