/*
 * Sorts comma-separated option texts by exact name: names in the flag table set bits, names in the
 * shown-only list are dropped, and the rest are collected as text in the order they came. Both
 * option lists of an entry feed the same MountCall.
 */
#include "platform/MountOptions.h"

#include <sys/mount.h>

#include <sstream>
#include <utility>

namespace plat {

namespace {

constexpr std::pair<const char*, unsigned long> kFlagOptions[] = {
    {"ro", MS_RDONLY},        {"nosuid", MS_NOSUID},         {"nodev", MS_NODEV},       {"noexec", MS_NOEXEC},
    {"noatime", MS_NOATIME},  {"nodiratime", MS_NODIRATIME}, {"relatime", MS_RELATIME}, {"strictatime", MS_STRICTATIME},
    {"sync", MS_SYNCHRONOUS}, {"dirsync", MS_DIRSYNC},       {"lazytime", MS_LAZYTIME}, {"mand", MS_MANDLOCK},
};

// Shown by the kernel but never given to a mount.
constexpr const char* kShownOnly[] = {"rw", "seclabel"};

// Adds to what `call` already holds, so a second list extends the first:
// "rw,nosuid,errors=remount-ro" drops rw, sets MS_NOSUID and appends errors=remount-ro to the
// data.
void AddOptions(const std::string& list, MountCall& call) {
  std::istringstream in(list);
  std::string option;
  while (std::getline(in, option, ',')) {
    if (option.empty()) continue;
    bool known = false;
    for (const auto& [name, flag] : kFlagOptions) {
      if (option == name) {
        call.flags |= flag;
        known = true;
      }
    }
    for (const char* name : kShownOnly) known = known || option == name;
    if (known) continue;
    if (!call.data.empty()) call.data += ",";
    call.data += option;
  }
}

}  // namespace

MountCall RemountCallOf(const MountEntry& entry) {
  MountCall call;
  AddOptions(entry.mountOptions, call);
  AddOptions(entry.superOptions, call);
  return call;
}

}  // namespace plat
