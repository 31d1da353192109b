#include "platform/Profile.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/FileWriteLock.h"
#include "platform/HostFiles.h"
#include "platform/IniDocument.h"
#include "platform/IniIndex.h"
#include "platform/Paths.h"
#include "platform/ProfileCache.h"

namespace plat {

namespace {

using ini::IniDocument;

std::shared_ptr<const ini::IniIndex> Load(const char* file) {
  if (!file || !*file) return nullptr;
  // Most files exist as the tool spells them: then the path as written, relative
  // to the current folder where it is, is the file (no lookup, no current folder).
  thread_local std::string exact;  // (its buffer is reused from read to read)
  ExactHostPath(file, exact);
  if (auto doc = detail::CachedIniDocument(exact)) return doc;
  bool remembered = false;
  auto doc = detail::CachedIniDocument(ToHostPathRemembered(file, false, &remembered));
  // A remembered translation whose file is gone: look the path up again (the file
  // may now be spelt otherwise, or its folder be another).
  if (!doc && remembered) doc = detail::CachedIniDocument(ToHostPathRemembered(file, true, &remembered));
  return doc;
}

uint32_t CopyOut(std::string_view text, char* out, uint32_t size) {
  if (!out || size == 0) return 0;
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<uint32_t>(n);
}

// Names each followed by NUL, the list ended by a second NUL; cut to the buffer
// with both NULs kept. Returns the characters copied without the final NUL.
uint32_t CopyOutList(const std::vector<std::string>& names, char* out, uint32_t size) {
  if (!out || size == 0) return 0;
  std::string list;
  for (const auto& n : names) list.append(n).push_back('\0');
  if (list.size() + 1 <= size) {
    std::memcpy(out, list.data(), list.size());
    out[list.size()] = '\0';
    return static_cast<uint32_t>(list.size());
  }
  if (size < 2) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, list.data(), size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

// The value of `key`, valid while `holder` (the parse it points into) is kept.
std::optional<std::string_view> Lookup(const char* section, const char* key, const char* file,
                                       std::shared_ptr<const ini::IniIndex>& holder) {
  holder = Load(file);
  if (!holder) return std::nullopt;
  return holder->Get(section, key);
}

bool HasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

// Read-modify-write of one settings file under the writer lock. `edit` makes the new
// text from the file's text and returns whether the file changed.
bool Modify(const char* file, bool create, const std::function<bool(std::string_view, std::string&)>& edit) {
  // The translation the reads remembered, when the file is still there; a file gone
  // from it is looked up afresh (it may now be spelt otherwise) and only then made.
  bool remembered = false;
  std::string host = ToHostPathRemembered(file, false, &remembered);
  std::optional<detail::FileWriteLock> held;
  held.emplace(host, create && !remembered);
  if (remembered && held->status() == detail::FileWriteLock::Status::Missing) {
    held.reset();
    host = ToHostPathRemembered(file, true, &remembered);
    held.emplace(host, create);
  }
  detail::FileWriteLock& lock = *held;
  if (lock.status() == detail::FileWriteLock::Status::Missing) return true;  // nothing to delete
  if (lock.status() != detail::FileWriteLock::Status::Locked) {
    // An open that failed names its error; a lock not granted in time is a busy file.
    detail::SetLastWriteError(lock.openError() != 0 ? lock.openError() : EBUSY);
    return false;
  }
  errno = 0;
  // The locked descriptor is the file the path names (the lock made sure of it).
  auto text = detail::ReadHostFd(lock.fd(), detail::kMaxSettingsFileSize, &lock.LockedStatus());
  if (!text) {
    detail::SetLastWriteError(errno != 0 ? errno : EFBIG);  // no errno: larger than a settings file may be
    return false;
  }
  detail::RemoveStaleTempFiles(host);
  std::string out;
  if (!edit(*text, out)) return true;
  std::string readPath = ExactHostPath(file);
  const detail::KnownTarget known{lock.Writable(), lock.PathIsFile() ? &lock.LockedStatus() : nullptr};
  if (!detail::WriteHostFileAtomic(host, out.data(), out.size(), known)) {
    detail::DropCachedIniDocument(host);
    detail::DropCachedIniDocument(readPath);
    return false;
  }
  detail::StoreWrittenIniDocument(host, readPath, std::move(out));
  return true;
}

// The same with an edit of the file's lines.
bool ModifyDocument(const char* file, bool create, const std::function<bool(IniDocument&)>& edit) {
  return Modify(file, create, [&](std::string_view text, std::string& out) {
    IniDocument doc = IniDocument::Parse(text);
    if (!edit(doc)) return false;
    out = doc.Serialize();
    return true;
  });
}

}  // namespace

uint32_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue, char* out,
                                 uint32_t size, const char* file) {
  if (!section) {
    auto doc = Load(file);
    return CopyOutList(doc ? doc->SectionNames() : std::vector<std::string>{}, out, size);
  }
  if (!key) {
    auto doc = Load(file);
    return CopyOutList(doc ? doc->Keys(section) : std::vector<std::string>{}, out, size);
  }
  std::shared_ptr<const ini::IniIndex> holder;
  if (auto v = Lookup(section, key, file, holder)) return CopyOut(*v, out, size);
  return CopyOut(ini::TrimTrailingBlanks(defaultValue ? defaultValue : ""), out, size);
}

std::string GetProfileString(const std::string& section, const std::string& key, const std::string& defaultValue,
                             const std::string& file, uint32_t bufferSize) {
  if (bufferSize == 0) return {};
  std::shared_ptr<const ini::IniIndex> holder;
  auto v = Lookup(section.c_str(), key.c_str(), file.c_str(), holder);
  std::string result(v ? *v : ini::TrimTrailingBlanks(defaultValue));
  if (result.size() > bufferSize - 1) result.resize(bufferSize - 1);
  return result;
}

int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* file) {
  if (!section || !key) return defaultValue;
  std::shared_ptr<const ini::IniIndex> holder;
  auto v = Lookup(section, key, file, holder);
  if (!v) return defaultValue;
  std::string_view s = ini::TrimBlanks(*v);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  long long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > static_cast<long long>(INT_MAX) + 1) break;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

namespace {

// An entry the file could not hold as asked: refused before the file is touched.
bool Refused() {
  detail::SetLastWriteError(EINVAL);
  return false;
}

// A key the file could not hold: "=" in it, or only blanks.
bool KeyUnreadable(const char* key) { return std::strchr(key, '=') || ini::TrimBlanks(key).empty(); }

// A key beginning with "[" whose line would end in "]" ("[a" = "]") would read back
// as a section header.
bool ReadsAsSection(const std::string& key, const std::string& value) {
  return ini::SectionHeaderName(key + "=" + value).has_value();
}

}  // namespace

bool WritePrivateProfileString(const char* section, const char* key, const char* value, const char* file) {
  if (!section || !file || !*file) return Refused();
  // A line break would split the entry into lines of its own; "=" in a key and "]"
  // in a section name could not be read back.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return Refused();
  if (std::strchr(section, ']')) return Refused();
  if (!key) return ModifyDocument(file, false, [&](IniDocument& d) { return d.DeleteSection(section); });
  if (KeyUnreadable(key)) return Refused();
  if (!value) return ModifyDocument(file, false, [&](IniDocument& d) { return d.DeleteKey(section, key); });
  if (ReadsAsSection(key, value)) return Refused();
  // One pass over the text: the same result as parsing, setting and writing the lines.
  return Modify(file, true, [&](std::string_view text, std::string& out) {
    out = ini::SetInText(text, section, key, value);
    return true;
  });
}

bool EditProfileFile(const std::string& file, const std::function<bool(IniDocument&)>& edit) {
  if (file.empty() || !edit) return Refused();
  return ModifyDocument(file.c_str(), true, edit);
}

std::optional<std::string> AddProfileString(const std::string& section, const std::function<std::string(int)>& keyOf,
                                            const std::string& value, const std::string& file) {
  const std::string key = keyOf(0);
  // Refused as WritePrivateProfileString refuses an entry it could not read back
  // (the later keys are taken to be of the first one's form).
  if (HasLineBreak(section.c_str()) || HasLineBreak(key.c_str()) || HasLineBreak(value.c_str()) ||
      section.find(']') != std::string::npos || KeyUnreadable(key.c_str()) || ReadsAsSection(key, value)) {
    Refused();
    return std::nullopt;
  }
  std::string used;
  const bool written = EditProfileFile(file, [&](IniDocument& doc) {
    used = key;
    for (int n = 1; doc.Get(section, used); ++n) used = keyOf(n);
    doc.Set(section, used, value);
    return true;
  });
  if (!written) return std::nullopt;
  return used;
}

std::vector<std::string> GetProfileSectionNames(const std::string& file) {
  auto doc = Load(file.c_str());
  return doc ? doc->SectionNames() : std::vector<std::string>{};
}

std::vector<std::string> GetProfileKeys(const std::string& section, const std::string& file) {
  auto doc = Load(file.c_str());
  return doc ? doc->Keys(section) : std::vector<std::string>{};
}

void InvalidateProfileCache(const std::string& file) {
  if (file.empty()) return detail::DropCachedIniDocument({});
  detail::DropCachedIniDocument(ToHostPath(file));
  detail::DropCachedIniDocument(ExactHostPath(file));
}

}  // namespace plat
