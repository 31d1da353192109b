// One tool folder, one truth, with the line runner run as a process: a pass whose
// drives could not be saved is no plain pass and the folder refuses the next run;
// one run at a time works on a folder; a refused run changes nothing in it; a
// folder that goes on is never laid out again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/FolderRunLock.h"
#include "platform/IniDocument.h"
#include "support/ScopedEnv.h"
#include "support/TempDir.h"
#include "tools/RunnerProcess.h"

namespace {

namespace fs = std::filesystem;
using runnertest::FindFile;
using runnertest::ReadText;
using runnertest::ResultSerials;
using runnertest::RunnerResult;
using runnertest::RunRunner;

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// `text` (a settings file) with the value of its first line "<key>=..." replaced.
std::string WithKey(std::string text, const std::string& key, const std::string& value) {
  const size_t at = text.find("\n" + key + "=");
  EXPECT_NE(at, std::string::npos) << key;
  if (at == std::string::npos) return text;
  const size_t from = at + 2 + key.size();
  text.replace(from, text.find_first_of("\r\n", from) - from, value);
  return text;
}

// Every file below `folder` with its content.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string rel = fs::relative(entry.path(), folder).string();
    files[rel] = entry.is_regular_file() ? ReadText(entry.path()) : std::string("<folder>");
  }
  return files;
}

std::string Runner() { return FERRO_TEST_LINE_RUNNER; }

// Whether this process may make a private mount namespace with a tmpfs of its own.
bool PrivateMountsAvailable() {
  return ::geteuid() == 0 &&
         std::system(
             "unshare -m sh -c 'd=$(mktemp -d) && mount -t tmpfs -o size=64k tmpfs \"$d\" && umount \"$d\" "
             "&& rmdir \"$d\"' >/dev/null 2>&1") == 0;
}

// What a file of `bytes` takes on a tmpfs (whole pages).
uintmax_t Pages(uintmax_t bytes) { return (bytes + 4095) / 4096 * 4096; }

uintmax_t FolderPages(const fs::path& folder) {
  uintmax_t total = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) total += Pages(entry.file_size());
  return total;
}

// On a real small file system (a tmpfs in a private mount namespace) that holds
// the records of a QC pass but not a second copy of the saved line: the slots pass,
// yet the run ends with status 1 naming the file and the error, and the next run
// on the folder is refused, both modes.
TEST(FolderRunTest, APassWhoseDrivesCannotBeSavedOnAFullDiskIsNoPass) {
  if (!PrivateMountsAvailable()) GTEST_SKIP() << "no private mount namespace with a tmpfs (needs root and unshare)";
  for (const char* mode : {"tester", "u2a"}) {
    SCOPED_TRACE(mode);
    testsupport::TempDir dir;
    const std::string common = std::string(" --scenario healthy-8 --virtual-time --json --mode ") + mode;
    const RunnerResult mp = RunRunner("--station MP --folder " + dir.file("tool") + common, dir);
    ASSERT_EQ(mp.status, 0) << mp.err;
    const uintmax_t state = fs::file_size(dir.file("tool/sim-line.state"));
    // The folder, room for the pass's records, less than the new saved line.
    const uintmax_t size = FolderPages(dir.file("tool")) + state / 2 + 64 * 4096;
    fs::create_directories(dir.file("mnt"));
    const std::string tool = dir.file("mnt/tool");
    const std::string run = Runner() + " --station QC --folder " + tool + common;
    const std::string script = "mount -t tmpfs -o size=" + std::to_string(size / 1024) + "k tmpfs " + dir.file("mnt") +
                               " && cp -a " + dir.file("tool") + " " + tool + " && { " + run + " >" + dir.file("out1") +
                               " 2>" + dir.file("err1") + "; echo $? >" + dir.file("st1") + "; " + run + " >" +
                               dir.file("out2") + " 2>" + dir.file("err2") + "; echo $? >" + dir.file("st2") + "; ls " +
                               tool + " >" + dir.file("ls") + "; }";
    ASSERT_EQ(std::system(("unshare -m sh -c '" + script + "'").c_str()), 0);

    const std::string err1 = dir.read("err1"), out1 = dir.read("out1");
    EXPECT_EQ(dir.read("st1"), "1\n") << out1 << err1;
    const auto slots = runnertest::JsonSlots(out1);
    ASSERT_EQ(slots.size(), 8u) << out1;
    for (const auto& slot : slots) EXPECT_EQ(slot.verdict, "pass") << slot.slot << " " << slot.statusText;
    EXPECT_NE(err1.find(tool + "/sim-line.state"), std::string::npos) << err1;
    EXPECT_NE(err1.find("No space left on device"), std::string::npos) << err1;
    EXPECT_NE(out1.find("\"unsaved\": "), std::string::npos) << out1;
    EXPECT_NE(dir.read("ls").find("sim-line.state.unsaved"), std::string::npos) << dir.read("ls");

    // The next station on those drives is refused until the folder is settled.
    EXPECT_EQ(dir.read("st2"), "2\n") << dir.read("out2");
    EXPECT_NE(dir.read("err2").find("could not save its drives"), std::string::npos) << dir.read("err2");
    EXPECT_TRUE(runnertest::JsonSlots(dir.read("out2")).empty());
  }
}

// Two runners started together on one folder: one runs, the other is refused at
// once naming the holder, and no results line is lost; a run after them goes on.
TEST(FolderRunTest, TwoRunsOnOneFolderAtOnceOneRunsTheOtherIsRefused) {
  testsupport::TempDir dir;
  const std::string args = " --scenario healthy-8 --station MP --virtual-time --json --folder " + dir.file("tool");
  struct Started {
    std::FILE* pipe = nullptr;
    RunnerResult result;
  } runs[2];
  for (int i = 0; i < 2; ++i)
    runs[i].pipe = ::popen((Runner() + args + " 2>" + dir.file("err" + std::to_string(i))).c_str(), "r");
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(runs[i].pipe, nullptr);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, runs[i].pipe)) > 0) runs[i].result.out.append(buffer, n);
    const int raw = ::pclose(runs[i].pipe);
    runs[i].result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    runs[i].result.err = dir.read("err" + std::to_string(i));
  }
  const int ran = runs[0].result.status == 0 ? 0 : 1;
  const RunnerResult& winner = runs[ran].result;
  const RunnerResult& refused = runs[1 - ran].result;
  EXPECT_EQ(winner.status, 0) << winner.err;
  ASSERT_EQ(refused.status, 2) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("is in use by pid "), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("(ferrodan-line)"), std::string::npos) << refused.err;
  EXPECT_TRUE(runnertest::JsonSlots(refused.out).empty());
  const auto slots = runnertest::JsonSlots(winner.out);
  ASSERT_EQ(slots.size(), 8u);
  for (const auto& slot : slots) EXPECT_EQ(slot.verdict, "pass") << slot.slot;

  const fs::path results = FindFile(dir.file("tool"), "WO_WO0001_MP.txt");
  ASSERT_FALSE(results.empty());
  const std::vector<std::string> serials = ResultSerials(ReadText(results));
  EXPECT_EQ(serials.size(), 8u) << ReadText(results);
  EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), 8u);
  // A second MP on the same drives (MP finished them from their burn-in, so each
  // is refused M_T49) adds its eight lines to the eight kept.
  const RunnerResult after = RunRunner(args, dir);
  EXPECT_EQ(after.status, 1) << after.err;
  for (const auto& slot : runnertest::JsonSlots(after.out)) EXPECT_EQ(slot.code, "M_T49") << slot.slot;
  EXPECT_EQ(ResultSerials(ReadText(results)).size(), 16u) << ReadText(results);
}

// Every check that can refuse a run comes before its first write: a refused QC
// leaves every file of a folder MP ran in as it was (tool settings, parameter
// file, log folders, results files, the slots' block-info files, the saved line).
TEST(FolderRunTest, ARefusedRunChangesNothingInTheFolder) {
  testsupport::TempDir dir;
  const fs::path tool = dir.file("tool");
  const std::string common = " --virtual-time --json --folder " + tool.string();
  const RunnerResult mp =
      RunRunner("--scenario healthy-8 --station MP --virtual-time --json --folder " + tool.string(), dir);
  ASSERT_EQ(mp.status, 0) << mp.err;
  ASSERT_FALSE(fs::is_empty(tool / "Configuration" / "Temp")) << "the block-info files of the pass";
  const std::string state = ReadText(tool / "sim-line.state");
  const std::string rule = ReadText(tool / "drive_c" / "SATA_Setting.ini");

  int heldLock = -1;
  struct Case {
    const char* what;
    std::string args;
    std::function<void()> setUp, tearDown;
    const char* says;
  };
  const auto moveAway = [&](const char* file) {
    return Case{file, " --scenario healthy-8 --station QC", [&, file] { fs::rename(tool / file, dir.file("kept")); },
                [&, file] { fs::rename(dir.file("kept"), tool / file); }, file};
  };
  const Case cases[] = {
      {"another scenario", " --scenario line-8 --station QC", [] {}, [] {}, "does not fit"},
      {"another mode", " --scenario healthy-8 --mode u2a --station QC", [] {}, [] {}, "does not fit"},
      {"a damaged saved line", " --scenario healthy-8 --station QC",
       [&] {
         std::string damaged = state;
         damaged[damaged.size() / 2] ^= 0x20;
         WriteText(tool / "sim-line.state", damaged);
       },
       [&] { WriteText(tool / "sim-line.state", state); }, "sim-line.state"},
      {"a line not saved", " --scenario healthy-8 --station QC",
       [&] { WriteText(tool / "sim-line.state.unsaved", "the disk was full"); },
       [&] { fs::remove(tool / "sim-line.state.unsaved"); }, "could not save its drives (the disk was full)"},
      {"a folder in use", " --scenario healthy-8 --station QC",
       [&] {
         heldLock = ::open((tool / "ferrodan-run.lock").c_str(), O_RDWR);
         ASSERT_EQ(::flock(heldLock, LOCK_EX | LOCK_NB), 0);
         ASSERT_EQ(::ftruncate(heldLock, 0), 0);
         ASSERT_EQ(::write(heldLock, "pid 4242 (the window)\n", 22), 22);
       },
       [&] {
         // Released as a run releases it: emptied, then unlocked.
         ASSERT_EQ(::ftruncate(heldLock, 0), 0);
         ::close(heldLock);
       },
       "is in use by pid 4242 (the window)"},
      moveAway("drive_c/SATA_Setting.ini"),
      moveAway("param.ini"),
      moveAway("Configuration/System/MPToolSetting.ini"),
      // The start's own refusals come before the layout of the station too (the
      // folder's own param.ini, which the run keeps).
      {"a controller that is not ours", " --scenario healthy-8 --station QC",
       [&] {
         fs::copy_file(tool / "param.ini", dir.file("param.kept"), fs::copy_options::overwrite_existing);
         std::string kept = ReadText(tool / "param.ini");
         kept.replace(kept.find("ControllerType=QX7310"), 21, "ControllerType=QX9310");
         WriteText(tool / "param.ini", kept);
       },
       [&] { fs::rename(dir.file("param.kept"), tool / "param.ini"); }, "ControllerType=QX9310"},
      {"a rule file that is no settings file", " --scenario healthy-8 --station QC",
       [&] { WriteText(tool / "drive_c" / "SATA_Setting.ini", std::string("\0\x01\x02\x03binary", 10)); },
       [&] { WriteText(tool / "drive_c" / "SATA_Setting.ini", rule); }, "is not a settings file"},
      // A rule file without its counter or prefix would hand the folder's numbers
      // out again (from 1, without the prefix): refused as a missing one.
      {"an emptied rule file", " --scenario healthy-8 --station QC",
       [&] { WriteText(tool / "drive_c" / "SATA_Setting.ini", ""); },
       [&] { WriteText(tool / "drive_c" / "SATA_Setting.ini", rule); }, "has no [General Info] SerialNum"},
      {"a rule file of its section alone", " --scenario healthy-8 --station QC",
       [&] { WriteText(tool / "drive_c" / "SATA_Setting.ini", "[General Info]\r\n"); },
       [&] { WriteText(tool / "drive_c" / "SATA_Setting.ini", rule); }, "has no [General Info] SerialNum"},
      {"a rule file without its mask", " --scenario healthy-8 --station QC",
       [&] {
         WriteText(tool / "drive_c" / "SATA_Setting.ini", "[General Info]\r\nSerialNum=QXSIM000000000000009\r\n");
       },
       [&] { WriteText(tool / "drive_c" / "SATA_Setting.ini", rule); }, "has no [General Info] SerialNumMask"},
      // A rule that would hand out a number that is none, past its end, or one the
      // folder's serial record holds: refused at a station that draws (MP after MP
      // gave QXSIM...001-008 and recorded 009).
      {"a counter that is no number", " --scenario healthy-8 --station MP",
       [&] { WriteText(tool / "drive_c" / "SATA_Setting.ini", WithKey(rule, "SerialNum", "QXSIMABCDEF")); },
       [&] { WriteText(tool / "drive_c" / "SATA_Setting.ini", rule); }, "is no number"},
      {"an end below the counter", " --scenario healthy-8 --station MP",
       [&] { WriteText(tool / "drive_c" / "SATA_Setting.ini", WithKey(rule, "SerialNumEnd", "00000000000000000005")); },
       [&] { WriteText(tool / "drive_c" / "SATA_Setting.ini", rule); }, "lies past the rule's end"},
      {"a counter moved back below the record", " --scenario healthy-8 --station MP",
       [&] { WriteText(tool / "drive_c" / "SATA_Setting.ini", WithKey(rule, "SerialNum", "QXSIM000000000000003")); },
       [&] { WriteText(tool / "drive_c" / "SATA_Setting.ini", rule); }, "was handed out already"},
      // Folder files that are no plain files: refused naming them, and nothing
      // written through them.
      {"a run lock that is a link", " --scenario healthy-8 --station QC",
       [&] {
         fs::remove(tool / "ferrodan-run.lock");
         WriteText(dir.file("precious.txt"), "kept");
         fs::create_symlink(dir.file("precious.txt"), tool / "ferrodan-run.lock");
       },
       [&] {
         EXPECT_EQ(ReadText(dir.file("precious.txt")), "kept");
         fs::remove(tool / "ferrodan-run.lock");
         WriteText(tool / "ferrodan-run.lock", "");
       },
       "ferrodan-run.lock is a symbolic link"},
      {"a saved line that is a FIFO", " --scenario healthy-8 --station QC",
       [&] {
         fs::rename(tool / "sim-line.state", dir.file("state.kept"));
         ASSERT_EQ(::mkfifo((tool / "sim-line.state").c_str(), 0644), 0);
       },
       [&] {
         fs::remove(tool / "sim-line.state");
         fs::rename(dir.file("state.kept"), tool / "sim-line.state");
       },
       "sim-line.state is a FIFO"},
      {"a saved line that is a link to a folder", " --scenario healthy-8 --station QC",
       [&] {
         fs::rename(tool / "sim-line.state", dir.file("state.kept"));
         fs::create_directory_symlink(dir.path(), tool / "sim-line.state");
       },
       [&] {
         fs::remove(tool / "sim-line.state");
         fs::rename(dir.file("state.kept"), tool / "sim-line.state");
       },
       "sim-line.state is a symbolic link"},
      {"a work order that leaves the folder", " --scenario healthy-8 --station QC",
       [&] {
         fs::copy_file(tool / "param.ini", dir.file("param.kept"), fs::copy_options::overwrite_existing);
         WriteText(tool / "param.ini", WithKey(ReadText(tool / "param.ini"), "WorkingNo", "../../escape"));
       },
       [&] {
         for (const auto& entry : fs::directory_iterator(fs::path(dir.path()).parent_path()))
           EXPECT_NE(entry.path().filename().string().rfind("escape", 0), 0u) << entry.path() << " above the folder";
         fs::rename(dir.file("param.kept"), tool / "param.ini");
       },
       "WorkingNo=../../escape"},
      // A folder that kept only its records (the serial record and the results
      // file) handed serial numbers out: it is no new folder.
      {"a folder of records alone", " --scenario healthy-8 --station RDT",
       [&] {
         fs::create_directories(dir.file("records-kept"));
         for (const char* file :
              {"param.ini", "Configuration/System/MPToolSetting.ini", "drive_c/SATA_Setting.ini", "sim-line.state"})
           fs::rename(tool / file, fs::path(dir.file("records-kept")) / fs::path(file).filename());
       },
       [&] {
         for (const char* file :
              {"param.ini", "Configuration/System/MPToolSetting.ini", "drive_c/SATA_Setting.ini", "sim-line.state"})
           fs::rename(fs::path(dir.file("records-kept")) / fs::path(file).filename(), tool / file);
       },
       "goes on but has no param.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.setUp();
    const std::map<std::string, std::string> before = Snapshot(tool);
    const RunnerResult r = RunRunner(c.args + common, dir);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(runnertest::JsonSlots(r.out).empty());
    const std::map<std::string, std::string> after = Snapshot(tool);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [file, text] : before) {
      const auto it = after.find(file);
      EXPECT_TRUE(it != after.end() && it->second == text) << file << " changed";
    }
    for (const auto& [file, text] : after) EXPECT_TRUE(before.count(file)) << file << " was made";
    c.tearDown();
  }
  // The folder, settled, goes on.
  const RunnerResult qc = RunRunner("--scenario healthy-8 --station QC" + common, dir);
  EXPECT_EQ(qc.status, 0) << qc.err;

  // A new folder whose run the start refuses (bridges without the bar-code serials
  // the rule file asks for) is not laid out: the run that made it removes it.
  const fs::path barCode = dir.file("bar-code");
  fs::copy(fs::path(FERRO_SOURCE_DIR) / "data" / "recipes", barCode, fs::copy_options::recursive);
  std::string barCodeRule = ReadText(barCode / "SATA_Setting.ini");
  ASSERT_NE(barCodeRule.find("UseBarCode=0"), std::string::npos);
  barCodeRule.replace(barCodeRule.find("UseBarCode=0"), 12, "UseBarCode=1");
  WriteText(barCode / "SATA_Setting.ini", barCodeRule);
  const fs::path fresh = dir.file("fresh");
  const RunnerResult refused =
      RunRunner("--scenario healthy-8 --mode u2a --station MP --virtual-time --json --recipes " + barCode.string() +
                    " --folder " + fresh.string(),
                dir);
  EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
  EXPECT_NE(refused.err.find("Serial Numbers Empty"), std::string::npos) << refused.err;
  EXPECT_TRUE(runnertest::JsonSlots(refused.out).empty());
  EXPECT_FALSE(fs::exists(fresh)) << "the refused run left the folder it made";
}

// The shared rule file where the platform setting DriveRoot_C moves C:'s root: a
// new folder's layout lays it there (not into a drive_c of the folder, which
// nothing reads), the run draws from it (eight numbers under its mask), and the
// folder, gone on without it (the shared file lost), is refused rather than
// handing out its numbers again from 1.
TEST(FolderRunTest, TheRuleWhereTheDriveRootMovesItIsTheOneLaidCheckedAndDrawnFrom) {
  testsupport::TempDir dir;
  const std::string shared = dir.file("shared-c");
  fs::create_directories(shared);
  testsupport::ScopedEnv root("FERRO_DRIVEROOT_C", shared);
  const std::string args = "--scenario healthy-8 --station MP --virtual-time --json --folder " + dir.file("tool");
  const RunnerResult mp = RunRunner(args, dir);
  ASSERT_EQ(mp.status, 0) << mp.err;
  EXPECT_TRUE(fs::is_regular_file(shared + "/SATA_Setting.ini"));
  EXPECT_FALSE(fs::exists(dir.file("tool/drive_c")));
  const std::vector<std::string> serials = ResultSerials(ReadText(FindFile(dir.file("tool"), "WO_WO0001_MP.txt")));
  ASSERT_EQ(serials.size(), 8u);
  for (const std::string& serial : serials) EXPECT_EQ(serial.rfind("QXSIM", 0), 0u) << serial;
  EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), 8u);
  EXPECT_NE(ReadText(shared + "/SATA_Setting.ini").find("SerialNum=QXSIM000000000000009"), std::string::npos);

  fs::rename(shared + "/SATA_Setting.ini", dir.file("lost.ini"));
  const RunnerResult again = RunRunner(args, dir);
  EXPECT_EQ(again.status, 2) << again.out << again.err;
  EXPECT_NE(again.err.find("goes on but has no " + shared + "/SATA_Setting.ini"), std::string::npos) << again.err;
  EXPECT_FALSE(fs::exists(shared + "/SATA_Setting.ini")) << "no rule laid anew";
}

// A folder whose first layout was stopped (killed) after its param.ini: with the
// mark the layout leaves until it is done, nothing ran there and the next run lays
// it whole and runs; without the mark (an older build's layout) it is refused, the
// refusal saying that no run left anything there.
TEST(FolderRunTest, AFolderWhoseFirstLayoutWasStoppedIsLaidAnew) {
  testsupport::TempDir dir;
  const std::string param = ReadText(fs::path(FERRO_SOURCE_DIR) / "data" / "recipes" / "param.ini");
  for (const bool marked : {true, false}) {
    SCOPED_TRACE(marked ? "marked" : "unmarked");
    const fs::path tool = dir.file(marked ? "marked" : "unmarked");
    fs::create_directories(tool);
    WriteText(tool / "param.ini", param);
    if (marked) WriteText(tool / "ferrodan-layout.unfinished", "");
    const RunnerResult r =
        RunRunner("--scenario healthy-8 --station MP --virtual-time --json --folder " + tool.string(), dir);
    if (marked) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(runnertest::JsonSlots(r.out).size(), 8u);
      EXPECT_FALSE(fs::exists(tool / "ferrodan-layout.unfinished"));
      EXPECT_TRUE(fs::is_regular_file(tool / "Configuration" / "System" / "MPToolSetting.ini"));
    } else {
      EXPECT_EQ(r.status, 2) << r.out << r.err;
      EXPECT_NE(r.err.find("has no Configuration/System/MPToolSetting.ini, though no run left its records"),
                std::string::npos)
          << r.err;
    }
  }
}

// A set size the flash cannot hold (the sample drives carry 64 GiB): the start
// refuses it at every station that sizes or checks a drive by it, in both modes,
// naming both sizes, before the folder is laid out or a serial drawn.
TEST(FolderRunTest, ASetSizeTheFlashCannotHoldIsRefusedBeforeAnythingIsWritten) {
  testsupport::TempDir dir;
  const struct {
    const char* setSize;
    const char* says;
  } sizes[] = {
      {"120", "SetSSDSize=120 gives each drive 234441648 sectors (114473 MB), more than its 65536 MB of flash"},
      {"1000", "SetSSDSize=1000 gives each drive 1953525168 sectors (953869 MB), more than its 65536 MB of flash"},
  };
  int made = 0;
  for (const auto& size : sizes) {
    const fs::path recipes = dir.file(std::string("recipes-") + size.setSize);
    fs::copy(fs::path(FERRO_SOURCE_DIR) / "data" / "recipes", recipes, fs::copy_options::recursive);
    std::string param = ReadText(recipes / "param.ini");
    ASSERT_NE(param.find("\nSetSSDSize=\n"), std::string::npos);
    param.replace(param.find("\nSetSSDSize=\n"), 13, std::string("\nSetSSDSize=") + size.setSize + "\n");
    WriteText(recipes / "param.ini", param);
    for (const char* station : {"MP", "QC"}) {
      for (const char* mode : {"tester", "u2a"}) {
        SCOPED_TRACE(std::string("SetSSDSize=") + size.setSize + ", " + station + ", " + mode);
        const fs::path fresh = dir.file("fresh-" + std::to_string(++made));
        const RunnerResult refused =
            RunRunner(std::string("--scenario healthy-8 --virtual-time --json --station ") + station + " --mode " +
                          mode + " --recipes " + recipes.string() + " --folder " + fresh.string(),
                      dir);
        EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
        EXPECT_NE(refused.err.find(size.says), std::string::npos) << refused.err;
        EXPECT_TRUE(runnertest::JsonSlots(refused.out).empty());
        EXPECT_FALSE(fs::exists(fresh)) << "the refused run left the folder it made";
      }
    }
  }
}

// Runs ferrodan-line with `args` and TMPDIR `temp` with a SIGINT that came as it
// started (held, and pending when it starts, as a Ctrl-C while a script starts
// it): its exit status and standard output.
RunnerResult RunRunnerInterrupted(const std::vector<std::string>& args, const fs::path& temp,
                                  const testsupport::TempDir& dir) {
  RunnerResult result;
  const std::string outFile = dir.file("interrupted-stdout.txt");
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, 1) < 0) ::_exit(127);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    if (::sigprocmask(SIG_BLOCK, &held, nullptr) != 0 || ::kill(::getpid(), SIGINT) != 0) ::_exit(127);
    ::setenv("TMPDIR", temp.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(FERRO_TEST_LINE_RUNNER)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int raw = 0;
  if (child < 0 || ::waitpid(child, &raw, 0) != child) return result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
  result.out = ReadText(outFile);
  return result;
}

// A run that is refused, or a --prepare (the window's layout) that a stop signal
// came to, leaves nothing it made behind: not its scratch folder in the temporary
// folder, not a --folder it made (nor the folders above it it made), not the lock
// file it made in a --folder that was there, which is left as it was. A run that
// goes on keeps its folder.
TEST(FolderRunTest, ARefusedRunLeavesNoFolderItMadeBehind) {
  testsupport::TempDir dir;
  const fs::path temp = dir.file("tmp");
  fs::create_directories(temp);
  const char* saved = std::getenv("TMPDIR");
  const std::string savedTemp = saved ? saved : "";
  ::setenv("TMPDIR", temp.c_str(), 1);
  const fs::path there = dir.file("there");
  fs::create_directories(there);
  WriteText(there / "notes.txt", "the operator's own");
  const fs::path made = dir.file("made");
  const std::string barCode = dir.file("bar-code");
  fs::copy(fs::path(FERRO_SOURCE_DIR) / "data" / "recipes", barCode, fs::copy_options::recursive);
  std::string rule = ReadText(fs::path(barCode) / "SATA_Setting.ini");
  ASSERT_NE(rule.find("UseBarCode=0"), std::string::npos);
  WriteText(fs::path(barCode) / "SATA_Setting.ini", rule.replace(rule.find("UseBarCode=0"), 12, "UseBarCode=1"));

  const std::map<std::string, std::string> thereBefore = Snapshot(there);
  const auto leftNothing = [&] {
    EXPECT_TRUE(fs::is_empty(temp)) << fs::directory_iterator(temp)->path();
    EXPECT_FALSE(fs::exists(made)) << "a folder the run made";
    EXPECT_EQ(Snapshot(there), thereBefore) << "the folder that was there";
  };
  const struct {
    const char* what;
    std::string folder;  // --folder, or none
    std::string args;
    const char* says;
  } refusals[] = {
      {"the rack on a folder without drives", "", "--station BurnIn", "holds no saved line"},
      {"the rack on a folder it makes", (made / "line" / "one").string(), "--station BurnIn", "holds no saved line"},
      {"the rack on a folder that was there", there.string(), "--station BurnIn", "holds no saved line"},
      {"a start the bar-code check refuses", "", "--mode u2a --station MP --recipes " + barCode,
       "Serial Numbers Empty"},
      {"a start refused in a folder it makes", made.string(), "--mode u2a --station MP --recipes " + barCode,
       "Serial Numbers Empty"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.what);
    const std::string folder = c.folder.empty() ? "" : " --folder " + c.folder;
    const RunnerResult r = RunRunner("--scenario healthy-8 --virtual-time --json " + c.args + folder, dir);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    leftNothing();
  }
  // A Ctrl-C while the window's folder is prepared: no folder is handed to the
  // window, and none is left.
  for (const std::string& folder : {std::string(), made.string(), there.string()}) {
    SCOPED_TRACE("--prepare stopped, folder \"" + folder + "\"");
    std::vector<std::string> args{"--prepare", "--scenario", "healthy-8"};
    if (!folder.empty()) args.insert(args.end(), {"--folder", folder});
    const RunnerResult r = RunRunnerInterrupted(args, temp, dir);
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_EQ(r.out, "");
    leftNothing();
  }
  // The run that goes on keeps its folder.
  const RunnerResult prepared = RunRunner("--prepare --scenario healthy-8", dir);
  EXPECT_EQ(prepared.status, 0) << prepared.err;
  const fs::path kept = prepared.out.substr(0, prepared.out.find('\n'));
  EXPECT_EQ(kept.parent_path(), temp);
  EXPECT_TRUE(fs::exists(kept / "param.ini")) << kept;
  if (saved) ::setenv("TMPDIR", savedTemp.c_str(), 1);
  else ::unsetenv("TMPDIR");
}

// On the PC's own disks the slots are found before anything is laid: a station that
// finds none (no tester board answers, the bridges' ports cannot be listed) ends
// with every file of the folder as it was, both modes.
TEST(FolderRunTest, ARunOnThePcsDisksThatFindsNoSlotChangesNothingInTheFolder) {
  testsupport::TempDir dir;
  const fs::path tool = dir.file("tool");
  ASSERT_EQ(RunRunner("--scenario healthy-8 --station MP --virtual-time --json --folder " + tool.string(), dir).status,
            0);
  ASSERT_FALSE(fs::is_empty(tool / "Configuration" / "Temp")) << "the block-info files of the pass";
  // No disk of this PC is listed: an empty sysfs tree.
  const fs::path sysfs = dir.file("no-sysfs");
  fs::create_directories(sysfs);
  const char* saved = std::getenv("FERRO_SYSFSROOT");
  const std::string savedRoot = saved ? saved : "";
  ::setenv("FERRO_SYSFSROOT", sysfs.c_str(), 1);
  const struct {
    const char* mode;
    const char* says;
  } cases[] = {{"tester", "no tester board answered"}, {"u2a", "could not list the USB ports"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::map<std::string, std::string> before = Snapshot(tool);
    const RunnerResult r = RunRunner(std::string("--scenario healthy-8 --station QC --transport sg --json --mode ") +
                                         c.mode + " --folder " + tool.string(),
                                     dir);
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(runnertest::JsonSlots(r.out).empty());
    const std::map<std::string, std::string> after = Snapshot(tool);
    for (const auto& [file, text] : before) {
      const auto it = after.find(file);
      EXPECT_TRUE(it != after.end() && it->second == text) << file << " changed";
    }
    for (const auto& [file, text] : after) EXPECT_TRUE(before.count(file)) << file << " was made";
  }
  if (saved) ::setenv("FERRO_SYSFSROOT", savedRoot.c_str(), 1);
  else ::unsetenv("FERRO_SYSFSROOT");
}

// The burn-in rack burns in the drives a burn-in pre-test left in the folder: on a
// folder without a saved line it is refused and builds no line of its own (one in
// a mode no --mode chose, that the folder's next station would then be refused on).
TEST(FolderRunTest, TheBurnInRackIsRefusedOnAFolderWithoutDrives) {
  testsupport::TempDir dir;
  const fs::path tool = dir.file("tool");
  const std::string folder = " --scenario line-8 --mode tester --virtual-time --json --folder " + tool.string();
  const RunnerResult rack = RunRunner("--station BurnIn" + folder, dir);
  EXPECT_EQ(rack.status, 2) << rack.out << rack.err;
  EXPECT_NE(rack.err.find("holds no saved line"), std::string::npos) << rack.err;
  EXPECT_FALSE(fs::exists(tool / "sim-line.state"));

  const RunnerResult erase = RunRunner("--station EraseAll" + folder, dir);
  EXPECT_EQ(erase.status, 0) << erase.err;
  const std::vector<runnertest::SlotLine> slots = runnertest::JsonSlots(erase.out);
  EXPECT_EQ(slots.size(), 8u) << erase.out;
  for (const auto& slot : slots) {
    EXPECT_EQ(slot.verdict, "pass") << slot.slot;
    EXPECT_EQ(slot.code, "0_00") << slot.slot;
  }
  // With the drives the folder now holds, the rack runs.
  const RunnerResult after = RunRunner("--station BurnIn" + folder, dir);
  EXPECT_NE(after.status, 2) << after.err;
  EXPECT_NE(after.out.find("\"station\": \"BurnIn\""), std::string::npos) << after.out;
}

// A folder that goes on is not laid out again: a second run of the station
// rewrites none of its inputs (the firmware images are not built again, nor the
// settings files written where their text stays).
TEST(FolderRunTest, AFolderThatGoesOnIsNotLaidOutAgain) {
  testsupport::TempDir dir;
  const fs::path tool = dir.file("tool");
  const std::string args = "--scenario healthy-8 --station MP --virtual-time --json --folder " + tool.string();
  ASSERT_EQ(RunRunner(args, dir).status, 0);
  const char* inputs[] = {"FW/QX7310_MP_SBFM1.03.bin",
                          "FW/QX7310_RDT_RDTS1.03.bin",
                          "FW/QX7310_Collection.bin",
                          "param.ini",
                          "Configuration/System/FlashInfo.ini",
                          "Configuration/System/ErrorCodeList.txt",
                          "PC_MAC_Address.txt"};
  std::map<std::string, fs::file_time_type> times;
  for (const char* file : inputs) times[file] = fs::last_write_time(tool / file);
  // The drives MP finished from their burn-in are refused by a second MP (M_T49):
  // the layout is what this is about.
  const RunnerResult again = RunRunner(args, dir);
  const auto slots = runnertest::JsonSlots(again.out);
  ASSERT_EQ(slots.size(), 8u) << again.err;
  for (const auto& slot : slots) EXPECT_EQ(slot.code, "M_T49") << slot.slot;
  for (const char* file : inputs) EXPECT_EQ(fs::last_write_time(tool / file), times[file]) << file << " laid again";
}

// A station written by hand into the tool settings with blanks around its "="
// is the key a station run replaces: the run runs the station it names (MP draws
// and records serials) and leaves one TestStation key, saying the one it replaced.
TEST(FolderRunTest, AStationRunRunsTheStationItNamesOverAHandWrittenOne) {
  testsupport::TempDir dir;
  const fs::path tool = dir.file("tool");
  ASSERT_EQ(RunRunner("--prepare --station RDT --scenario healthy-8 --folder " + tool.string(), dir).status, 0);
  const fs::path toolSettings = tool / "Configuration" / "System" / "MPToolSetting.ini";
  std::string settings = ReadText(toolSettings);
  ASSERT_NE(settings.find("TestStation=RDT\r\n"), std::string::npos);
  settings.replace(settings.find("TestStation=RDT\r\n"), 15, "TestStation = RDTResult");
  WriteText(toolSettings, settings);

  const RunnerResult run =
      RunRunner("--station MP --scenario healthy-8 --virtual-time --json --folder " + tool.string(), dir);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(runnertest::JsonSlots(run.out).size(), 8u) << run.out;
  EXPECT_NE(run.out.find("\"station\": \"MP\""), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("TestStation=RDTResult replaced by TestStation=MP"), std::string::npos) << run.err;
  const plat::ini::IniDocument now = plat::ini::IniDocument::Parse(ReadText(toolSettings));
  EXPECT_EQ(now.Get("General Info", "TestStation"), "MP");
  const std::vector<std::string> keys = now.Keys("General Info");
  EXPECT_EQ(std::count_if(keys.begin(), keys.end(),
                          [](const std::string& k) { return plat::ini::EqualsNoCase(k, "TestStation"); }),
            1);
  EXPECT_FALSE(FindFile(tool, "SATA_RecordSN.ini").empty()) << "MP ran and recorded its serials";
}

// A recipe value a flow would not take as meant, or a missing key the line relies
// on, is refused by the runner's start, naming the file, the section and the key,
// before anything of the folder is written (EraseType=FF would have built a new
// table over the burn-in's; MP without MP_BoardType wrote board type 0).
TEST(FolderRunTest, ARecipeValueAFlowCannotUseIsRefusedBeforeTheRun) {
  testsupport::TempDir dir;
  const fs::path tool = dir.file("tool");
  ASSERT_EQ(RunRunner("--prepare --station MP --scenario healthy-8 --folder " + tool.string(), dir).status, 0);
  const std::string param = ReadText(tool / "param.ini");
  const struct {
    const char* from;
    const char* to;
    const char* station;
    const char* says;
    const char* within = "";    // the text is replaced after this one
    const char* alsoFrom = "";  // a second replacement, when set
    const char* alsoTo = "";
  } cases[] = {
      {"EraseType=1", "EraseType=FF", "MP", "[04_MP] EraseType=FF, which station MP cannot run with"},
      {"DDRSize=256", "DDRSize=abc", "QC", "[Options] DDRSize=abc, which station QC cannot run with"},
      {"Flh_Capacity=65536", "Flh_Capacity=-5", "RDT", "[Flash Info] Flh_Capacity=-5"},
      {"MP_BoardType=4", "", "MP", "lacks [Device Info] MP_BoardType, which station MP needs"},
      {"Scan_MaxBadPercent=7", "", "RDTResult", "lacks [Options] Scan_MaxBadPercent"},
      // An MP station that pre-tests the burn-in loads the burn-in image.
      {"Do_BurnIn_PreTest=0", "Do_BurnIn_PreTest=1", "MP",
       "lacks [Device Info] ISP_RDTBINCode, which station MP needs with [04_MP] Do_BurnIn_PreTest=1", "[04_MP]",
       "ISP_RDTBINCode=", "Was_RDTBINCode="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to[0] != '\0' ? c.to : c.from);
    std::string edited = param;
    const size_t at = edited.find(c.from, edited.find(c.within));
    ASSERT_NE(at, std::string::npos);
    edited.replace(at, std::string(c.from).size(), c.to);
    if (c.alsoFrom[0] != '\0') {
      ASSERT_NE(edited.find(c.alsoFrom), std::string::npos);
      edited.replace(edited.find(c.alsoFrom), std::string(c.alsoFrom).size(), c.alsoTo);
    }
    WriteText(tool / "param.ini", edited);
    const std::map<std::string, std::string> before = Snapshot(tool);
    const RunnerResult r = RunRunner(
        std::string("--scenario healthy-8 --virtual-time --json --station ") + c.station + " --folder " + tool.string(),
        dir);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_TRUE(runnertest::JsonSlots(r.out).empty());
    EXPECT_EQ(Snapshot(tool), before);
  }
}

// A folder that goes on keeps its recipe and settings: neither the window's
// start on it (--prepare, as scripts/run.sh runs it, with or without --station)
// nor a station run lays the recipe set over what the engineer saved or edited
// there. Only the run's keys of the tool settings are set, and a value they
// replace is said.
TEST(FolderRunTest, AFolderThatGoesOnKeepsItsRecipeAndSettings) {
  testsupport::TempDir dir;
  const fs::path tool = dir.file("tool");
  const std::string folder = " --scenario healthy-8 --virtual-time --json --folder " + tool.string();
  ASSERT_EQ(RunRunner("--station MP" + folder, dir).status, 0);
  const fs::path param = tool / "param.ini";
  const fs::path toolSettings = tool / "Configuration" / "System" / "MPToolSetting.ini";
  const fs::path flashInfo = tool / "Configuration" / "System" / "FlashInfo.ini";
  // The engineer's changes: a working order saved by Set Param, a hand edit, the
  // station the window chose last, a flash list of the line's own.
  std::string edited = ReadText(param);
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"WorkingNo=WO0001", "WorkingNo=WO4747"},
                                 {"use_polling=0", "use_polling=1"}}) {
    ASSERT_NE(edited.find(from), std::string::npos) << from;
    edited.replace(edited.find(from), from.size(), to);
  }
  WriteText(param, edited);
  std::string settings = ReadText(toolSettings);
  ASSERT_NE(settings.find("TestStation=MP"), std::string::npos);
  settings.replace(settings.find("TestStation=MP"), 14, "TestStation=RDT");
  WriteText(toolSettings, settings);
  const std::string flashList = ReadText(flashInfo) + "; the line's own\r\n";
  WriteText(flashInfo, flashList);

  // The README's restart of the window on the folder: nothing is replaced.
  const RunnerResult restart = RunRunner("--prepare --scenario healthy-8 --folder " + tool.string(), dir);
  EXPECT_EQ(restart.status, 0) << restart.err;
  EXPECT_EQ(ReadText(param), edited);
  EXPECT_EQ(ReadText(toolSettings), settings);
  EXPECT_EQ(ReadText(flashInfo), flashList);
  EXPECT_EQ(restart.err.find("replaced"), std::string::npos) << restart.err;

  // A recipe set named for it reaches no folder that goes on, and that is said.
  const RunnerResult recipes = RunRunner("--prepare --scenario healthy-8 --recipes " + std::string(FERRO_SOURCE_DIR) +
                                             "/data/recipes --folder " + tool.string(),
                                         dir);
  EXPECT_EQ(recipes.status, 0) << recipes.err;
  EXPECT_NE(recipes.err.find("was not laid into it"), std::string::npos) << recipes.err;
  EXPECT_EQ(ReadText(param), edited);

  // A station named for the window: that key alone, and said.
  const RunnerResult named = RunRunner("--prepare --scenario healthy-8 --station QC --folder " + tool.string(), dir);
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_NE(named.err.find("TestStation=RDT replaced by TestStation=QC"), std::string::npos) << named.err;
  std::string expected = settings;
  expected.replace(expected.find("TestStation=RDT"), 15, "TestStation=QC");
  EXPECT_EQ(ReadText(toolSettings), expected);
  EXPECT_EQ(ReadText(param), edited);

  // A station run runs its station, says the key it sets, and lays no recipe.
  const RunnerResult run = RunRunner("--station MP" + folder, dir);
  EXPECT_EQ(runnertest::JsonSlots(run.out).size(), 8u) << run.out << run.err;
  EXPECT_NE(run.err.find("TestStation=QC replaced by TestStation=MP"), std::string::npos) << run.err;
  EXPECT_EQ(ReadText(param), edited);
  EXPECT_EQ(ReadText(flashInfo), flashList);
  EXPECT_FALSE(FindFile(tool, "WO_WO4747_MP.txt").empty()) << "the run went on under the saved working order";
}

#ifdef FERRO_TEST_PROGRAM
// The program started offscreen in `tool` on the simulated line of `scenario`, as
// scripts/run.sh starts it; its process id.
pid_t StartWindow(const fs::path& tool, const std::string& scenario, const fs::path& output) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(tool.c_str()) != 0) ::_exit(127);
    ::setenv("FERRO_TRANSPORT", "sim", 1);
    ::setenv("FERRO_SIMSCENARIO", scenario.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0) ::_exit(127);
    ::execl(FERRO_TEST_PROGRAM, FERRO_TEST_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  return child;
}

// Whether `child` has ended (reaped then, its status in `status`).
bool Ended(pid_t child, int& status) { return ::waitpid(child, &status, WNOHANG) == child; }
#endif

// A window open on a folder keeps the drives it loaded at its start until it
// closes: it holds the folder that long, so a runner's station or burn-in rack on
// the folder is refused naming the window and changes nothing there (before, the
// runner ran, and the window's next Start ran on its stale drives and saved them
// over the runner's). Once the window has closed the runner runs. A window started
// on a folder a run holds is refused naming it, before its drives load.
TEST(FolderRunTest, AWindowOpenOnAFolderHoldsItUntilItCloses) {
#ifndef FERRO_TEST_PROGRAM
  GTEST_SKIP() << "the program (ferrodan) is not built here";
#else
  testsupport::TempDir dir;
  const fs::path tool = dir.file("tool");
  const std::string common = " --scenario healthy-8 --virtual-time --json --folder " + tool.string();
  ASSERT_EQ(RunRunner("--station MP" + common, dir).status, 0);
  const std::string state = ReadText(tool / "sim-line.state");

  const pid_t window = StartWindow(tool, "healthy-8", dir.file("window.out"));
  ASSERT_GT(window, 0);
  const std::string holder = "pid " + std::to_string(window) + " (ferrodan)";
  // The window takes the folder as it starts (a bound, not a measure).
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 6000 && !(ended = Ended(window, status)); ++i) {
    if (ReadText(tool / plat::kRunLockFileName) == holder + "\n") break;
    ::usleep(10'000);
  }
  ASSERT_FALSE(ended) << "the window ended: " << ReadText(dir.file("window.out"));
  ASSERT_EQ(ReadText(tool / plat::kRunLockFileName), holder + "\n") << ReadText(dir.file("window.out"));
  for (const char* station : {"QC", "BurnIn"}) {
    SCOPED_TRACE(station);
    const RunnerResult refused = RunRunner(std::string("--station ") + station + common, dir);
    EXPECT_EQ(refused.status, 2) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("is in use by " + holder + "; one run at a time works on a folder"), std::string::npos)
        << refused.err;
  }
  EXPECT_EQ(ReadText(tool / "sim-line.state"), state) << "a refused runner changed the saved drives";
  EXPECT_EQ(FindFile(tool, "WO_WO0001_QC.txt"), fs::path()) << "a refused QC wrote results";

  ::kill(window, SIGTERM);
  ::waitpid(window, &status, 0);
  const RunnerResult qc = RunRunner("--station QC" + common, dir);
  EXPECT_EQ(qc.status, 0) << qc.err;

  // A window started on a folder a run holds is refused before its drives load: it
  // says so on standard error and in a box, which waits for the operator (the
  // window acceptance answers it, tests/acceptance), and ends when it is answered.
  plat::FolderRunLock run;
  std::string refusal;
  ASSERT_TRUE(run.Take(tool.string(), "ferrodan-line", refusal)) << refusal;
  const std::string stateAfterQc = ReadText(tool / "sim-line.state");
  const pid_t late = StartWindow(tool, "healthy-8", dir.file("late.out"));
  ASSERT_GT(late, 0);
  const std::string said = "ferrodan: the tool folder " + tool.string() + " is in use by pid " +
                           std::to_string(::getpid()) + " (ferrodan-line)";
  // A bound, not a measure: the refusal comes as the program starts.
  for (int i = 0; i < 6000 && !(ended = Ended(late, status)); ++i) {
    if (ReadText(dir.file("late.out")).find(said) != std::string::npos) break;
    ::usleep(10'000);
  }
  EXPECT_NE(ReadText(dir.file("late.out")).find(said), std::string::npos) << ReadText(dir.file("late.out"));
  EXPECT_FALSE(ended) << "the refused window ended without its box: " << ReadText(dir.file("late.out"));
  if (!ended) {
    EXPECT_EQ(::kill(late, SIGTERM), 0);
    ::waitpid(late, &status, 0);
  }
  EXPECT_EQ(ReadText(tool / "sim-line.state"), stateAfterQc);
#endif
}

}  // namespace
