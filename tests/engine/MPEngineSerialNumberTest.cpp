// Serial numbers from the shared rule file: mask and prefix, date codes, the
// counter with its end value and its 20-digit carry, bar-code texts, which run
// modes store the next number, and 32 slots drawing at the same moment. Also the
// eight-digit reserved-file scheme and the per-slot serial table.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/EngineFixture.h"
#include "engine/SerialDrawLock.h"
#include "engine/SlotSerialNumbers.h"
#include "engine/rules/SerialNumberRule.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

using enginetest::EngineFixture;

namespace {

const char* kRuleFile = "C:\\SATA_Setting.ini";
const char* kRuleHost = "drive_c/SATA_Setting.ini";

class SerialNumberTest : public EngineFixture {
 protected:
  // A rule laid anew, on a folder that has recorded no number yet (a draw never
  // hands out a number the folder's serial record holds).
  void Rules(const std::string& generalInfo, const std::string& more = "") {
    WriteFile(kRuleHost, "[General Info]\r\n" + generalInfo + more);
    ::unlink("Log/SATA_RecordSN.ini");
    plat::InvalidateProfileCache();
  }
  std::string Rule(const char* section, const char* key) {
    plat::InvalidateProfileCache();
    return plat::GetProfileString(section, key, "", kRuleFile);
  }
  std::string Recorded() {
    plat::InvalidateProfileCache();
    return plat::GetProfileString("Serial Number", "Last Serial Number", "", ".\\Log\\SATA_RecordSN.ini");
  }
  std::unique_ptr<CMPEngine> Engine(int runMode = 1, int slot = 3) {
    auto e = RunEngine(3, runMode, slot);
    e->WriteReport("START", true);
    return e;
  }
  // The 20 bytes at 18 of the info block, back in reading order.
  static std::string InfoSerial(const CMPEngine& e) {
    std::string s;
    for (int i = 0; i < 20; ++i) s.push_back(static_cast<char>(e.m_InfoBlockBuffer[18 + (i ^ 1)]));
    return s;
  }
};

TEST_F(SerialNumberTest, MaskPrefixAndNextNumber) {
  Rules("SerialNumMask=AB####################\r\nSerialNumLength=20\r\n");
  auto e = Engine();
  ASSERT_TRUE(e->GenerateSerialNumber(false));
  EXPECT_EQ(e->Drive().serialNumber, "AB000000000000000001");
  EXPECT_EQ(InfoSerial(*e), "AB000000000000000001");
  EXPECT_EQ(Rule("Global_Setting", "Last SN"), "AB000000000000000002");
  EXPECT_EQ(Rule("General Info", "SerialNum"), "AB000000000000000002");
  EXPECT_EQ(Recorded(), "AB000000000000000002");
  plat::InvalidateProfileCache();
  EXPECT_EQ(plat::GetProfileString("Serial Number", "Last Serial Number", "", ".\\Log\\Total_Init.log"),
            "AB000000000000000002");
  EXPECT_NE(Report(3).find("Serial Number write to infoblock: AB000000000000000001"), std::string::npos);

  ASSERT_TRUE(e->GenerateSerialNumber(false));
  EXPECT_EQ(e->Drive().serialNumber, "AB000000000000000002");
}

TEST_F(SerialNumberTest, DateCodes) {
  struct Case {
    plat::CalendarTime date;
    const char* mask;
    int type;
    const char* serial;
  };
  const Case cases[] = {
      {{2026, 3, 9, 8, 0, 0, 0, 1}, "ABYYMMDD############", 1, "AB260309000000000001"},
      {{2026, 12, 12, 8, 0, 0, 0, 6}, "YYYYMMDD############", 0, "20261212000000000001"},
      {{2026, 11, 5, 8, 0, 0, 0, 4}, "QYMDD###############", 2, "Q6B05000000000000001"},
      {{2026, 3, 9, 8, 0, 0, 0, 1}, "YYYYMM##############", 3, "20260300000000000001"},
      {{2026, 3, 9, 8, 0, 0, 0, 1}, "XYYMM###############", 4, "X2603000000000000001"},
      {{2005, 7, 1, 8, 0, 0, 0, 5}, "XYYMM###############", 4, "X5070000000000000001"},
      {{2026, 3, 9, 8, 0, 0, 0, 1}, "XYYMM###############", 7, "XYYMM000000000000001"},
  };
  for (const Case& c : cases) {
    testsupport::ScopedVirtualClock dated(1'000'000, c.date);
    Rules(std::string("SerialNumMask=") + c.mask +
          "\r\nSerialNumAddDate=1\r\nSerialNumDateType=" + std::to_string(c.type) + "\r\n");
    auto e = Engine(4);
    ASSERT_TRUE(e->GenerateSerialNumber(false));
    EXPECT_EQ(e->Drive().serialNumber, c.serial) << c.mask << " type " << c.type;
  }
}

TEST_F(SerialNumberTest, CounterRunsToItsEndAndCarries) {
  struct Case {
    const char* what;
    const char* rules;
    const char* lastSn;
    const char* serial;
    const char* next;
  };
  const Case cases[] = {
      {"end value wraps to zero", "SerialNumMask=AB####\r\nSerialNumLength=6\r\nSerialNumEnd=0099\r\n", "AB0099",
       "AB0099", "AB0000"},
      {"below the end value", "SerialNumMask=AB####\r\nSerialNumLength=6\r\nSerialNumEnd=0099\r\n", "AB0098", "AB0098",
       "AB0099"},
      {"high and low parts", "", "00000000010000000005", "00000000010000000005", "00000000010000000006"},
      {"low part carries into the high part", "", "00000000019999999999", "00000000019999999999",
       "00000000020000000000"},
      {"low part past 2^31", "", "00000000002147483647", "00000000002147483647", "00000000002147483648"},
      {"all digits at the default end", "", "99999999999999999999", "99999999999999999999", "00000000000000000000"},
      {"ten digits run out at the default end", "SerialNumMask=##########\r\nSerialNumLength=10\r\n", "9999999999",
       "9999999999", "0000000000"},
  };
  for (const Case& c : cases) {
    Rules(c.rules, std::string("[Global_Setting]\r\nLast SN=") + c.lastSn + "\r\n");
    auto e = Engine();
    ASSERT_TRUE(e->GenerateSerialNumber(false)) << c.what;
    EXPECT_EQ(e->Drive().serialNumber, c.serial) << c.what;
    EXPECT_EQ(Rule("Global_Setting", "Last SN"), c.next) << c.what;
  }
}

// A draw that would hand out a number that is none, lies past the rule's end or
// is held by the folder's serial record already (a counter changed by hand under
// a running line) fails the slot with its own code, naming the rule file and why;
// nothing is composed or stored, and the record is left as it was.
TEST_F(SerialNumberTest, ADrawNeverHandsOutANumberThatIsNoneOutOfRangeOrRecorded) {
  const std::string mask = "SerialNumMask=QX###\r\nSerialNumLength=5\r\n";
  const struct {
    const char* what;
    std::string rules, lastSn, recorded;
    const char* serial;  // handed out; "" refused
    const char* says;
  } cases[] = {
      {"a counter of letters", mask, "QXSIMABC", "", "", "its counter ABC (serial number QXABC) is no number"},
      {"a counter of letters and digits", mask, "QX0A1", "", "", "is no number"},
      {"past the end", mask + "SerialNumEnd=005\r\n", "QX009", "", "", "QX009 lies past the rule's end"},
      {"an end that is no number", mask + "SerialNumEnd=ZZZ\r\n", "QX001", "", "", "SerialNumEnd ZZZ is no number"},
      {"below the folder's record", mask, "QX003", "QX008", "", "QX003 was handed out already"},
      {"at the folder's record", mask, "QX008", "QX008", "QX008", ""},
      {"at the end", mask + "SerialNumEnd=009\r\n", "QX009", "QX009", "QX009", ""},
      {"a record of another prefix", mask, "QX003", "ZZ008", "QX003", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rules(c.rules, "[Global_Setting]\r\nLast SN=" + c.lastSn + "\r\n");
    if (!c.recorded.empty())
      WriteFile("Log/SATA_RecordSN.ini", "[Serial Number]\r\nLast Serial Number=" + c.recorded + "\r\n");
    plat::InvalidateProfileCache();
    auto e = Engine();
    EXPECT_EQ(e->GenerateSerialNumber(false), *c.serial != '\0');
    EXPECT_EQ(e->Drive().serialNumber, c.serial);
    if (*c.serial) continue;
    EXPECT_EQ(e->Result().code, "M_S35");
    EXPECT_NE(e->Result().message.find(plat::ToHostPath(kRuleFile)), std::string::npos) << e->Result().message;
    EXPECT_NE(e->Result().message.find(c.says), std::string::npos) << e->Result().message;
    EXPECT_EQ(InfoSerial(*e), std::string(20, ' ')) << "nothing goes into the info block";
    EXPECT_EQ(Rule("Global_Setting", "Last SN"), c.lastSn) << "nothing stored";
    EXPECT_EQ(Recorded(), c.recorded);
  }
}

// A rule whose end value went out is used up: the number after it (zeros) is
// stored as before, and every later draw is refused with its own code, handing
// out nothing and storing nothing. A new start number draws again.
TEST_F(SerialNumberTest, UsedUpRuleRefusesEveryLaterDraw) {
  Rules("SerialNumMask=AB####\r\nSerialNumLength=6\r\nSerialNumEnd=AB0099\r\n",
        "[Global_Setting]\r\nLast SN=AB0098\r\n");
  auto e = Engine();
  for (const char* drawn : {"AB0098", "AB0099"}) {
    ASSERT_TRUE(e->GenerateSerialNumber(false)) << drawn;
    EXPECT_EQ(e->Drive().serialNumber, drawn);
  }
  EXPECT_EQ(Rule("Global_Setting", "Last SN"), "AB0000");
  EXPECT_EQ(Rule("General Info", "SerialNum"), "AB0000");
  EXPECT_EQ(Rule("Global_Setting", "SN Used Up"), "AB0000");
  EXPECT_EQ(Rule("Global_Setting", "SN Used Up Last"), "AB0099");
  for (int slot : {4, 5, 6}) {
    auto later = Engine(1, slot);
    EXPECT_FALSE(later->GenerateSerialNumber(false)) << "slot " << slot;
    EXPECT_EQ(later->Result().code, "M_S34");
    EXPECT_EQ(later->Result().message,
              "Serial number rule used up: every number up to AB0099 was handed out and SerialNumEnd AB0099 leaves "
              "none after it; raise SerialNumEnd or set a new start number");
    EXPECT_EQ(later->Drive().serialNumber, "");
    EXPECT_EQ(Rule("Global_Setting", "Last SN"), "AB0000") << "nothing stored";
  }
  EXPECT_NE(Report(4).find("Serial number rule used up"), std::string::npos);

  // A new start number (as the serial dialog stores it) draws again.
  plat::WritePrivateProfileString("Global_Setting", "Last SN", "CD0001", kRuleFile);
  plat::WritePrivateProfileString("General Info", "SerialNumMask", "CD####", kRuleFile);
  ASSERT_TRUE(e->GenerateSerialNumber(false));
  EXPECT_EQ(e->Drive().serialNumber, "CD0001");
  EXPECT_EQ(Rule("Global_Setting", "Last SN"), "CD0002");
}

// A used-up rule whose SerialNumEnd alone is raised (SN Setting writes the counter
// back as it stands, at the numbers it ran back to) goes on after the last number
// handed out, and the mark goes; an end raised to no more than that number still
// refuses, saying so. A mark without the last number (left by an older build)
// refuses with what it knows.
TEST_F(SerialNumberTest, UsedUpRuleGoesOnAfterARaisedEndAndSaysWhatIsLeft) {
  const std::string usedUp = "[Global_Setting]\r\nLast SN=AB0000\r\nSN Used Up=AB0000\r\nSN Used Up Last=AB0099\r\n";
  const struct {
    const char* what;
    const char* end;
    const char* marks;
    const char* serial;  // handed out; "" refused
    const char* message;
  } cases[] = {
      {"end raised", "AB0199", "", "AB0100", ""},
      {"end raised to the top", "AB9999", "", "AB0100", ""},
      {"end kept", "AB0099", "", "",
       "Serial number rule used up: every number up to AB0099 was handed out and SerialNumEnd AB0099 leaves none "
       "after it; raise SerialNumEnd or set a new start number"},
      {"end lowered", "AB0050", "", "",
       "Serial number rule used up: every number up to AB0099 was handed out and SerialNumEnd AB0050 leaves none "
       "after it; raise SerialNumEnd or set a new start number"},
      {"mark of an older build", "AB0199", "[Global_Setting]\r\nLast SN=AB0000\r\nSN Used Up=AB0000\r\n", "",
       "Serial number rule used up: its counter ran past its end back to AB0000, to numbers handed out already; set "
       "a new start number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Rules(
        "SerialNumMask=AB####\r\nSerialNumLength=6\r\nSerialNum=AB0000\r\nSerialNumEnd=" + std::string(c.end) + "\r\n",
        *c.marks ? c.marks : usedUp);
    auto e = Engine();
    EXPECT_EQ(e->GenerateSerialNumber(false), *c.serial != '\0');
    EXPECT_EQ(e->Drive().serialNumber, c.serial);
    EXPECT_EQ(e->Result().message, c.message);
    if (*c.serial) {
      EXPECT_EQ(Rule("Global_Setting", "Last SN"), "AB0101");
      EXPECT_EQ(Rule("Global_Setting", "SN Used Up"), "") << "the mark went";
      EXPECT_EQ(Rule("Global_Setting", "SN Used Up Last"), "");
      auto next = Engine(1, 4);
      ASSERT_TRUE(next->GenerateSerialNumber(false));
      EXPECT_EQ(next->Drive().serialNumber, "AB0101");
    } else {
      EXPECT_EQ(Rule("Global_Setting", "Last SN"), "AB0000") << "nothing stored";
    }
  }
}

// Once the rule is used up, a draw of any run mode is refused, whether it would
// store the next number or not (the QC run's mode 4 composes the stored next
// number without storing it, and that number ran back to the rule's first ones);
// only a peek still composes. Before that, mode 4 names the next number without
// taking it, so the next storing draw hands it out once, and never again.
TEST_F(SerialNumberTest, UsedUpRuleRefusesDrawsOfEveryRunMode) {
  struct Case {
    const char* what;
    int runMode;
    bool peekOnly;
    bool drawn;          // a serial number is composed
    const char* serial;  // what it is
  };
  const Case cases[] = {
      {"MP run", 1, false, false, ""},          {"QC run", 4, false, false, ""},
      {"RDT result run", 10, false, false, ""}, {"mode 11", 11, false, false, ""},
      {"legacy mode 6", 6, false, false, ""},   {"peek", 1, true, true, "AB0000"},
  };
  for (const Case& c : cases) {
    Rules("SerialNumMask=AB####\r\nSerialNumLength=6\r\nSerialNumEnd=AB0099\r\n",
          "[Global_Setting]\r\nLast SN=AB0000\r\nSN Used Up=AB0000\r\n");
    auto e = Engine(c.runMode);
    EXPECT_EQ(e->GenerateSerialNumber(c.peekOnly), c.drawn) << c.what;
    EXPECT_EQ(e->Drive().serialNumber, c.serial) << c.what;
    EXPECT_EQ(e->Result().code, c.drawn ? "" : "M_S34") << c.what;
    EXPECT_EQ(Rule("Global_Setting", "Last SN"), "AB0000") << c.what << ": nothing stored";
  }

  // A QC draw at the end value names it without taking it or marking the rule; the
  // MP draw after it hands it out and marks the rule, and a QC draw after that is
  // refused: the end value reaches one drive only.
  Rules("SerialNumMask=AB####\r\nSerialNumLength=6\r\nSerialNumEnd=AB0099\r\n",
        "[Global_Setting]\r\nLast SN=AB0099\r\n");
  auto qc = Engine(4, 4);
  ASSERT_TRUE(qc->GenerateSerialNumber(false));
  EXPECT_EQ(qc->Drive().serialNumber, "AB0099");
  EXPECT_EQ(Rule("Global_Setting", "SN Used Up"), "");
  auto mp = Engine(1, 5);
  ASSERT_TRUE(mp->GenerateSerialNumber(false));
  EXPECT_EQ(mp->Drive().serialNumber, "AB0099");
  EXPECT_EQ(Rule("Global_Setting", "SN Used Up"), "AB0000");
  auto qcAfter = Engine(4, 6);
  EXPECT_FALSE(qcAfter->GenerateSerialNumber(false));
  EXPECT_EQ(qcAfter->Result().code, "M_S34");
  EXPECT_EQ(qcAfter->Drive().serialNumber, "");
}

TEST_F(SerialNumberTest, WhichRunsStoreTheNextNumber) {
  struct Case {
    const char* what;
    int runMode;
    bool peekOnly;
    bool stores;
  };
  const Case cases[] = {
      {"MP run", 1, false, true},   {"RDT result run", 10, false, true},
      {"mode 11", 11, false, true}, {"QC run", 4, false, false},
      {"peek", 1, true, false},
  };
  for (const Case& c : cases) {
    Rules("SerialNum=00000000000000000041\r\n");
    auto e = Engine(c.runMode);
    ASSERT_TRUE(e->GenerateSerialNumber(c.peekOnly)) << c.what;
    EXPECT_EQ(e->Drive().serialNumber, "00000000000000000041") << c.what;
    EXPECT_EQ(Rule("Global_Setting", "Last SN"), c.stores ? "00000000000000000042" : "") << c.what;
  }

  // No automatic increase: the base as it stands, nothing logged or stored.
  Rules("SerialNum=CUSTOM01\r\n");
  WriteFile("param.ini", "[Options]\r\nAutoIncreseSerialNum=0\r\n");
  auto e = Engine();
  ASSERT_TRUE(e->GenerateSerialNumber(false));
  EXPECT_EQ(e->Drive().serialNumber, "CUSTOM01");
  EXPECT_EQ(Rule("Global_Setting", "Last SN"), "");

  // An empty base is replaced by the default and written back.
  Rules("SerialNum=\r\n");
  ASSERT_TRUE(e->GenerateSerialNumber(false));
  EXPECT_EQ(Rule("General Info", "SerialNum"), "00000000000000000001");
}

TEST_F(SerialNumberTest, BarCodeTexts) {
  Rules("Port_No3=BC-1234-5678\r\nPort_No4=OTHER\r\n", "[Options]\r\nUseBarCode=1\r\n");
  auto e = Engine(1, 3);
  ASSERT_TRUE(e->GenerateSerialNumber(false));
  EXPECT_EQ(e->Drive().serialNumber, "BC-1234-5678");
  EXPECT_EQ(InfoSerial(*e), "BC-1234-5678        ");
  EXPECT_EQ(Rule("Global_Setting", "Last SN"), "");  // nothing stored

  // Bar-code mode 2 still counts on from the scanned number.
  Rules("Port_No3=BC0000000041\r\nSerialNumMask=BC##########\r\nSerialNumLength=12\r\n",
        "[Options]\r\nUseBarCode=2\r\n");
  ASSERT_TRUE(e->GenerateSerialNumber(false));
  EXPECT_EQ(Rule("Global_Setting", "Last SN"), "BC0000000042");
}

// A bar-code text goes to the drive as the drive will report it back: blanks at
// its ends cut, a short one padded with '0' to 12 as SN Setting (Bar Code) stores
// it. One the drive's field or a record of it cannot hold (a file changed since
// Start looked at it) goes to no drive: the draw fails naming the key and what is
// wrong.
TEST_F(SerialNumberTest, BarCodeTextsAsTheDriveReportsThem) {
  const struct {
    const char* stored;
    const char* serial;   // empty: refused
    const char* message;  // of the refusal
  } cases[] = {
      {"123", "000000000123", ""},
      {"  AB-77 ", "0000000AB-77", ""},
      {"000000000123", "000000000123", ""},
      {"SCANNED-0123456789-ABCDEFG", "", "Serial Number SCANNED-0123456789-ABCDEFG of Port_No3 is longer than 20"},
      {"QX,0001", "", "Serial Number of Port_No3 holds ','"},
      {"QX\t0001", "", "Serial Number of Port_No3 holds TAB"},
      {"QX=0001", "", "Serial Number of Port_No3 holds '='"},
      {"QX\xC3\xA9"
       "0001",
       "", "Serial Number of Port_No3 holds 0xC3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    Rules(std::string("Port_No3=") + c.stored + "\r\n", "[Options]\r\nUseBarCode=1\r\n");
    auto e = Engine(1, 3);
    const bool drawn = e->GenerateSerialNumber(false);
    EXPECT_EQ(drawn, std::string(c.serial) != "");
    EXPECT_EQ(e->Drive().serialNumber, c.serial);
    if (drawn) {
      EXPECT_EQ(InfoSerial(*e), c.serial + std::string(20 - std::string(c.serial).size(), ' '));
    } else {
      EXPECT_EQ(e->Result().code, "S_x21");
      EXPECT_EQ(e->Result().message.rfind(c.message, 0), 0u) << e->Result().message;
      EXPECT_NE(Report(3).find(c.message), std::string::npos);
    }
  }
}

TEST_F(SerialNumberTest, LocalRuleFile) {
  WriteFile("Configuration/System/MPToolSetting.ini",
            "[General Info]\r\nUseLocalSN=1\r\nSerialNum=LOCAL009\r\nSerialNumMask=L###\r\n"
            "SerialNumLength=4\r\n");
  Rules("SerialNum=SHARED\r\n");
  auto e = Engine();
  ASSERT_TRUE(e->GenerateSerialNumber(false));
  EXPECT_EQ(e->Drive().serialNumber, "L009");
  plat::InvalidateProfileCache();
  EXPECT_EQ(plat::GetProfileString("Global_Setting", "Last SN", "", ".\\Configuration\\System\\MPToolSetting.ini"),
            "L010");
  EXPECT_EQ(Rule("Global_Setting", "Last SN"), "");
}

TEST_F(SerialNumberTest, ThirtyTwoSlotsDrawAtOnce) {
  Rules("SerialNumMask=SN##################\r\n", "[Global_Setting]\r\nLast SN=SN000000000000001000\r\n");
  std::vector<std::unique_ptr<CMPEngine>> engines;
  for (int slot = 1; slot <= 32; ++slot) engines.push_back(RunEngine(slot, 1, slot));
  std::vector<std::string> serials(32);
  std::vector<std::thread> threads;
  for (int i = 0; i < 32; ++i) {
    threads.emplace_back([&, i] {
      EXPECT_TRUE(engines[i]->GenerateSerialNumber(false));
      serials[i] = engines[i]->Drive().serialNumber;
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::string> distinct(serials.begin(), serials.end());
  EXPECT_EQ(distinct.size(), 32u);
  EXPECT_EQ(*distinct.begin(), "SN000000000000001000");
  EXPECT_EQ(*distinct.rbegin(), "SN000000000000001031");
  EXPECT_EQ(Rule("Global_Setting", "Last SN"), "SN000000000000001032");
}

TEST_F(SerialNumberTest, TwoProcessesShareTheCounter) {
  Rules("SerialNumMask=SN##################\r\n", "[Global_Setting]\r\nLast SN=SN000000000000002000\r\n");
  constexpr int kDraws = 25;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A second tool on another PC (here: another process) drawing from the same file.
    auto e = RunEngine(9, 1, 9);
    std::ofstream out("child.txt");
    bool ok = true;
    for (int i = 0; i < kDraws; ++i) {
      ok = e->GenerateSerialNumber(false) && ok;
      out << e->Drive().serialNumber << "\n";
    }
    out.close();
    _exit(ok ? 0 : 1);
  }
  auto e = Engine();
  std::set<std::string> serials;
  for (int i = 0; i < kDraws; ++i) {
    EXPECT_TRUE(e->GenerateSerialNumber(false));
    serials.insert(e->Drive().serialNumber);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::istringstream childSerials(ReadFile("child.txt"));
  for (std::string line; std::getline(childSerials, line);) serials.insert(line);
  EXPECT_EQ(serials.size(), 2u * kDraws);
  EXPECT_EQ(Rule("Global_Setting", "Last SN"), "SN000000000000002050");
}

TEST_F(SerialNumberTest, DrawWaitsForAnotherHolder) {
  Rules("");
  auto e = Engine();
  SerialDrawLock held(kRuleFile, std::chrono::milliseconds(0));
  ASSERT_TRUE(held.Locked());
  // The reserved-file scheme tries 40 times, 250 ms apart on the clock, then gives up.
  EXPECT_FALSE(e->GenerateSerialNumberLocked());
  EXPECT_EQ(e->Result().code, "M_x33");
  EXPECT_EQ(e->Result().message, "Tried to Lock file but it was already in use");
  EXPECT_GE(clock_->TotalSleptMs(), 39u * 250u);
}

// A lock file that cannot be made (its folder is missing) is no draw in progress:
// the code names the file and the system error, at once, without waiting.
TEST_F(SerialNumberTest, LockFileThatCannotBeMadeNamesItsCause) {
  Rules("");
  auto e = Engine();
  e->m_SettingIniPath = "C:\\NoSuchFolder\\SATA_Setting.ini";
  const uint64_t slept = clock_->TotalSleptMs();
  EXPECT_FALSE(e->GenerateSerialNumber(false));
  EXPECT_EQ(e->Result().code, "A_x08");
  EXPECT_EQ(e->Result().message, "Open SN lock file-" + plat::ToHostPath("C:\\NoSuchFolder\\SATA_Setting.ini") +
                                     ".lock Failed, ErrorCode : 2");
  EXPECT_NE(Report().find("   " + e->Result().message + " \r\n"), std::string::npos);
  EXPECT_FALSE(e->GenerateSerialNumberLocked());
  EXPECT_EQ(e->Result().code, "A_x08");
  EXPECT_EQ(clock_->TotalSleptMs(), slept);
}

TEST_F(SerialNumberTest, EightDigitScheme) {
  WriteFile("param.ini", "[General Info]\r\nSerialNum=AB12345678\r\n");
  Rules("", "[Global_Setting]\r\nPC_Number=3c\r\n");
  auto e = Engine();
  ASSERT_TRUE(e->GenerateSerialNumberLocked());
  // MAC characters 8-11, "07", year 2026 -> 6, December -> C, day 12 -> 0C, PC 3C.
  EXPECT_EQ(e->Drive().serialNumber,
            "BBCC"
            "07"
            "6C0C"
            "3C"
            "12345678");
  EXPECT_EQ(Recorded(), "BBCC076C0C3C12345679");

  ASSERT_TRUE(e->GenerateSerialNumberLocked());
  EXPECT_EQ(e->Drive().serialNumber.substr(12), "12345679");

  WriteFile("Log/SATA_RecordSN.ini", "[Serial Number]\r\nLast Serial Number=BBCC076C0C3C99999999\r\n");
  ASSERT_TRUE(e->GenerateSerialNumberLocked());
  EXPECT_EQ(Recorded(), "BBCC076C0C3C00000000");
}

TEST(SerialRuleTest, CounterHalvesAndPadding) {
  EXPECT_EQ(serial::ComposeSerial("AB", "7", 6), "AB0007");
  EXPECT_EQ(serial::ComposeSerial("ABCDEFG", "1", 6), "ABCDEFG");
  EXPECT_EQ(serial::NextCounter("0000000000000000000099", serial::kDefaultEnd), "0000000000000000000100");
  EXPECT_EQ(serial::NextEightDigitCounter("00000041"), "00000042");
  EXPECT_EQ(serial::MaskPrefix("ABCDEF", 3), "ABC");
  EXPECT_EQ(serial::MaskPrefix("AB#CD", 20), "AB");
}

TEST(SlotSerialNumbersTest, EachSlotItsOwnEntry) {
  g_SlotSerialNumbers.Clear();
  std::vector<std::thread> threads;
  for (int slot = 1; slot <= SlotSerialNumbers::kMaxSlots; ++slot) {
    threads.emplace_back([slot] {
      for (int i = 0; i < 200; ++i)
        g_SlotSerialNumbers.Set(slot, "SN-" + std::to_string(slot) + "-" + std::to_string(i));
    });
  }
  for (auto& t : threads) t.join();
  for (int slot = 1; slot <= SlotSerialNumbers::kMaxSlots; ++slot) {
    EXPECT_EQ(g_SlotSerialNumbers.Get(slot), "SN-" + std::to_string(slot) + "-199");
  }
  EXPECT_FALSE(g_SlotSerialNumbers.Set(0, "x"));
  EXPECT_FALSE(g_SlotSerialNumbers.Set(33, "x"));
  EXPECT_EQ(g_SlotSerialNumbers.Get(33), "");
  g_SlotSerialNumbers.Clear();
}

}  // namespace
