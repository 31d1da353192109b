/*
 * Asks the system for host facts anew at each call and falls back to a fixed or simpler answer on
 * failure, so callers get no error to handle.
 */
#include "platform/SystemFacts.h"

#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace plat {

std::string ComputerName() {
  char buf[256] = {};
  // The last byte is held back and stays zero, since a truncated name may come without a
  // terminator.
  if (::gethostname(buf, sizeof buf - 1) != 0) return "LOCALHOST";
  std::string name(buf);
  if (name.size() > 15) name.resize(15);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return name;
}

std::string ProgramFolder() { return CurrentFolder(); }

std::string ExecutableFolder() {
  std::vector<char> buf(4096);
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
  if (n <= 0) return CurrentFolder();
  // readlink adds no terminator, so the length comes from its result.
  std::string exe(buf.data(), static_cast<size_t>(n));
  size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return CurrentFolder();
  // "/usr/bin/tool" gives "/usr/bin"; "/tool" has its only slash at 0 and gives "/".
  return slash == 0 ? "/" : exe.substr(0, slash);
}

std::string CurrentFolder() {
  // Most folders fit the stack buffer (the settings reads ask on every read).
  char small[512];
  if (::getcwd(small, sizeof small)) return std::string(small);
  std::vector<char> buf(4096);
  for (;;) {
    if (::getcwd(buf.data(), buf.size())) return std::string(buf.data());
    // The size doubles from 4096 after each failure, whatever its cause; this bound ends the loop.
    if (buf.size() > (1u << 20)) return ".";
    buf.resize(buf.size() * 2);
  }
}

unsigned UserLanguageId() {
  const char* lang = std::getenv("LANG");
  std::string_view l = lang ? lang : "";
  auto starts = [&](std::string_view p) {
    if (l.size() < p.size()) return false;
    for (size_t i = 0; i < p.size(); ++i) {
      char a = l[i], b = p[i];
      if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
      if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
      if (a != b) return false;
    }
    return true;
  };
  // Prefixes are compared without regard to case, so "zh_TW.UTF-8" gives 1028; an unset LANG ends
  // at 1033.
  if (starts("zh_TW") || starts("zh_HK")) return 1028;
  if (starts("zh_CN")) return 2052;
  return 1033;
}

}  // namespace plat
