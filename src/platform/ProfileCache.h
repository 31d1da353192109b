// Parsed settings files, cached by host path (which may be relative to the current
// folder: the stamp tells the files apart). An entry is reused only while the
// file keeps its identity (device, inode), size and nanosecond modification and
// change times, and only once it was filled well after the file's last change:
// file times are coarse, so a change within the same tick would otherwise go
// unseen. How long "well after" is depends on the file system's time stamps (a
// tick of the kernel clock where they carry nanoseconds, 2 s elsewhere). Until then
// each read compares the file's bytes with the cached text, so a change is seen and
// an unchanged file is not parsed again; that read compares as it goes and costs no
// more than reading the file. Readers share a reader lock; the writer of a file puts
// what it wrote in the cache.
#pragma once

#include <memory>
#include <string>

#include "platform/IniIndex.h"

namespace plat::detail {

// The parse of the host file `hostPath`, or nullptr when it cannot be read.
std::shared_ptr<const ini::IniIndex> CachedIniDocument(const std::string& hostPath);
// Called by the writer of `hostPath`, which still holds the file's write lock, with
// the text it has just put in place; `readPath` is the path the readers of the file
// try first (ExactHostPath), under which it is kept when it names the same file.
void StoreWrittenIniDocument(const std::string& hostPath, const std::string& readPath, std::string text);
// Drops the entry of `hostPath` (all entries when empty).
void DropCachedIniDocument(const std::string& hostPath);
// How long after its last change a file's time stamps are not trusted; negative:
// chosen by the file system (the default; tests set a fixed window).
void SetCacheRacyWindowNs(long long ns);
// Number of parses done so far (tests check that unchanged files are not re-read).
unsigned long long IniParseCount();

}  // namespace plat::detail
