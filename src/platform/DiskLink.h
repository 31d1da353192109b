// Disk links: the text that names a disk in the port mapping (U2A mode) on Linux.
//
//   <sysfs root>/devices/pci0000:00/.../block/sdb#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}
//
// i.e. the sysfs path of the disk's block device, below the configured sysfs root,
// followed by the disk-interface class marker that the tool's checks for a disk
// path look for. The device-enumeration library stores it in the mapping entries,
// the device-change watcher reports it in the same form, and the SG_IO transport
// opens it. Header-only: the device-enumeration library includes it without
// linking anything of the tool.
#pragma once

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace plat {

inline constexpr std::string_view kDiskInterfaceMarker = "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";

// `blockDevicePath` + the marker.
inline std::string MakeDiskLink(std::string_view blockDevicePath) {
  std::string link(blockDevicePath);
  while (link.size() > 1 && link.back() == '/') link.pop_back();
  link += kDiskInterfaceMarker;
  return link;
}

// The block device path of a disk link (marker compared case-insensitively);
// empty when `link` is not one.
inline std::string DiskLinkBlockPath(std::string_view link) {
  const size_t markerSize = kDiskInterfaceMarker.size();
  if (link.size() <= markerSize) return {};
  std::string_view tail = link.substr(link.size() - markerSize);
  for (size_t i = 0; i < markerSize; ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) !=
        std::tolower(static_cast<unsigned char>(kDiskInterfaceMarker[i])))
      return {};
  }
  std::string path(link.substr(0, link.size() - markerSize));
  if (path.empty() || path.front() != '/') return {};
  return path;
}

inline bool IsDiskLink(std::string_view link) { return !DiskLinkBlockPath(link).empty(); }

// The kernel name of the disk of a link ("sdb"); empty when `link` is not one.
inline std::string DiskLinkDiskName(std::string_view link) {
  std::string path = DiskLinkBlockPath(link);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

// The link of disk `diskName` ("sdb"): <sysfsRoot>/block/<diskName> resolved to its
// place below <sysfsRoot>/devices, spelled with the root as given. Empty when the
// disk does not exist.
inline std::string DiskLinkForDisk(const std::string& sysfsRoot, const std::string& diskName) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (diskName.empty() || diskName.find('/') != std::string::npos) return {};
  fs::path resolved = fs::canonical(fs::path(sysfsRoot) / "block" / diskName, error);
  if (error) return {};
  fs::path root = fs::canonical(fs::path(sysfsRoot), error);
  if (error) return {};
  fs::path relative = resolved.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return MakeDiskLink(resolved.string());
  std::string base = sysfsRoot;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return MakeDiskLink(base + "/" + relative.generic_string());
}

}  // namespace plat
