// Settings (profile) reads and writes as the tool does them, key by key. Reads of
// the first, middle and last key of a 200- and a 2,000-key file on 1, 8 and 32
// threads, against a plain re-read of the whole file (what a tool without a cache
// would pay at least); the last key through a drive-letter path; reads of a file changed a moment ago (the cache cannot trust
// its time stamps yet); writes of one key, against the same bytes written and
// renamed into place without a flush.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/HostFiles.h"
#include "platform/Profile.h"
#include "platform/ProfileCache.h"

namespace {

constexpr int kSections = 10;

std::string FileName(int keys) { return "settings_" + std::to_string(keys) + ".ini"; }
std::string SystemPath(int keys) { return ".\\Configuration\\System\\" + FileName(keys); }
std::string HostPath(int keys) { return "Configuration/System/" + FileName(keys); }
// The same file on the tool drive (root "drive_c" below the current folder, as by
// default).
std::string DriveSystemPath(int keys) { return "C:\\MP_SSD_NODE\\" + FileName(keys); }
std::string DriveHostPath(int keys) { return "drive_c/MP_SSD_NODE/" + FileName(keys); }
std::string KeyName(int i) { return "Key_" + std::to_string(i); }
std::string SectionName(int s) { return "Section " + std::to_string(s); }

// A scratch tool folder (the current folder of the benchmark process) holding the
// 200- and 2,000-key files: 10 sections of 20 or 200 keys, keys numbered across
// the file.
void MakeToolFolder() {
  static const bool made = [] {
    char tmpl[] = "/tmp/ferro-bench-XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::abort();
    mkdir("Configuration", 0777);
    mkdir("Configuration/System", 0777);
    mkdir("drive_c", 0777);
    mkdir("drive_c/MP_SSD_NODE", 0777);
    for (int keys : {200, 2000}) {
      std::string text;
      for (int s = 0; s < kSections; ++s) {
        text += "[" + SectionName(s) + "]\r\n";
        for (int k = 0; k < keys / kSections; ++k) {
          int i = s * (keys / kSections) + k;
          text += KeyName(i) + "=" + std::to_string(i * 7) + "\r\n";
        }
      }
      for (const std::string& path : {HostPath(keys), DriveHostPath(keys)})
        if (!plat::detail::WriteHostFile(path, O_CREAT | O_TRUNC, text.data(), text.size())) std::abort();
    }
    // File times well in the past: the cache trusts them at once.
    sleep(3);
    return true;
  }();
  (void)made;
}

struct Target {
  std::string section, key;
};
// Position 0: first key of the file, 1: middle, 2: last.
Target TargetOf(int keys, int position) {
  int i = position == 0 ? 0 : position == 1 ? keys / 2 : keys - 1;
  return {SectionName(i / (keys / kSections)), KeyName(i)};
}

void BM_SettingsRead(benchmark::State& state) {
  MakeToolFolder();
  int keys = static_cast<int>(state.range(0));
  Target t = TargetOf(keys, static_cast<int>(state.range(1)));
  std::string file = SystemPath(keys);
  char out[256];
  for (auto _ : state) {
    plat::GetPrivateProfileString(t.section.c_str(), t.key.c_str(), "", out, sizeof out, file.c_str());
    benchmark::DoNotOptimize(out);
  }
}

void BM_SettingsRead_Baseline(benchmark::State& state) {
  MakeToolFolder();
  std::string path = HostPath(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(plat::detail::ReadHostFile(path, 1u << 20));
}

void ReadArgs(benchmark::internal::Benchmark* b) {
  b->ArgNames({"keys", "pos"});
  for (int keys : {200, 2000})
    for (int pos : {0, 1, 2}) b->Args({keys, pos});
  b->Threads(1)->Threads(8)->Threads(32)->UseRealTime();
}
BENCHMARK(BM_SettingsRead)->Apply(ReadArgs);
BENCHMARK(BM_SettingsRead_Baseline)->Apply(ReadArgs);

// The last key through a drive-letter path: the drive root is looked up in the
// platform settings (environment, then the platform settings file) on each read.
void BM_SettingsReadDriveLetter(benchmark::State& state) {
  MakeToolFolder();
  int keys = static_cast<int>(state.range(0));
  Target t = TargetOf(keys, 2);
  std::string file = DriveSystemPath(keys);
  char out[256];
  for (auto _ : state) {
    plat::GetPrivateProfileString(t.section.c_str(), t.key.c_str(), "", out, sizeof out, file.c_str());
    benchmark::DoNotOptimize(out);
  }
}
void DriveLetterArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("keys")->Arg(200)->Arg(2000)->Threads(1)->Threads(32)->UseRealTime();
}
BENCHMARK(BM_SettingsReadDriveLetter)->Apply(DriveLetterArgs);

void BM_SettingsReadDriveLetter_Baseline(benchmark::State& state) {
  MakeToolFolder();
  std::string path = DriveHostPath(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(plat::detail::ReadHostFile(path, 1u << 20));
}
BENCHMARK(BM_SettingsReadDriveLetter_Baseline)->Apply(DriveLetterArgs);

// The last key of a file whose time stamps the cache does not trust (as for a
// moment after any change): every read must make sure the file is still the same.
void BM_SettingsReadRecent(benchmark::State& state) {
  MakeToolFolder();
  int keys = static_cast<int>(state.range(0));
  Target t = TargetOf(keys, 2);
  std::string file = SystemPath(keys);
  plat::detail::SetCacheRacyWindowNs(1LL << 60);
  plat::InvalidateProfileCache();
  char out[256];
  for (auto _ : state) {
    plat::GetPrivateProfileString(t.section.c_str(), t.key.c_str(), "", out, sizeof out, file.c_str());
    benchmark::DoNotOptimize(out);
  }
  plat::detail::SetCacheRacyWindowNs(-1);
  plat::InvalidateProfileCache();
}
BENCHMARK(BM_SettingsReadRecent)->ArgName("keys")->Arg(200)->Arg(2000);

void BM_SettingsReadRecent_Baseline(benchmark::State& state) {
  MakeToolFolder();
  std::string path = HostPath(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(plat::detail::ReadHostFile(path, 1u << 20));
}
BENCHMARK(BM_SettingsReadRecent_Baseline)->ArgName("keys")->Arg(200)->Arg(2000);

// One key written into a 200-key file: read, change, write a new file, flush,
// rename. The baseline writes the same bytes and renames them without the flush.
void BM_SettingsWrite(benchmark::State& state) {
  MakeToolFolder();
  std::string file = ".\\Configuration\\System\\written.ini";
  plat::detail::WriteHostFile("Configuration/System/written.ini", O_CREAT | O_TRUNC, "", 0);
  for (int i = 0; i < 200; ++i) plat::WritePrivateProfileString("S", KeyName(i).c_str(), "0", file.c_str());
  int n = 0;
  for (auto _ : state) {
    std::string value = std::to_string(++n);
    plat::WritePrivateProfileString("S", KeyName(n % 200).c_str(), value.c_str(), file.c_str());
  }
}
BENCHMARK(BM_SettingsWrite)->UseRealTime();

void BM_SettingsWrite_Baseline(benchmark::State& state) {
  MakeToolFolder();
  auto text = plat::detail::ReadHostFile(HostPath(200), 1u << 20);
  for (auto _ : state) {
    plat::detail::WriteHostFile("Configuration/System/plain.tmp", O_CREAT | O_TRUNC, text->data(), text->size());
    std::rename("Configuration/System/plain.tmp", "Configuration/System/plain.ini");
  }
}
BENCHMARK(BM_SettingsWrite_Baseline)->UseRealTime();

}  // namespace
