// The run logs as a run finds them (the total, error and summary logs each holding
// the same bytes): a drive's test is counted. Each count the test adds to must go
// up by one (from where it stood below the largest count), and every key the test
// does not write must read as before.
#include <climits>
#include <cstdint>
#include <map>
#include <string>

#include "FuzzScratch.h"
#include "platform/Profile.h"
#include "run/MPWorker.h"

namespace {

using Sections = std::map<std::string, std::map<std::string, std::string>>;

Sections ReadAll(const char* file) {
  plat::InvalidateProfileCache();
  Sections all;
  for (const std::string& section : plat::GetProfileSectionNames(file))
    for (const std::string& key : plat::GetProfileKeys(section, file))
      all[fuzzsupport::Folded(section)].emplace(fuzzsupport::Folded(key),
                                                plat::GetProfileString(section, key, "", file, 1u << 20));
  return all;
}

int Count(const char* section, const char* key, const char* file) {
  plat::InvalidateProfileCache();
  return plat::GetPrivateProfileInt(section, key, 0, file);
}

// The keys (folded) a test writes in each file: every other key stays as it was.
bool Written(const std::string& section, const std::string& key) {
  static const std::multimap<std::string, std::string> kWritten = {
      {"total results", "total"},     {"total results", "good"},
      {"total results", "bad"},       {"serial number", "last serial number"},
      {"time", "end time"},           {"results", "pass"},
      {"results", "totalerrorcount"}, {"errorlist", "h_x01"}};
  if (section == "error list") return true;  // the failed drive's own key
  for (auto [at, end] = kWritten.equal_range(section); at != end; ++at)
    if (at->second == key) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static fuzzsupport::Scratch scratch;
  fuzzsupport::CurrentInput().assign(reinterpret_cast<const char*>(data), size);
  const bool passed = size > 0 && (data[0] & 1) != 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* const files[] = {".\\Total_Init.log", ".\\Error_Init.log", ".\\_Summary.log"};
  for (const char* name : {"Total_Init.log", "Error_Init.log", "_Summary.log"}) scratch.Put(name, text);
  std::map<std::string, Sections> before;
  for (const char* file : files) before[file] = ReadAll(file);
  const int total = Count("Total Results", "Total", files[0]);
  const int summary = Count("Results", passed ? "Pass" : "TotalErrorCount", files[2]);

  RunLockArray locks;
  WorkerSetup setup;
  setup.locks = &locks;
  setup.slotNo = 5;
  setup.logFolder.assign(1, '.');  // (assigned so: GCC 12 warns falsely on "." here)
  setup.runMode = 1;
  struct Worker : CMPWorker {
    using CMPWorker::CMPWorker;
    using CMPWorker::m_LastErrorCode;
  } worker(setup);
  worker.m_LastErrorCode = "H_x01";
  if (!worker.WriteRunLogs(passed ? SlotOutcome::Pass("Pass") : SlotOutcome::Fail(worker.m_LastErrorCode, "")))
    fuzzsupport::Broken("the run logs were not written", worker.LostRecord());

  if (total >= 0 && total < INT_MAX - 1 && Count("Total Results", "Total", files[0]) != total + 1)
    fuzzsupport::Broken("Total did not go up by one");
  if (summary >= 0 && summary < INT_MAX - 1 &&
      Count("Results", passed ? "Pass" : "TotalErrorCount", files[2]) != summary + 1)
    fuzzsupport::Broken("the summary count did not go up by one");
  for (const char* file : files) {
    const Sections after = ReadAll(file);
    for (const auto& [section, keys] : before[file]) {
      for (const auto& [key, value] : keys) {
        if (Written(section, key)) continue;
        const auto s = after.find(section);
        if (s == after.end() || !s->second.count(key) || s->second.at(key) != value)
          fuzzsupport::Broken("a key the test does not write changed", std::string(file) + " [" + section + "] " + key);
      }
    }
  }
  return 0;
}
