// The scratch folder a fuzz target's files live in: made once per process below
// the system's temporary folder, the current folder from then on, removed at exit.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fuzzsupport {

class Scratch {
 public:
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ferro-fuzz-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    std::filesystem::current_path(folder_);
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
    std::filesystem::remove_all(folder_, ec);
  }
  // Writes `text` as the file `name` of the folder, byte for byte.
  void Put(const std::string& name, const std::string& text) const {
    std::ofstream out(folder_ / name, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) std::abort();
  }

 private:
  std::filesystem::path folder_;
};

// Section and key names compare without case, and a name ends at a NUL byte (a
// damaged file may hold one): the program looks names up as C strings, so a name
// listed with a NUL inside reads as the one cut there. The maps of the targets hold
// them so.
inline std::string Folded(std::string text) {
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// The input under test, printed when a property breaks.
inline std::string& CurrentInput() {
  static std::string input;
  return input;
}

// A broken property: says which, with the input (escaped), and ends the process
// (the fuzzer keeps the input).
[[noreturn]] inline void Broken(const char* what, const std::string& detail = {}) {
  std::string shown;
  for (const char c : CurrentInput()) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F && c != '\\') {
      shown.push_back(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      shown += hex;
    }
  }
  std::fprintf(stderr, "broken: %s %s\ninput: \"%s\"\n", what, detail.c_str(), shown.c_str());
  std::abort();
}

}  // namespace fuzzsupport
