/*
 * Decides whether a firmware file may be used, both when the operator picks one and when the
 * stored MP file is checked again. CheckBinFile reads it, CheckBinData compares the checksum of
 * the whole file, ImageSpans splits it into images and CheckImage applies the header rules to
 * each; the first failure ends the check with its message. The spans have to be settled first,
 * because CheckImage reads header bytes without testing that they exist. ChooseBin wraps these
 * steps for both Load buttons and replaces the stored path and code sizes only after the file has
 * passed.
 */
#include "ui/settings/FirmwareImageChecks.h"

#include <strings.h>

#include "device/ByteOrder.h"
#include "device/StationHelpers.h"
#include "engine/FormatText.h"
#include "engine/formats/FirmwareImage.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Profile.h"
#include "ui/settings/BinFileRead.h"
#include "ui/settings/FlashList.h"
#include "ui/settings/ToolFolderPath.h"

namespace settings {
namespace {

// Places in the 512-byte image header that the page checks.
namespace header {
// The numbers in the header are stored high byte first: the size bytes 00 00 10 00 mean 4096.
constexpr size_t kIcType = 2;        // 16 bits
constexpr size_t kCellModeMark = 4;  // 'U': VeloxMLC firmware
constexpr size_t kPramSize = 7;      // 32 bits
constexpr size_t kPramSum = 11;      // 16 bits
constexpr size_t kNormalSize = 14;   // 32 bits
constexpr size_t kNormalSum = 18;    // 16 bits
constexpr size_t kRdtMark = 97;      // "RDT"
constexpr size_t kEndMark = 510;     // 0x55 0xAA
}  // namespace header

// The tag fills bytes 8 to 13, so a collection needs at least 14 bytes before it can be compared.
constexpr size_t kMakerTagOffset = 8;
constexpr const char* kMakerTag = "Vortel";
constexpr size_t kMakerTagLength = 6;
constexpr uint64_t kBurnInTrailerSize = 512;  // a burn-in image may carry 512 bytes more

// Both values count bytes in the descrambled file, so a span is meaningful only together with the
// buffer it was made from.
struct Span {
  uint64_t offset;
  uint64_t length;
};

// MpChoice and MpRecheck both count as MP here and share its wording in the messages.
bool IsBurnIn(BinCheckKind kind) { return kind == BinCheckKind::BurnInChoice; }

std::string FileLine(BinCheckKind kind, const std::string& path) {
  return (IsBurnIn(kind) ? "\nBurnIn BIN File: " : "\nMP BIN File: ") + plat::ShownPath(path);
}

std::string OpenFailedMessage(BinCheckKind kind, const std::string& path) {
  return FormatText("Open %s Binary File Failed !!\nMP BIN File: %s", IsBurnIn(kind) ? "BurnIn" : "MP",
                    plat::ShownPath(path).c_str());
}

std::string ReadFailedMessage(BinCheckKind kind, const std::string& path) {
  const std::string shown = plat::ShownPath(path);
  if (IsBurnIn(kind)) return FormatText("Read BurnIn BIN Code Failed !!!\nBurnIn BIN File: %s", shown.c_str());
  return FormatText("Read MP BIN Code Failed !!!\nMP BIN File: %s\nNot Security CTL", shown.c_str());
}

// A newly chosen MP file gets a short text without its path; the other two kinds get the full read
// failure text.
std::string MakerTagMessage(BinCheckKind kind, const std::string& path) {
  switch (kind) {
    case BinCheckKind::MpChoice: return "Read MP BIN Code Failed !!!\n";
    case BinCheckKind::BurnInChoice: return ReadFailedMessage(kind, path);
    case BinCheckKind::MpRecheck: break;
  }
  return ReadFailedMessage(kind, path);
}

// The rules of one image, in the page's order; an empty text when it passes.
std::string CheckImage(const uint8_t* image, uint64_t length, BinCheckKind kind, const BinCheckOptions& options,
                       BinCheckResult& result) {
  // Burn-in images are exempt from the end mark; for them the RDT mark below is tested instead,
  // once a controller is selected.
  if (kind != BinCheckKind::BurnInChoice && (image[header::kEndMark] != 0x55 || image[header::kEndMark + 1] != 0xAA)) {
    return FormatText("Invalid Header(Don't matched 55AA) !!!\n%c%c-%x%x", image[0], image[1], image[header::kEndMark],
                      image[header::kEndMark + 1]);
  }
  // A recheck ends with the IC type. The code sizes and sums of the image are not looked at, and
  // sizesKnown stays false, so no sizes are reported.
  if (kind == BinCheckKind::MpRecheck) {
    const uint16_t icType = byteorder::GetBe16(image + header::kIcType);
    if (icType != fwimage::kIcType)
      return FormatText("IC Type on Header NOT %d (%d) !!!\n", static_cast<int>(fwimage::kIcType), icType);
    return {};
  }
  if (kind == BinCheckKind::BurnInChoice && options.controllerSelected) {
    const uint8_t* mark = image + header::kRdtMark;
    if (mark[0] != 'R' || mark[1] != 'D' || mark[2] != 'T')
      return FormatText("Invalid BIN Header(%c%c%c) !!!\nMust Mark RDT", mark[0], mark[1], mark[2]);
  }
  const uint32_t pram = byteorder::GetBe32(image + header::kPramSize);
  const uint32_t normal = byteorder::GetBe32(image + header::kNormalSize);
  // The sizes are recorded before they are verified, so they can also be set in a failed result;
  // ChooseBin takes them only from a passed one. In a collection each image overwrites the last,
  // leaving the sizes of the final image.
  result.sizesKnown = true;
  result.pramCodeSize = pram;
  result.normalCodeSize = normal;
  // The sum is formed in 64 bits, since two 32-bit sizes could wrap around and seem to match a
  // short file. With 4096 and 8192 bytes of code it is 512 + 4096 + 8192 = 12800.
  const uint64_t codes = static_cast<uint64_t>(fwimage::kHeaderSize) + pram + normal;
  // This exact match is what keeps the two checksum passes below inside the image. For the sizes
  // above a burn-in image may also be 13312 bytes long.
  const bool sizeMatches =
      length == codes || (kind == BinCheckKind::BurnInChoice && length == codes + kBurnInTrailerSize);
  if (!sizeMatches) {
    return FormatText("Check File Size NOT matched: %ld != %ld+%ld !!!\n",
                      static_cast<long>(length - fwimage::kHeaderSize), static_cast<long>(pram),
                      static_cast<long>(normal));
  }
  const uint8_t* pramCode = image + fwimage::kHeaderSize;
  const uint16_t pramSum = fwimage::ByteSum16(pramCode, pram);
  const uint16_t pramStored = byteorder::GetBe16(image + header::kPramSum);
  if (pramSum != pramStored) {
    return FormatText("%s CHKSUM NOT matched (%04x-%04x) !!!\n", IsBurnIn(kind) ? "BurnIn FW" : "PRAM Code", pramSum,
                      pramStored);
  }
  // The normal code follows the PRAM code directly, at offset 512 + 4096 = 4608 in the same
  // example. A burn-in trailer lies behind it and enters neither sum.
  const uint16_t normalSum = fwimage::ByteSum16(pramCode + pram, normal);
  const uint16_t normalStored = byteorder::GetBe16(image + header::kNormalSum);
  if (normalSum != normalStored)
    return FormatText("Normal Code CHKSUM NOT matched (%04x-%04x) !!!\n", normalSum, normalStored);
  // Tested last, so a damaged file is reported by its size or checksum and not as the wrong kind
  // of firmware.
  if (kind == BinCheckKind::MpChoice && options.needVeloxMLC && image[header::kCellModeMark] != 'U')
    return FormatText("Load Bin File NOT VeloxMLC FW (%c) !!!\n", image[header::kCellModeMark]);
  return {};
}

// The images of a descrambled file: the whole file for a single image, else the
// collection's directory entries, each checked to lie inside the file and to hold
// at least a header.
bool ImageSpans(const std::vector<uint8_t>& data, BinCheckKind kind, const std::string& path, std::vector<Span>& spans,
                std::string& message) {
  if (fwimage::IsSingleImage(data.data(), data.size())) {
    spans.push_back({0, data.size()});
  } else {
    // The length is tested first, so the comparison does not read past the end of a very short
    // file.
    if (data.size() < kMakerTagOffset + kMakerTagLength ||
        strncasecmp(reinterpret_cast<const char*>(data.data() + kMakerTagOffset), kMakerTag, kMakerTagLength) != 0) {
      message = MakerTagMessage(kind, path);
      return false;
    }
    fwimage::Collection collection;
    std::string error;
    if (!fwimage::ParseCollection(data.data(), data.size(), collection, error)) {
      message = error + FileLine(kind, path);
      return false;
    }
    // Without this test an empty directory would give no spans, the loop in CheckBinData would not
    // run, and the file would pass with no image checked.
    if (collection.directory.empty()) {
      message = "BIN collection holds no image !!!" + FileLine(kind, path);
      return false;
    }
    for (const fwimage::BinDirectoryEntry& entry : collection.directory) {
      fwimage::ImageSpan span;
      if (!fwimage::EntryImageSpan(entry, data.size(), span, error)) {
        message = error + FileLine(kind, path);
        return false;
      }
      spans.push_back({span.offset, span.length});
    }
  }
  // This covers a single image as well as directory entries. CheckImage reads up to byte 511, so a
  // shorter image must not reach it. The image number in the message counts from 0.
  for (size_t i = 0; i < spans.size(); ++i) {
    if (spans[i].length < fwimage::kHeaderSize) {
      message = FormatText("BIN image %zu is %llu bytes, shorter than its 512-byte header !!!", i,
                           static_cast<unsigned long long>(spans[i].length)) +
                FileLine(kind, path);
      return false;
    }
  }
  return true;
}

// For the letter C, "15002C_a.bin" fits and "15002c_a.bin" does not, as case matters. The size
// test keeps name[5] in range.
bool FileNameFits(const std::string& name, char letter) {
  return name.size() >= 6 && name.compare(0, 5, "15002") == 0 && name[5] == letter;
}

// Either kind of slash separates folders. A path without one is returned whole, and a path that
// ends in one gives an empty name.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A refused choice: the message; the file that was accepted before stays, and so
// do the commands, so the page can go on with it or with another choice.
void Reject(const std::string& message) { plat::MessageBox(message); }

std::string NameRuleMessage(const std::string& path, char letter) {
  return FormatText("File Name is not correct !!\nMP BIN File: %s\nThe file name must begin with \"15002%c\".",
                    plat::ShownPath(path).c_str(), letter);
}

// The part both "Load" buttons share: the dialog's choice, the file-name rule and
// the checks. True when the file was accepted.
bool ChooseBin(SettingsPageState& state, const std::optional<std::string>& chosen, BinCheckKind kind) {
  const bool burnIn = IsBurnIn(kind);
  // A reference, so the assignment at the end updates whichever of the two stored paths this
  // button owns.
  std::string& pathMember = burnIn ? state.burnInBinPath : state.mpBinPath;
  // The name rule is on when the setting is missing; any value other than 1 turns it off.
  const bool checkName = plat::GetPrivateProfileInt(kGeneralInfoSection, "CheckBinFileName", 1, kToolSettingPath) == 1;
  state.commandsEnabled = true;
  const std::string candidate = chosen ? *chosen : pathMember;
  const std::string fileName = chosen ? BaseName(*chosen) : std::string();
  const char letter = burnIn ? 'T' : 'C';
  if (checkName && !FileNameFits(fileName, letter)) {
    Reject(NameRuleMessage(candidate, letter));
    return false;
  }
  const BinCheckResult check = CheckBinFile(candidate, kind, {state.needVeloxMLC, state.controllerSelected});
  if (!check.ok) {
    Reject(check.message);
    return false;
  }
  // A choice that passes has been through the size rules, so these describe the file whose path is
  // stored next.
  if (check.sizesKnown) {
    state.pramCodeSize = check.pramCodeSize;
    state.normalCodeSize = check.normalCodeSize;
  }
  // The runs read a ".\" path from their current folder, the tool folder.
  pathMember = chosen ? PathInToolFolder(candidate, ".\\") : candidate;
  return true;
}

}  // namespace

BinCheckResult CheckBinData(const std::vector<uint8_t>& plain, const std::string& path, BinCheckKind kind,
                            const BinCheckOptions& options) {
  BinCheckResult result;
  if (plain.empty()) {
    result.message = ReadFailedMessage(kind, path);
    return result;
  }
  // The checksum covers the whole file and comes before any directory or header is interpreted, so
  // the later steps work on bytes that already matched it.
  if (!fwimage::ComputeFileChecksum(plain.data(), plain.size()).Matches()) {
    result.message = IsBurnIn(kind) ? "MP Bin Code Fail!!" : "MP Bin Code Fail";
    return result;
  }
  std::vector<Span> spans;
  if (!ImageSpans(plain, kind, path, spans, result.message)) return result;
  for (const Span& span : spans) {
    // The message doubles as the verdict: empty means the image passed, and the first other text
    // refuses the whole file, even if other images in it are good.
    result.message = CheckImage(plain.data() + span.offset, span.length, kind, options, result);
    if (!result.message.empty()) return result;
  }
  result.ok = true;
  return result;
}

BinCheckResult CheckBinFile(const std::string& path, BinCheckKind kind, const BinCheckOptions& options) {
  BinCheckResult result;
  const BinFileContents file = ReadBinFile(path);
  switch (file.status) {
    case BinReadStatus::OpenFailed: result.message = OpenFailedMessage(kind, path); return result;
    case BinReadStatus::TooLarge:
      result.message = FormatText("File Size of %s BIN Code is %llu bytes, too large !!!\nMP BIN File: %s",
                                  IsBurnIn(kind) ? "BurnIn" : "MP", static_cast<unsigned long long>(file.fileSize),
                                  plat::ShownPath(path).c_str());
      return result;
    // An empty file goes on with no bytes, and CheckBinData turns that into the read failure
    // message.
    case BinReadStatus::Empty:
    case BinReadStatus::Ok: break;
  }
  return CheckBinData(file.plain, path, kind, options);
}

bool ChooseMpBin(SettingsPageState& state, const std::optional<std::string>& chosen) {
  if (!ChooseBin(state, chosen, BinCheckKind::MpChoice)) return false;
  // The list is built from the path ChooseBin has just stored, so this must follow the accepted
  // choice; a refused one leaves the list as it was.
  LoadFlashList(state, state.mpBinPath, true, "");
  state.commandsEnabled = true;
  return true;
}

// Unlike an MP choice, a burn-in choice leaves the flash list alone.
bool ChooseBurnInBin(SettingsPageState& state, const std::optional<std::string>& chosen) {
  return ChooseBin(state, chosen, BinCheckKind::BurnInChoice);
}

bool CheckMPBinFile(const SettingsPageState& state) {
  // CheckImage returns from a recheck before it looks at either option, so the values passed here
  // do not affect the verdict.
  const BinCheckResult check =
      CheckBinFile(state.mpBinPath, BinCheckKind::MpRecheck, {false, state.controllerSelected});
  if (!check.ok) plat::MessageBox(check.message);
  return check.ok;
}

}  // namespace settings
