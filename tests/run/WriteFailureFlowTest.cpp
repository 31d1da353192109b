// Eight-slot MP runs on a simulated line, in tester and U2A mode, with one kind of
// record write failing the way a full disk (ENOSPC) or a failing one (EIO) makes
// it fail: no drive passes without its record, no serial number is handed out
// twice, and every slot fails with "A_x08" and a message naming the file and the
// system error. Then a disk that fills part-way through a run, injected and on a
// real small file system.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device/StationHelpers.h"
#include "engine/ReportLineWatch.h"
#include "engine/formats/InfoBlockRules.h"
#include "platform/Files.h"
#include "platform/SystemFacts.h"
#include "run/LineFlowFixture.h"
#include "support/WriteFaults.h"

namespace {

using linetest::Describe;
using linetest::LineFlowFixture;
using linetest::LineText;

constexpr int kSlots = 8;

// The serial field of the drive's info block as written (empty when none was).
std::string DriveSerial(simtest::SimTestLine& line, int slot) {
  const auto& pages = line.slot(slot).Drive().State().infoPages;
  const auto it = pages.find(0);
  if (it == pages.end() || it->second.size() < infoblock::kSerial + infoblock::kSerialLength) return {};
  std::string text;
  for (size_t i = 0; i < infoblock::kSerialLength; i += 2) {
    text += static_cast<char>(it->second[infoblock::kSerial + i + 1]);
    text += static_cast<char>(it->second[infoblock::kSerial + i]);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

class WriteFailureFlowTest : public LineFlowFixture {
 protected:
  // The results file's lines by slot (the last line of each slot).
  std::map<int, std::string> ResultLines() {
    plat::InvalidateProfileCache();
    std::map<int, std::string> lines;
    for (const std::string& key : plat::GetProfileKeys("Results List", laid_.resultsFile)) {
      const size_t comma = key.rfind(',');
      if (comma == std::string::npos) continue;
      lines[std::stoi(key.substr(comma + 1))] =
          plat::GetProfileString("Results List", key, "", laid_.resultsFile, 4096);
    }
    return lines;
  }

  // The serial numbers of the serial records' pass entries ("[Tester-N PASS]").
  std::set<std::string> PassRecordSerials() {
    std::set<std::string> serials;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (entry.path().filename() != "SATA_RecordSN.ini") continue;
      std::istringstream text(plat::ReadTextFile(entry.path().string()).value_or(""));
      bool passSection = false;
      for (std::string row; std::getline(text, row);) {
        if (!row.empty() && row.back() == '\r') row.pop_back();
        const size_t equals = row.find('=');
        if (equals == std::string::npos && row.rfind('[', 0) == 0) {
          passSection = row.rfind("[Tester-", 0) == 0 && row.find(" PASS]") != std::string::npos;
        } else if (passSection && equals != std::string::npos) {
          serials.insert(row.substr(equals + 1));
        }
      }
    }
    return serials;
  }

  // Every passed slot has its "Pass" line in the results file, no failed slot has
  // a pass entry in the serial record, and no serial number is on two drives. On
  // a disk that fills for good (`fills`) the take-back of a pass entry written
  // before the disk filled cannot be written either: the lost record is reported,
  // the entry stays.
  void ExpectNoPassWithoutRecordAndNoSerialTwice(simtest::SimTestLine& line,
                                                 const std::vector<CStationPass::Outcome>& outcomes,
                                                 bool fills = false) {
    const std::set<std::string> passEntries = PassRecordSerials();
    for (const auto& slot : outcomes) {
      if (!fills && slot.verdict != "pass" && !slot.serial.empty()) {
        EXPECT_FALSE(passEntries.count(slot.serial)) << "a pass entry for a failed drive: " << Describe(slot);
      }
    }
    const std::map<int, std::string> lines = ResultLines();
    for (const auto& slot : outcomes) {
      if (slot.verdict != "pass") continue;
      ASSERT_TRUE(lines.count(slot.slotNo)) << Describe(slot);
      EXPECT_NE(lines.at(slot.slotNo).find(",Pass"), std::string::npos) << lines.at(slot.slotNo);
    }
    for (const auto& [slot, text] : lines)
      EXPECT_EQ(text.find(",Pass") != std::string::npos, outcomes.at(static_cast<size_t>(slot - 1)).verdict == "pass")
          << "slot " << slot << ": " << text;
    std::map<std::string, int> holders;
    for (int n = 1; n <= kSlots; ++n) {
      const std::string serial = DriveSerial(line, n);
      if (serial.empty()) continue;
      const auto [at, fresh] = holders.emplace(serial, n);
      EXPECT_TRUE(fresh) << serial << " on the drives of slots " << at->second << " and " << n;
    }
  }
};

struct Kind {
  const char* what;
  const char* pattern;  // the failing file names
  const char* named;    // what each slot's message names
};

const Kind kKinds[] = {
    {"serial counter", "SATA_Setting.ini", "SATA_Setting.ini"},
    {"serial records", "SATA_RecordSN.ini", "SATA_RecordSN.ini"},
    {"total log", "Total_*.log", "Total_"},
    {"results file", "WO_*.txt", "WO_"},
    {"reports", "*_Report.txt", "_Report.txt"},
    {"block-info records", "#*.bin", ".bin"},
};

TEST_F(WriteFailureFlowTest, EachKindOfRecordWriteFailingFailsEverySlotWithTheFileNamed) {
  for (const bool u2a : {false, true}) {
    for (const int error : {ENOSPC, EIO}) {
      for (const Kind& kind : kKinds) {
        SCOPED_TRACE(std::string(kind.what) + (u2a ? ", u2a, " : ", tester, ") + plat::WriteErrorText(error));
        Prepare("MP", kStationMP, u2a);
        simtest::SimTestLine line(LineText(kSlots, u2a, "boot"), u2a);
        std::vector<CStationPass::Outcome> outcomes;
        {
          testsupport::WriteFaults faults;
          faults.Fail(kind.pattern, error);
          outcomes = RunPass(line);
          EXPECT_FALSE(faults.Failed().empty());
        }
        ASSERT_EQ(outcomes.size(), static_cast<size_t>(kSlots));
        for (const auto& slot : outcomes) {
          EXPECT_EQ(slot.verdict, "fail") << Describe(slot);
          EXPECT_EQ(slot.code, "A_x08") << Describe(slot);
          EXPECT_NE(slot.message.find(kind.named), std::string::npos) << Describe(slot);
          EXPECT_NE(slot.message.find(plat::WriteErrorText(error)), std::string::npos) << Describe(slot);
        }
        ExpectNoPassWithoutRecordAndNoSerialTwice(line, outcomes);
      }
    }
  }
}

// The disk fills part-way through a run: the slots that got their records
// written pass, the others fail, and the counter never gives a number twice,
// also not in the run after the disk was freed.
TEST_F(WriteFailureFlowTest, ADiskThatFillsPartWayLosesNoRecordAndRepeatsNoSerial) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    Prepare("MP", kStationMP, u2a);
    // The tool folder goes on from the other mode's runs: their lines go.
    plat::WritePrivateProfileString("Results List", nullptr, nullptr, laid_.resultsFile.c_str());
    const std::string emptyResults = plat::ReadTextFile(laid_.resultsFile).value_or("");
    std::set<std::string> handedOut;
    int writesOfARun = 0;
    // A run without faults counts the writes of a run; then the disk fills after
    // a third, a half and four fifths of them. The counter goes on from run to run.
    for (const int fill : {0, 3, 2, 5}) {
      SCOPED_TRACE("run " + std::to_string(fill));
      ASSERT_TRUE(plat::WriteFileAtomic(laid_.resultsFile, emptyResults));  // this run's lines only
      plat::InvalidateProfileCache();
      simtest::SimTestLine line(LineText(kSlots, u2a, "boot"), u2a);
      std::vector<CStationPass::Outcome> outcomes;
      {
        testsupport::WriteFaults faults;
        if (fill != 0) faults.FailAllAfter(fill == 5 ? writesOfARun * 4 / 5 : writesOfARun / fill, ENOSPC);
        outcomes = RunPass(line);
        if (fill == 0) writesOfARun = faults.Writes();
      }
      int passed = 0;
      for (const auto& slot : outcomes) {
        if (slot.verdict == "pass") {
          ++passed;
          continue;
        }
        EXPECT_EQ(slot.code, "A_x08") << Describe(slot);
        EXPECT_NE(slot.message.find(plat::WriteErrorText(ENOSPC)), std::string::npos) << Describe(slot);
      }
      if (fill == 0) { EXPECT_EQ(passed, kSlots); }
      ExpectNoPassWithoutRecordAndNoSerialTwice(line, outcomes, true);
      for (int n = 1; n <= kSlots; ++n) {
        const std::string serial = DriveSerial(line, n);
        if (!serial.empty()) { EXPECT_TRUE(handedOut.insert(serial).second) << serial << " handed out again"; }
      }
    }
  }
}

// The disk fills right after a slot's report ended with its pass ("[ End ]", its
// serial record's pass entry written): the results line cannot be written, and
// the slot fails "A_x08" with a failure's records. Its pass entry is taken back,
// so the serial record lists no failed drive as passed.
TEST_F(WriteFailureFlowTest, APassWhoseResultsLineIsLostKeepsNoPassEntry) {
  for (const bool u2a : {false, true}) {
    SCOPED_TRACE(u2a ? "u2a" : "tester");
    Prepare("MP", kStationMP, u2a);
    simtest::SimTestLine line(LineText(kSlots, u2a, "boot"), u2a);
    std::vector<CStationPass::Outcome> outcomes;
    {
      testsupport::WriteFaults faults;
      std::once_flag armed;
      SetReportLineWatcher([&](const std::string&, const std::string& text) {
        if (text.rfind("[ End ]", 0) == 0) std::call_once(armed, [&] { faults.Fail("WO_*.txt", ENOSPC); });
      });
      outcomes = RunPass(line);
      SetReportLineWatcher({});
    }
    int lost = 0;
    for (const auto& slot : outcomes) {
      if (slot.verdict == "pass") continue;
      ++lost;
      EXPECT_EQ(slot.code, "A_x08") << Describe(slot);
      EXPECT_NE(slot.message.find("WO_"), std::string::npos) << Describe(slot);
      EXPECT_FALSE(slot.serial.empty()) << Describe(slot);
    }
    EXPECT_GT(lost, 0);
    ExpectNoPassWithoutRecordAndNoSerialTwice(line, outcomes);
  }
}

// The tool folder on a real small file system (a tmpfs in a mount namespace of the
// test's own) with room for a part of a run's records.
TEST_F(WriteFailureFlowTest, ARealFullFileSystemLosesNoRecordAndRepeatsNoSerial) {
  if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace of its own here: " << std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "mounts refused here: " << std::strerror(errno);
  const std::string folder = dir_.path();
  if (::mount("none", folder.c_str(), "tmpfs", 0, "size=64m") != 0)
    GTEST_SKIP() << "tmpfs mounts refused here: " << std::strerror(errno);
  std::filesystem::current_path(folder);  // the folder on the new file system
  Prepare("MP", kStationMP, false);
  plat::WritePrivateProfileString("Results List", nullptr, nullptr, laid_.resultsFile.c_str());
  const std::string emptyResults = plat::ReadTextFile(laid_.resultsFile).value_or("");
  const std::filesystem::path reports =
      std::filesystem::path(folder) / ("WO0001_" + plat::ComputerName()) / "MP" / "D_Reports";
  std::set<std::string> handedOut;
  int failed = 0;  // slots that met the full file system
  for (const unsigned long roomKiB : {16ul, 48ul, 96ul}) {
    SCOPED_TRACE(std::to_string(roomKiB) + " KiB free");
    // Room for this run: the reports of the last one go, the results file holds
    // this run's lines only, and the file system gets `roomKiB` more than it holds.
    ASSERT_EQ(::mount("none", folder.c_str(), "tmpfs", MS_REMOUNT, "size=64m"), 0) << std::strerror(errno);
    for (const auto& entry : std::filesystem::directory_iterator(reports)) std::filesystem::remove(entry.path());
    ASSERT_TRUE(plat::WriteFileAtomic(laid_.resultsFile, emptyResults));
    plat::InvalidateProfileCache();
    struct statvfs fs {};
    ASSERT_EQ(::statvfs(folder.c_str(), &fs), 0);
    const unsigned long usedKiB = (fs.f_blocks - fs.f_bfree) * fs.f_frsize / 1024;
    const std::string size = "size=" + std::to_string(usedKiB + roomKiB) + "k";
    ASSERT_EQ(::mount("none", folder.c_str(), "tmpfs", MS_REMOUNT, size.c_str()), 0) << std::strerror(errno);

    simtest::SimTestLine line(LineText(kSlots, false, "boot"), false);
    const std::vector<CStationPass::Outcome> outcomes = RunPass(line);
    for (const auto& slot : outcomes) {
      if (slot.verdict == "pass") continue;
      ++failed;
      EXPECT_EQ(slot.code, "A_x08") << Describe(slot);
      EXPECT_NE(slot.message.find(plat::WriteErrorText(ENOSPC)), std::string::npos) << Describe(slot);
    }
    ExpectNoPassWithoutRecordAndNoSerialTwice(line, outcomes, true);
    for (int n = 1; n <= kSlots; ++n) {
      const std::string serial = DriveSerial(line, n);
      if (!serial.empty()) { EXPECT_TRUE(handedOut.insert(serial).second) << serial << " handed out again"; }
    }
  }
  EXPECT_GT(failed, 0) << "the file system never filled";
  std::filesystem::current_path("/");
  EXPECT_EQ(::umount2(folder.c_str(), MNT_DETACH), 0) << std::strerror(errno);
}

}  // namespace
