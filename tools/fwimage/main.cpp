// fwimage: builds firmware image files for the simulated line in the tool's image
// file format (see src/sim/FirmwareImageBuilder.h).
//
//   fwimage samples <folder>
//   fwimage single <file> [--name NAME] [--burner NAME] [--rdt] [--built YYYYMMDDhhmmss]
//   fwimage collection <file> --entry TYPE:NAME[:rdt] ... [--record TYPE:FLASHID14HEX ...]
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "sim/FirmwareImageBuilder.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: fwimage samples <folder>\n"
               "       fwimage single <file> [--name NAME] [--burner NAME] [--rdt] [--built YYYYMMDDhhmmss]\n"
               "       fwimage collection <file> --entry TYPE:NAME[:rdt] ... [--record TYPE:FLASHID] ...\n");
  // Exit status 2 marks a wrong command line; a failed write ends with 1.
  return 2;
}

bool Write(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  // A failed open leaves the stream in a failed state and the write then does nothing, so this one
  // check reports that case too.
  if (!out) std::fprintf(stderr, "fwimage: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// Empty parts are kept: "A::rdt" gives "A", "" and "rdt", and a text without a colon comes back as
// its single part.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t colon = text.find(':', start);
    // With no colon left the count is npos - start, which substr clamps to the end of the text.
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string::npos) return parts;
    start = colon + 1;
  }
}

// "20180517103045" -> 20 18 05 17 10 30 45: each pair of digits as the byte with
// those hex digits, as the header's build time holds it.
bool ParseBuildTime(const std::string& text, std::array<uint8_t, 7>& out) {
  // Length and digits are checked before the first byte is stored, so a refused text leaves the
  // output as it was.
  if (text.size() != 14) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  // The pair "17" gives 1 << 4 | 7 = 0x17, which is 23 as a plain number.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint8_t>((text[2 * i] - '0') << 4 | (text[2 * i + 1] - '0'));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Each command needs a target path, so the program name, the command and the path make three
  // arguments at least.
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  const std::string target = argv[2];

  if (command == "samples") {
    std::vector<std::string> names;
    if (!sim::WriteSampleImages(target, &names)) {
      std::fprintf(stderr, "fwimage: cannot write the samples into %s\n", target.c_str());
      return 1;
    }
    return 0;
  }

  if (command == "single") {
    sim::FirmwareImageSpec spec;
    // An option that takes a value matches only if another argument follows. A missing value, a
    // build time that does not parse or an unknown option therefore falls through to the usage
    // text. ParseBuildTime fills the spec within the condition itself, and the ++i after it only
    // steps over the value.
    for (int i = 3; i < argc; ++i) {
      std::string a = argv[i];
      if (a == "--rdt") spec.rdt = true;
      else if (a == "--name" && i + 1 < argc) spec.name = argv[++i];
      else if (a == "--burner" && i + 1 < argc) spec.burnerName = argv[++i];
      else if (a == "--built" && i + 1 < argc && ParseBuildTime(argv[i + 1], spec.buildTime)) ++i;
      else return Usage();
    }
    return Write(target, sim::BuildSingleImageFile(spec)) ? 0 : 1;
  }

  if (command == "collection") {
    std::vector<sim::CollectionRecord> records;
    std::vector<sim::CollectionEntry> entries;
    // Options come in pairs of name and value, hence the step of two.
    for (int i = 3; i + 1 < argc; i += 2) {
      std::string option = argv[i];
      std::vector<std::string> parts = Split(argv[i + 1]);
      if (option == "--entry" && parts.size() >= 2) {
        sim::FirmwareImageSpec spec;
        spec.name = parts[1];
        spec.rdt = parts.size() > 2 && parts[2] == "rdt";
        // The seed counts the entries read so far: the first entry gets 1, the second 2, whatever
        // records stand between them. The same command line thus gives the same seeds each time.
        spec.seed = static_cast<uint32_t>(entries.size() + 1);
        entries.push_back({parts[0], sim::BuildImage(spec)});
      } else if (option == "--record" && parts.size() == 2 && parts[1].size() == 14) {
        sim::CollectionRecord record;
        record.binType = parts[0];
        // Fourteen hex digits make seven bytes: byte b comes from the digits at 2b and 2b + 1, so
        // the last one uses digits 12 and 13.
        for (int b = 0; b < 7; ++b)
          record.flashId[b] = static_cast<uint8_t>(std::strtoul(parts[1].substr(2 * b, 2).c_str(), nullptr, 16));
        records.push_back(record);
      } else {
        return Usage();
      }
    }
    // Records alone do not make a collection; at least one entry is required.
    if (entries.empty()) return Usage();
    return Write(target, sim::BuildCollectionFile(records, entries)) ? 0 : 1;
  }
  return Usage();
}
