// Parsed settings files, cached by host path. An entry is reused only while the
// file keeps its identity (device, inode), size and nanosecond modification and
// change times, and only once it was filled well after the file's last change
// (file times are coarse: a change within the same tick would otherwise go unseen).
#pragma once

#include <memory>
#include <string>

#include "platform/IniDocument.h"

namespace plat::detail {

// The parse of the host file `hostPath`, or nullptr when it cannot be read.
std::shared_ptr<const ini::IniDocument> CachedIniDocument(const std::string& hostPath);
// Drops the entry of `hostPath` (all entries when empty).
void DropCachedIniDocument(const std::string& hostPath);
// How long after its last change a file's parse is not trusted (default 2 s; tests
// shorten it).
void SetCacheRacyWindowNs(long long ns);
// Number of parses done so far (tests check that unchanged files are not re-read).
unsigned long long IniParseCount();

}  // namespace plat::detail
