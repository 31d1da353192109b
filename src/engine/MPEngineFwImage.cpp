// Firmware image files: loading (two-pass open with the fallback folder,
// descrambling, file checksum, single image or collection by bin type), the
// header check and the word-wise CRC-32.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/formats/FirmwareImage.h"
#include "platform/LinuxErrors.h"
#include "platform/MessageBox.h"
#include "platform/Paths.h"

namespace {

// Only blanks and tabs are cut, so a line end stays, and a text of nothing but blanks becomes
// empty.
std::string TrimRight(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}
// When the text is all blanks, i reaches text.size() and substr returns an empty string, which is
// still a valid call.
std::string TrimLeft(const std::string& text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  return text.substr(i);
}

// Replaces each lower-case x of the code, so "S_x01" with the letter B becomes "S_B01"; a capital
// X would stay.
std::string WithLetter(const char* code, char letter) {
  std::string c = code;
  for (char& ch : c)
    if (ch == 'x') ch = letter;
  return c;
}

// An open image file. The open asks for write access as well, so a file another
// program holds read-only, or one marked read-only, is refused.
class ImageFile {
 public:
  // The early returns of LoadFirmwareImage rely on this to release the descriptor.
  ~ImageFile() { Close(); }
  // Closes whatever was open first, so one object can try several paths in turn. After a failed
  // series LastError() belongs to the last path tried.
  bool Open(const std::string& systemPath) {
    Close();
    if (systemPath.empty()) {
      lastError_ = ENOENT;
      return false;
    }
    const std::string host = plat::ToHostPath(systemPath);
    struct stat st {};
    // A directory or a device is refused here, before the open.
    if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      lastError_ = errno != 0 ? errno : ENOENT;
      return false;
    }
    // The mode bits are tested apart from the open, because a process running as root could open a
    // file for writing even when no write bit is set.
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      lastError_ = EACCES;
      return false;
    }
    // O_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
    fd_ = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) lastError_ = errno;
    return fd_ >= 0;
  }
  bool Rewind() { return ::lseek(fd_, 0, SEEK_SET) == 0; }
  bool Size(uint64_t& size) const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
  }
  // Reads up to size bytes; false when the read call fails.
  bool Read(uint8_t* data, uint64_t size, uint64_t& got) {
    got = 0;
    // A single read call may deliver less than was asked for, so the loop goes on behind the bytes
    // already stored.
    while (got < size) {
      ssize_t n = ::read(fd_, data + got, size - got);
      if (n < 0) {
        // A signal interrupted the call before it delivered data; the same position is simply read
        // again.
        if (errno == EINTR) continue;
        return false;
      }
      // End of file is not a failure: the result is true with got below size, and the caller has
      // to compare the two.
      if (n == 0) break;
      got += static_cast<uint64_t>(n);
    }
    return true;
  }
  // May be called repeatedly, since the descriptor is set to -1 and a second call then closes
  // nothing.
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int LastError() const { return lastError_; }

 private:
  int fd_ = -1;
  int lastError_ = 0;
};

// Puts an image at the start of the image buffer, its last sector filled up with
// zeros. Every step that sends the image sends at most its length in whole sectors,
// so the rest of the buffer is neither cleared nor touched.
void PlaceImage(uint8_t* buffer, const uint8_t* image, size_t length) {
  constexpr size_t kSector = 512;
  std::memcpy(buffer, image, length);
  // Rounds up to whole sectors: 1000 bytes give (1000 + 511) / 512 = 2 sectors, so end is 1024 and
  // 24 bytes are zeroed. The minimum stops the rounding at the end of the buffer. The length
  // itself must already fit, as the copy above does not test it.
  const size_t end = std::min((length + kSector - 1) / kSector * kSector, fwimage::kImageBufferSize);
  if (end > length) std::memset(buffer + length, 0, end - length);
}

}  // namespace

// On success the image lies in page area 0 and imageLength holds its size without the sector
// padding. True with a length of 0 means the bin type was not in the collection, so a caller has
// to look at both results.
bool CMPEngine::LoadFirmwareImage(const FirmwareLoadRequest& request, uint32_t& imageLength) {
  imageLength = 0;
  const char letter = request.letter;
  if (!PageAreasReady()) {
    ReplaceErrorStepLetter(letter);
    return false;
  }

  // 1. The path and its fallback in the tool folder.
  std::string path = request.path;
  // A named ini key replaces request.path altogether; if the key is missing, the path becomes
  // empty and not the requested one.
  if (!request.iniKey.empty()) path = ParamString("Device Info", request.iniKey.c_str(), "", 256);
  path = TrimRight(path);
  if (request.trimLeadingBlanks) path = TrimLeft(path);
  if (request.reportPath) WriteReport(path, true);
  const size_t slash = path.find_last_of('\\');
  // Only the part behind the last backslash is kept, so "D:\fw\a.bin" is looked for as "a.bin" in
  // the tool folder. No separator is added between folder and name.
  const std::string fallback = EngineToolFolder() + (slash == std::string::npos ? path : path.substr(slash + 1));

  // 2. Open: the given path, then the fallback.
  ImageFile file;
  bool opened = false;
  if (request.openMode == FirmwareOpenMode::GivenOnly) {
    opened = file.Open(path);
  } else {
    const int passes = request.openMode == FirmwareOpenMode::TwoPasses ? 2 : 1;
    for (int pass = 0; pass < passes && !opened; ++pass) {
      // The fallback is tried only after the given path has failed, so the error code reported
      // below is the fallback's.
      opened = file.Open(path) || file.Open(fallback);
      if (!opened && request.openMode == FirmwareOpenMode::TwoPasses) WriteReport(request.retryLine, true);
    }
  }
  if (!opened) {
    if (request.openMode == FirmwareOpenMode::TwoPasses) {
      SetError(
          WithLetter("S_x01", letter),
          FormatText("Create MP BIN File handle Failed: INVALID_HANDLE_VALUE. ErrorCode : %d \r\n     %s\r\n     %s",
                     static_cast<int>(plat::WindowsErrorFromErrno(file.LastError())), plat::ShownPath(path).c_str(),
                     plat::ShownPath(fallback).c_str()));
    } else {
      SetError(WithLetter("S_x01", letter), "Create MP BIN File handle Failed: INVALID_HANDLE_VALUE.");
    }
    return false;
  }

  // 3. From the start.
  if (!file.Rewind()) {
    SetError(WithLetter("S_x01", letter), "Set MP BIN File Pointer Failed: INVALID_SET_FILE_POINTER");
    return false;
  }

  // 4. The whole file in one buffer.
  uint64_t fileSize = 0;
  if (!file.Size(fileSize)) {
    SetError(WithLetter("S_x04", letter), "Read MP BIN File Error!!!");
    return false;
  }
  // Tested before the buffer is allocated, so an oversized file costs no memory.
  if (fileSize > fwimage::kMaxFileSize) {
    SetError(
        WithLetter("S_x04", letter),
        FormatText("Read MP BIN File fail: file of %llu bytes is larger than %llu bytes",
                   static_cast<unsigned long long>(fileSize), static_cast<unsigned long long>(fwimage::kMaxFileSize)));
    return false;
  }
  std::vector<uint8_t> data(static_cast<size_t>(fileSize), 0);
  uint64_t got = 0;
  if (!file.Read(data.data(), fileSize, got)) {
    file.Close();
    SetError(WithLetter("S_x04", letter), "Read MP BIN File Error!!!");
    return false;
  }
  file.Close();
  // An empty file passes the read with got equal to 0 and is stopped here, so the steps below have
  // at least one byte.
  if (got == 0) {
    SetError(WithLetter("S_x04", letter), "Read MP BIN File fail: Byte=0.");
    return false;
  }
  // Catches a file that became shorter between the size query and the read.
  if (got != fileSize) {
    SetError(WithLetter("S_x04", letter),
             FormatText("Read MP BIN File fail: Read Byte(%ld) != filesize", static_cast<long>(got)));
    return false;
  }

  // 5. Descramble and check the file checksum.
  fwimage::Descramble(data.data(), data.size());
  const fwimage::FileChecksum sum = fwimage::ComputeFileChecksum(data.data(), data.size());
  if (!sum.Matches()) {
    SetError(WithLetter("S_x06", letter), request.checksumMessage);
    if (request.checksumMessageBox) plat::MessageBox(request.checksumMessage);
    return false;
  }

  // 7. A single image is the whole file.
  uint8_t* buffer = m_PageAreaBase[0].data();
  if (fwimage::IsSingleImage(data.data(), data.size())) {
    // PlaceImage copies without a test of its own, so the size must be checked before the call.
    if (data.size() > fwimage::kImageBufferSize) {
      SetError(WithLetter("S_x06", letter),
               FormatText("BIN image of %zu bytes exceeds the image buffer (%zu bytes) !!!", data.size(),
                          fwimage::kImageBufferSize));
      return false;
    }
    PlaceImage(buffer, data.data(), data.size());
    imageLength = static_cast<uint32_t>(data.size());
    return true;
  }

  // 8. A collection: the image of the chosen bin type.
  fwimage::Collection collection;
  std::string error;
  if (!fwimage::ParseCollection(data.data(), data.size(), collection, error)) {
    SetError(WithLetter("S_x06", letter), error);
    return false;
  }
  // A bin type in the request wins; the flash ID is consulted only when none was given and the
  // request allows it.
  std::string binType = request.binType;
  if (binType.empty() && request.chooseByFlashId)
    binType = fwimage::ChooseBinTypeByFlashId(collection, request.flashIdText);
  binType = TrimRight(binType);
  fwimage::ImageSpan span;
  if (!fwimage::LocateImage(collection, data.size(), binType, span, error)) {
    SetError(WithLetter("S_x06", letter), error);
    return false;
  }
  // Counts as success: the buffer keeps its former content and imageLength stays 0.
  if (!span.found) {
    WriteReport(FormatText("Bin Type \"%s\" not found in the BIN collection.", binType.c_str()), true);
    return true;
  }
  PlaceImage(buffer, data.data() + span.offset, static_cast<size_t>(span.length));
  imageLength = static_cast<uint32_t>(span.length);
  return true;
}

// The RDT flag and the two code sizes are stored before the verdict is looked at, so a failed
// check can still change them. What the check could not determine keeps its value from an earlier
// call.
bool CMPEngine::BINHeaderCheck(const uint8_t* image, uint32_t length, int sumSelector, bool requireRdt) {
  const fwimage::HeaderCheck check = fwimage::CheckHeader(image, length, sumSelector, requireRdt);
  if (check.rdtKnown) m_bRdtImage = check.rdtImage ? 1 : 0;
  if (check.sizesKnown) {
    m_PramCodeSize = check.pramSize;
    m_NormalCodeSize = check.normalSize;
  }
  if (!check.ok) {
    SetError("S_x06", check.message);
    return false;
  }
  return true;
}

uint32_t CMPEngine::Crc32Words(const uint32_t* words, uint32_t count, uint32_t initial) {
  return fwimage::Crc32Words(words, count, initial);
}
