/*
 * Turns the disks found under a sysfs root into one ordered list and answers number and name
 * lookups from it; a drive number is simply an index into that list. ListSystemDisks reads the
 * folder afresh on each call and nothing is cached, so DiskOfDriveNumber and DriveNumberOfDisk
 * undo each other only while the disks present stay the same. The physical drive path functions
 * work on text alone and do not check that such a disk exists.
 */
#include "platform/DriveNumbering.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/Debug.h"
#include "platform/PlatformConfig.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

bool StartsWith(const std::string& text, std::string_view prefix) {
  // A text shorter than the prefix is compared at its own length and so never matches.
  return text.compare(0, prefix.size(), prefix) == 0;
}

bool IsScsiDiskName(const std::string& name) {
  // The size test keeps a bare "sd" out, since all_of accepts an empty range; the digit in "sda1"
  // fails the letter test.
  return name.size() > 2 && StartsWith(name, "sd") &&
         std::all_of(name.begin() + 2, name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool IsLeftOut(const std::string& name) {
  static const char* const kPrefixes[] = {"loop", "ram", "zram", "dm-", "md", "nbd", "sr", "fd"};
  for (const char* prefix : kPrefixes)
    if (StartsWith(name, prefix)) return true;
  if (StartsWith(name, "mmcblk") && (name.find("boot") != std::string::npos || name.find("rpmb") != std::string::npos))
    return true;
  return false;
}

// Natural order: runs of digits compare by value.
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
      size_t iEnd = i, jEnd = j;
      while (iEnd < a.size() && std::isdigit(static_cast<unsigned char>(a[iEnd]))) ++iEnd;
      while (jEnd < b.size() && std::isdigit(static_cast<unsigned char>(b[jEnd]))) ++jEnd;
      std::string x = a.substr(i, iEnd - i), y = b.substr(j, jEnd - j);
      // An all-zero run gives npos, which min clips to the size, so "000" becomes empty and ranks
      // below other numbers.
      x.erase(0, std::min(x.find_first_not_of('0'), x.size()));
      y.erase(0, std::min(y.find_first_not_of('0'), y.size()));
      // Without leading zeros the longer run is the larger number: 2 sorts before 10, and no run
      // can overflow an integer.
      if (x.size() != y.size()) return x.size() < y.size();
      if (x != y) return x < y;
      i = iEnd;
      j = jEnd;
    } else {
      if (a[i] != b[j]) return a[i] < b[j];
      ++i;
      ++j;
    }
  }
  return a.size() - i < b.size() - j;
}

}  // namespace

std::string ConfiguredSysfsRoot() { return PlatformSetting("SysfsRoot", "/sys"); }

std::vector<SystemDisk> ListSystemDisks(const std::string& sysfsRoot) {
  std::vector<SystemDisk> own, scsi;
  std::error_code error;
  // A folder that cannot be opened gives the end iterator here, so the loop is skipped and the
  // list stays empty.
  for (const auto& entry : fs::directory_iterator(fs::path(sysfsRoot) / "block", error)) {
    std::string name = entry.path().filename().string();
    if (IsLeftOut(name)) continue;
    std::error_code existsError;
    if (!fs::exists(entry.path() / "device", existsError)) continue;
    if (IsScsiDiskName(name)) {
      scsi.push_back({name, true});
    } else {
      own.push_back({name, false});
    }
  }
  std::sort(own.begin(), own.end(),
            [](const SystemDisk& a, const SystemDisk& b) { return NaturalLess(a.name, b.name); });
  // Length goes first so that "sdz" precedes "sdaa"; plain text order would put "sdaa" before
  // "sdb".
  std::sort(scsi.begin(), scsi.end(), [](const SystemDisk& a, const SystemDisk& b) {
    return a.name.size() != b.name.size() ? a.name.size() < b.name.size() : a.name < b.name;
  });
  own.insert(own.end(), scsi.begin(), scsi.end());
  // A root that holds no disk at all is almost always a wrong setting (every PC
  // has its own disk): say which root was read.
  if (own.empty()) { OutputDebugString("Drive numbering: the sysfs root " + sysfsRoot + " holds no block devices"); }
  return own;
}

std::string DiskOfDriveNumber(const std::string& sysfsRoot, int number) {
  if (number < 0) return {};
  std::vector<SystemDisk> disks = ListSystemDisks(sysfsRoot);
  return static_cast<size_t>(number) < disks.size() ? disks[static_cast<size_t>(number)].name : std::string();
}

int DriveNumberOfDisk(const std::string& sysfsRoot, const std::string& diskName) {
  std::vector<SystemDisk> disks = ListSystemDisks(sysfsRoot);
  for (size_t i = 0; i < disks.size(); ++i)
    if (disks[i].name == diskName) return static_cast<int>(i);
  return -1;
}

bool ParsePhysicalDrivePath(std::string_view path, int& number) {
  static constexpr std::string_view kPrefix = "\\\\.\\physicaldrive";
  // One to nine digits must follow the prefix, so value stays within 999,999,999 and fits a 32-bit
  // int.
  if (path.size() <= kPrefix.size() || path.size() > kPrefix.size() + 9) return false;
  for (size_t i = 0; i < kPrefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(path[i])) != kPrefix[i]) return false;
  int value = 0;
  for (size_t i = kPrefix.size(); i < path.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(path[i]))) return false;
    value = value * 10 + (path[i] - '0');
  }
  // Written only on success; a refused path leaves the caller's value as it was.
  number = value;
  return true;
}

std::string PhysicalDrivePath(int number) { return "\\\\.\\PhysicalDrive" + std::to_string(number); }

}  // namespace plat
