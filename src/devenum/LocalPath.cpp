/*
 * Turns a path text with backslashes into one that matches the names on disk, and writes text
 * lines to a file. LocalPath splits the text and lets FindEntry look up each name in the path
 * built so far, so the result depends on which folders exist at the time of the call.
 */
#include "devenum/LocalPath.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstdio>

namespace tarnel {

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// The name of `folder`'s entry that equals `name` without regard to case, or
// `name` itself when the exact name exists or nothing matches.
std::string FindEntry(const std::string& folder, const std::string& name) {
  const std::string here = folder.empty() ? "." : folder;
  if (Exists(here + "/" + name)) return name;
  std::string found = name;
  if (DIR* dir = opendir(here.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (strcasecmp(entry->d_name, name.c_str()) == 0) {
        found = entry->d_name;
        break;
      }
    }
    closedir(dir);
  }
  return found;
}

}  // namespace

std::string LocalPath(const std::string& systemPath) {
  std::vector<std::string> parts;
  std::string part;
  // The added separator flushes the last part.
  for (char c : systemPath + "\\") {
    if (c == '\\' || c == '/') {
      if (!part.empty() && part != ".") parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  std::string path = systemPath.starts_with('/') ? "/" : "";
  for (const std::string& name : parts) {
    // A name that is not found stays as written, so the path of a file yet to be created still
    // comes out whole.
    const std::string entry = FindEntry(path, name);
    path += (path.empty() || path.ends_with('/')) ? entry : "/" + entry;
  }
  return path;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  bool ok = true;
  for (const std::string& line : lines) {
    ok = ok && std::fwrite(line.data(), 1, line.size(), file) == line.size();
    ok = ok && std::fwrite("\r\n", 1, 2, file) == 2;
  }
  // fclose comes first so that it runs even after a failed write; it also reports errors of data
  // still buffered.
  return std::fclose(file) == 0 && ok;
}

}  // namespace tarnel
