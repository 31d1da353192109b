/*
 * Reads facts about one disk from the small text files and folder names below its block directory.
 * Nothing is cached, so each call reflects sysfs at that moment. A missing or malformed file turns
 * into the function's fallback value (empty, 0, -1, 512 or false), which the callers have to
 * interpret.
 */
#include "platform/SysfsDisk.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace plat {

namespace fs = std::filesystem;

namespace {

// Takes the first word and accepts digits only, because strtoull would also let a sign or trailing
// text through: "512" is read, "-1" and "512k" are refused. `value` is untouched on failure.
bool ReadNumber(const fs::path& file, uint64_t& value) {
  std::ifstream in(file);
  if (!in) return false;
  std::string text;
  in >> text;
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  value = std::strtoull(text.c_str(), nullptr, 10);
  return true;
}

// The first line, blanks at both ends trimmed.
std::string ReadLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  const size_t begin = line.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  // For "  USB DISK  " begin is 2 and the last non-blank is at 9, so 8 characters are kept.
  return line.substr(begin, line.find_last_not_of(" \t\r\n") - begin + 1);
}

bool IsSgName(const std::string& name) {
  // The size test is needed because all_of is true for an empty range: "sg2" passes, a bare "sg"
  // does not.
  return name.size() > 2 && name.compare(0, 2, "sg") == 0 &&
         std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string ScsiGenericNameOf(const std::string& blockDir) {
  std::error_code error;
  const fs::path device = fs::path(blockDir) / "device";
  // Current kernels: device/scsi_generic/sgN; older ones: device/scsi_generic:sgN.
  std::vector<std::string> found;
  // When the folder is missing, the error overload yields an end iterator, the loop body never
  // runs and the older layout is tried.
  for (const auto& entry : fs::directory_iterator(device / "scsi_generic", error)) {
    std::string name = entry.path().filename().string();
    if (IsSgName(name)) found.push_back(name);
  }
  if (found.empty()) {
    error.clear();
    for (const auto& entry : fs::directory_iterator(device, error)) {
      std::string name = entry.path().filename().string();
      const std::string prefix = "scsi_generic:";
      if (name.compare(0, prefix.size(), prefix) == 0 && IsSgName(name.substr(prefix.size())))
        found.push_back(name.substr(prefix.size()));
    }
  }
  if (found.empty()) return {};
  // Directory order is not fixed; sorting as text makes the choice repeatable.
  std::sort(found.begin(), found.end());
  return found.front();
}

uint64_t MaxTransferBytesOf(const std::string& blockDir) {
  uint64_t kb = 0;
  const fs::path queue = fs::path(blockDir) / "queue";
  // A zero counts as unknown and falls through to the next file; 512 in the file gives 524288
  // bytes.
  if (ReadNumber(queue / "max_hw_sectors_kb", kb) && kb) return kb * 1024;
  if (ReadNumber(queue / "max_sectors_kb", kb) && kb) return kb * 1024;
  return 0;
}

int64_t DiskSizeBytesOf(const std::string& blockDir) {
  uint64_t sectors = 0;
  if (!ReadNumber(fs::path(blockDir) / "size", sectors)) return -1;
  // The factor is 512 whatever the logical block size: a count of 1000 is 512000 bytes on a
  // 4096-byte-sector disk too.
  return static_cast<int64_t>(sectors * 512);
}

uint32_t LogicalBlockSizeOf(const std::string& blockDir) {
  uint64_t size = 0;
  if (!ReadNumber(fs::path(blockDir) / "queue" / "logical_block_size", size) || size == 0) return 512;
  return static_cast<uint32_t>(size);
}

bool IsRemovableDisk(const std::string& blockDir) {
  uint64_t removable = 0;
  return ReadNumber(fs::path(blockDir) / "removable", removable) && removable != 0;
}

std::string ScsiGenericDeviceNumberOf(const std::string& blockDir, const std::string& sg) {
  // Only a plain sg name may become part of the path below. An empty result makes IsTheGenericNode
  // reject the node.
  if (!IsSgName(sg)) return {};
  const fs::path device = fs::path(blockDir) / "device";
  for (const fs::path& folder : {device / "scsi_generic" / sg, device / ("scsi_generic:" + sg)}) {
    std::string text = ReadLine(folder / "dev");
    if (!text.empty()) return text;
  }
  return {};
}

DiskIdentity IdentityOfDisk(const std::string& blockDir) {
  std::error_code error;
  // Resolving the link makes the identity the disk's place in the device tree, so it does not
  // depend on the name sdb or on which form of blockDir was given. A missing model file leaves
  // just the model text empty.
  const fs::path device = fs::canonical(fs::path(blockDir) / "device", error);
  if (error) return {};
  return DiskIdentity{device.string(), ReadLine(device / "model")};
}

}  // namespace plat
