/*
 * Reads a firmware image into memory and descrambles it in place, turning each way this can end
 * into a status for the caller. The size limit is tested before any bytes are read.
 */
#include "ui/settings/BinFileRead.h"

#include "engine/formats/FirmwareImage.h"
#include "platform/Files.h"

namespace settings {

BinFileContents ReadBinFile(const std::string& path) {
  BinFileContents contents;
  if (path.empty() || !plat::FileExists(path)) return contents;
  contents.fileSize = plat::FileSize(path);
  if (contents.fileSize > fwimage::kMaxFileSize) {
    contents.status = BinReadStatus::TooLarge;
    return contents;
  }
  auto data = plat::ReadWholeFile(path, fwimage::kMaxFileSize);
  if (!data) return contents;
  if (data->empty()) {
    contents.status = BinReadStatus::Empty;
    return contents;
  }
  contents.plain = std::move(*data);
  // The count of bytes really read replaces the size queried earlier, so fileSize and plain agree.
  contents.fileSize = contents.plain.size();
  fwimage::Descramble(contents.plain.data(), contents.plain.size());
  contents.status = BinReadStatus::Ok;
  return contents;
}

}  // namespace settings
