// The results file as a run finds it (any bytes): a drive's line is added and the
// checksum rewritten. The line must read back as written, every other line and
// section must read as before, and the checksum must be four hex digits.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "platform/Profile.h"
#include "run/MPWorker.h"
#include "run/RunState.h"

namespace {

using Sections = std::map<std::string, std::map<std::string, std::string>>;

// Names the file that Scratch::Put writes below: the path is relative, so it depends on Scratch
// having made its folder the current one.
const std::string kFile = ".\\WO_FUZZ_MP.txt";

// Put rewrites the file without going through the profile calls, so the cache is dropped before
// each reading. Names are folded, and emplace keeps the first entry where two keys fold alike.
Sections ReadAll() {
  plat::InvalidateProfileCache();
  Sections all;
  for (const std::string& section : plat::GetProfileSectionNames(kFile))
    for (const std::string& key : plat::GetProfileKeys(section, kFile))
      all[fuzzsupport::Folded(section)].emplace(fuzzsupport::Folded(key),
                                                plat::GetProfileString(section, key, "", kFile, 1u << 20));
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Static, so one folder serves every input of the process; Put truncates the file, so nothing is
  // left over from the input before.
  static fuzzsupport::Scratch scratch;
  fuzzsupport::CurrentInput().assign(reinterpret_cast<const char*>(data), size);
  scratch.Put("WO_FUZZ_MP.txt", std::string(reinterpret_cast<const char*>(data), size));
  g_ResultsFilePath = kFile;
  // Taken before the worker writes, as the state that the later reading is compared with.
  const Sections before = ReadAll();

  RunLockArray locks;
  WorkerSetup setup;
  setup.locks = &locks;
  setup.slotNo = 3;
  setup.logFolder.assign(1, '.');  // (assigned so: GCC 12 warns falsely on "." here)
  CMPWorker worker(setup);
  if (!worker.WriteResultsLine(SlotOutcome::Fail("", "")))
    fuzzsupport::Broken("the line was not written", worker.LostRecord());

  const Sections after = ReadAll();
  const auto results = after.find("results list");
  if (results == after.end()) fuzzsupport::Broken("no Results List section after the write");
  size_t added = 0;
  // Keys already there before the write are skipped, so added stays 0 when the input already held
  // the slot's key.
  for (const auto& [key, value] : results->second) {
    // The conditional yields a temporary map, which this reference keeps alive for the loop body.
    const auto& old = before.count("results list") ? before.at("results list") : std::map<std::string, std::string>{};
    if (old.count(key)) continue;
    ++added;
    if (value.find(",Tester_03,") == std::string::npos || value.find(",Fail,") == std::string::npos)
      fuzzsupport::Broken("the added line reads back otherwise", key + "=" + value);
  }
  if (added > 1) fuzzsupport::Broken("more than one line added");
  for (const auto& [section, keys] : before) {
    for (const auto& [key, value] : keys) {
      // The write replaces the checksum, so it is left out here and its form checked below.
      if (section == "base info" && key == "checksum") continue;
      if (section == "results list" && key.find(",03]") != std::string::npos) continue;  // the slot's own key
      const auto s = after.find(section);
      if (s == after.end() || !s->second.count(key) || s->second.at(key) != value)
        fuzzsupport::Broken("a line of another drive changed", "[" + section + "] " + key);
    }
  }
  // A missing section or key gives an empty string, which fails the length test. Digits must be
  // lower case: "00af" passes, "00AF" does not.
  const std::string checksum = after.count("base info") && after.at("base info").count("checksum")
                                   ? after.at("base info").at("checksum")
                                   : std::string();
  if (checksum.size() != 4 || checksum.find_first_not_of("0123456789abcdef") != std::string::npos)
    fuzzsupport::Broken("checksum", checksum);
  return 0;
}
