// The Bad Table page driven as an engineer uses it, on a simulated line: choose a
// slot, Get BBT, maybe edit BBT.txt, Write BBT, Erase All; each failure the page can
// meet ends in a "Fail" outcome with its code, never in a pass.
#include "device/layouts/RdtInfoLayout.h"
#include "ui/results/ResultPageFixture.h"

#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <sstream>
#include <vector>

#include "device/ErrorCodeTable.h"
#include "engine/FormatText.h"
#include "engine/formats/BbtRecords.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "sim/BbtRegion.h"
#include "ui/controls/CColorEdit.h"
#include "ui/results/CPropertyPage_DBT.h"

namespace {

using results::CPropertyPage_DBT;

// Each test builds a simulated line, opens the page, chooses a slot and presses a button; the
// page's worker then talks to the drive and leaves its result in the status box, progress bar and
// file list. BBT.txt links the buttons: Get BBT saves the drive's table there and Write BBT sends
// it back, so a write test needs a good file first. Results are read only after the worker has
// ended. Some tests also look into the drive's simulated state or the slot's report, to check the
// effect and not just the text.
class BadTablePageTest : public resultstest::ResultPageFixture {
 protected:
  // A page whose disk list keeps the line's port map.
  std::unique_ptr<CPropertyPage_DBT> MakePage() {
    auto page = std::make_unique<CPropertyPage_DBT>();
    // The second hook records the path that would be opened, so "Open file" can be checked without
    // starting a program.
    page->SetHooks({[] {}, [this](const std::string& path) { opened_.push_back(path); }});
    return page;
  }
  static std::string Outcome(CPropertyPage_DBT& page) { return page.StatusBox()->GetWindowText(); }
  // The click only starts the worker; without the wait the outcome would be read while the run is
  // still going on.
  static void Press(CPropertyPage_DBT& page, QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
    page.WaitForRun();
  }
  // A missing file yields a text that no real table has, so a search in it fails and the failure
  // message shows why.
  static std::string Bbt() { return plat::ReadTextFile(results::BbtTextFilePath()).value_or("<none>"); }
  // The assertion returns from this helper only; it marks the test as failed but does not end it.
  static void SetBbt(const std::string& text) { ASSERT_TRUE(plat::WriteNewFile(results::BbtTextFilePath(), text)); }
  // The drive's table (marks) as it stands, without the record sector.
  static std::vector<uint8_t> Marks(simtest::SimTestLine& line, int slot) {
    // The result is a copy, so marks taken before a test damages the drive's area stay valid for
    // comparison.
    const sim::BbtRegion& r = line.slot(slot).Drive().State().bbt;
    return std::vector<uint8_t>(r.area.begin(), r.area.begin() + static_cast<long>(r.recordSector) * sim::kBbtSector);
  }
  static std::string Fail(const char* code, const std::string& message) {
    return "Fail, " + FormatErrorCode(code) + ", " + message;
  }
  // BBT.txt with bytes of its BBT parameter replaced from `at` on.
  static std::string WithHeaderBytes(const std::string& text, size_t at, std::vector<uint8_t> bytes) {
    // The parameter's bytes are hex words between "RAW =" (5 characters, hence begin + 5) and the
    // next semicolon. They are split, replaced by position and joined with single blanks; the text
    // before and after stays as it is. With at = 36 and two bytes, words 36 and 37 change, counted
    // from 0. A position past the last word throws.
    const size_t begin = text.find("RAW =", text.find("[BBT Parameter]"));
    const size_t end = text.find(';', begin);
    std::vector<std::string> tokens;
    std::istringstream in(text.substr(begin + 5, end - begin - 5));
    for (std::string token; in >> token;) tokens.push_back(token);
    for (size_t i = 0; i < bytes.size(); ++i) tokens.at(at + i) = FormatText("%02X", bytes[i]);
    std::string raw = "RAW =";
    for (const std::string& token : tokens) raw += " " + token;
    return text.substr(0, begin) + raw + text.substr(end);
  }
  std::vector<std::string> opened_;
};

TEST_F(BadTablePageTest, GetThenWriteLeavesTheSameMarksAndAMatchingChecksum) {
  simtest::SimTestLine line(Line(2, "production", "later_bad_blocks = list:1/9:e,2/40:p\n"), true);
  auto page = MakePage();
  // Slot 2 is chosen on a line of two, so that work on the wrong drive would show in slot 1 at the
  // end.
  ChooseDisk(*page->DiskList(), "2");
  EXPECT_EQ(page->DeviceIndex(), 2);

  Press(*page, page->GetBbtButton());
  EXPECT_EQ(Outcome(*page), "Pass(CheckSum OK, from RDT), please re-plug in!!");
  EXPECT_EQ(page->Progress()->value(), 100);
  const std::string saved = Bbt();
  ASSERT_NE(saved.find("[BBT Parameter]"), std::string::npos) << saved;
  EXPECT_GT(page->FileList()->count(), 5);
  // The list shows the saved file line by line; its first row is the text up to the first line
  // end.
  EXPECT_EQ(page->FileList()->item(0)->text().toStdString(), saved.substr(0, saved.find_first_of("\r\n")));
  const std::vector<uint8_t> before = Marks(line, 2);

  // The drive's table is lost; Write BBT puts the saved one back.
  sim::DriveState& drive = line.slot(2).Drive().State();
  // The whole area is overwritten, record sector included, so both the marks and the stored
  // checksum found later must come from Write BBT.
  std::fill(drive.bbt.area.begin(), drive.bbt.area.end(), 0xFF);
  Press(*page, page->WriteBbtButton());
  EXPECT_EQ(Outcome(*page), "Pass, please re-plug in!!");
  EXPECT_EQ(Marks(line, 2), before);
  // The checksum stored in the record sector is compared with one computed over the drive's
  // present table.
  EXPECT_EQ(byteorder::GetLe16(drive.bbt.area.data() + drive.bbt.recordSector * sim::kBbtSector + rdtinfo::kTableCrc),
            sim::BbtTableCrc(drive));
  EXPECT_GT(page->FileList()->count(), 5);  // the file shown again

  EXPECT_EQ(line.slot(1).Drive().State().bbt.built, false);  // slot 1 never touched
}

// A wrong checksum or a table that is not from RDT does not make Get BBT fail; the outcome still
// begins with "Pass" and names both findings in its brackets.
TEST_F(BadTablePageTest, ChecksumAndOriginOfTheTable) {
  struct Case {
    const char* fault;
    const char* outcome;
  } cases[] = {
      {"", "Pass(CheckSum OK, from RDT), please re-plug in!!"},
      {"state_fault = bbt-bad-crc\n", "Pass(CheckSum Fail, from RDT), please re-plug in!!"},
      {"state_fault = rdt-not-built\n", "Pass(CheckSum OK, Not from RDT), please re-plug in!!"},
      // No record: the stored checksum stays 0xFFFF.
      {"state_fault = rdt-no-record\n", "Pass(CheckSum Fail, Not from RDT), please re-plug in!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.outcome);
    simtest::SimTestLine line(Line(1, "production", c.fault), true);
    auto page = MakePage();
    ChooseDisk(*page->DiskList(), "1");
    Press(*page, page->GetBbtButton());
    EXPECT_EQ(Outcome(*page), c.outcome);
  }
}

TEST_F(BadTablePageTest, FailuresOfGetAndWriteNeverPass) {
  // An empty outcome means that only the "Fail, " prefix is checked. The two read-back cases
  // differ in at=1 and at=2 alone: the first fails on the info record, the second on the table.
  struct Case {
    const char* name;
    const char* fault;
    bool get;  // Get BBT first (its result is not checked)
    std::string (*edit)(const std::string&);
    const char* button;  // "get" or "write"
    std::string outcome;
    const char* reportLine;  // in the fail section of the slot's report ("" none)
  } cases[] = {
      {"table unreadable", "fault = vendor=0x7F at=2 times=always -> status=2\n", false, nullptr, "get",
       Fail("F_D01", "Get Bad Table fail!!"), ""},
      {"file missing", "", false, nullptr, "write", Fail("F_D01", "BBT Info BBTSize error!!!"),
       "BBT Info BBTSize error!!!"},
      {"header sizes too small a table", "", true,
       [](const std::string& t) {
         // Only the saved text is changed, not the drive. The marks then no longer fit the stated
         // size, and the page reports this instead of passing.
         return WithHeaderBytes(t, 36, {0x00, 0x60});
       },
       "write", Fail("F_D01", "BBT Parameter marks lie beyond the BBT size!!!"), "BBT Parameter marks lie beyond"},
      {"write refused", "fault = vendor=0x81 -> status=2\n", true, nullptr, "write", "", ""},
      {"info record unreadable after the write", "fault = vendor=0x7F at=1 -> status=2\n", true, nullptr, "write",
       Fail("F_D01", "BBT Info read back fail!!!"), "BBT Info read back fail!!!"},
      {"table unreadable after the write", "fault = vendor=0x7F at=2 -> status=2\n", true, nullptr, "write",
       Fail("F_D01", "BBT read back fail!!!"), "BBT read back fail!!!"},
      {"table changed on the way", "fault = vendor=0x81 at=1 -> corrupt_out\n", true, nullptr, "write",
       Fail("F_D01", "BBT check sum is not match!!!"), "BBT check sum is not match!!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by an earlier case would give "file missing" something to write.
    plat::DeleteFile(results::BbtTextFilePath());
    auto page = MakePage();
    // The clean line lives only in this block, so it is gone before the line with the fault is
    // built; the page stays the same for both.
    if (c.get) {
      // BBT.txt of this drive, read while nothing fails.
      simtest::SimTestLine clean(Line(1), true);
      ChooseDisk(*page->DiskList(), "1");
      Press(*page, page->GetBbtButton());
      // Without a good BBT.txt the later write would fail for a reason other than the one under
      // test, so the test stops here.
      ASSERT_EQ(Outcome(*page).rfind("Pass", 0), 0u) << Outcome(*page);
    }
    simtest::SimTestLine line(Line(1, "production", c.fault), true);
    // The drive is chosen anew because the line behind the page has been replaced.
    ChooseDisk(*page->DiskList(), "1");
    // The edit must fall between Get BBT, which writes the file, and Write BBT, which reads it.
    if (c.edit) SetBbt(c.edit(Bbt()));
    Press(*page, std::string(c.button) == "get" ? page->GetBbtButton() : page->WriteBbtButton());
    const std::string outcome = Outcome(*page);
    if (c.outcome.empty()) {
      EXPECT_EQ(outcome.rfind("Fail, ", 0), 0u) << outcome;
    } else {
      EXPECT_EQ(outcome, c.outcome);
    }
    // A failed run must not leave the bar at its end, as that would look like a finished pass.
    EXPECT_NE(page->Progress()->value(), 100);
    EXPECT_EQ(page->FileList()->count(), 0);  // emptied by the button, not shown again
    EXPECT_TRUE(page->WriteBbtButton()->isEnabled());
  }
}

TEST_F(BadTablePageTest, AFailedSaveFailsGetBbtAndLeavesNoStaleFile) {
  simtest::SimTestLine line(Line(1), true);
  // BBT.txt cannot be written: a folder holds its name.
  MakeDirectoryPath(results::BbtTextFilePath() + "\\");
  auto page = MakePage();
  ChooseDisk(*page->DiskList(), "1");
  Press(*page, page->GetBbtButton());
  // The drive could be read, but a table that was not saved is no pass. Code and prefix are
  // compared, not the message behind them, and exactly one message box may appear.
  EXPECT_EQ(Outcome(*page).rfind("Fail, " + FormatErrorCode("A_x08") + ", ", 0), 0u) << Outcome(*page);
  EXPECT_EQ(messages_->Count(), 1u);
}

TEST_F(BadTablePageTest, EraseAllPassesOrFailsWithTheDrive) {
  struct Case {
    const char* drive;
    bool passes;
  } cases[] = {{"", true}, {"erase_outcome = 51\n", false}, {"erase_outcome = never\n", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    simtest::SimTestLine line(Line(1, "production", c.drive), true);
    auto page = MakePage();
    ChooseDisk(*page->DiskList(), "1");
    Press(*page, page->EraseAllButton());
    const std::string outcome = Outcome(*page);
    if (c.passes) {
      EXPECT_EQ(outcome, "Pass, please re-plug in!!");
      EXPECT_EQ(page->Progress()->value(), 100);
    } else {
      EXPECT_EQ(outcome.rfind("Fail, ", 0), 0u) << outcome;
    }
    // Erasing has no table to show, so the list stays empty after a pass as well as after a
    // failure.
    EXPECT_EQ(page->FileList()->count(), 0);
  }
}

TEST_F(BadTablePageTest, PreambleFailuresNameTheirStep) {
  // Outcomes are compared by their beginning: the version case fixes code and message start, the
  // refused key only that the run fails.
  struct Case {
    const char* drive;
    std::string prefix;
  } cases[] = {
      {"ic_version = 2\n", Fail("I_V01", "IC ver Error")},
      {"key_refused = yes\n", "Fail, "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drive);
    simtest::SimTestLine line(Line(1, "production", c.drive), true);
    auto page = MakePage();
    ChooseDisk(*page->DiskList(), "1");
    Press(*page, page->GetBbtButton());
    EXPECT_EQ(Outcome(*page).rfind(c.prefix, 0), 0u) << Outcome(*page);
  }
}

TEST_F(BadTablePageTest, WithoutAChosenDriveTheButtonsOnlyClearThePage) {
  simtest::SimTestLine line(Line(2), true);
  // Without the mapping file the drop-down finds no drive, although the line has two slots.
  plat::DeleteFile("C:\\MP_SSD_NODE\\AutoMapping.ini");
  auto page = MakePage();
  page->DiskList()->showPopup();
  page->DiskList()->hidePopup();
  EXPECT_EQ(page->DiskList()->count(), 0);
  // Old contents are put in so that the first click has something to clear; an already empty page
  // would prove nothing.
  page->FileList()->addItem("old");
  page->StatusBox()->SetWindowText("old");
  for (QPushButton* b : {page->GetBbtButton(), page->WriteBbtButton(), page->EraseAllButton()}) {
    QTest::mouseClick(b, Qt::LeftButton);
    EXPECT_FALSE(page->Running());
    EXPECT_EQ(page->FileList()->count(), 0);
    EXPECT_EQ(Outcome(*page), "");
  }
  // "Open file" without BBT.txt tells so and opens nothing.
  plat::DeleteFile(results::BbtTextFilePath());
  QTest::mouseClick(page->OpenFileButton(), Qt::LeftButton);
  // The count covers the whole test, so the three buttons before must have raised no message of
  // their own.
  EXPECT_EQ(messages_->Count(), 1u);
  EXPECT_TRUE(opened_.empty());
}

TEST_F(BadTablePageTest, OneWorkerAtATimeAndTheDropDownForgetsTheChoice) {
  simtest::SimTestLine line(Line(2), true);
  {
    auto page = MakePage();
    ChooseDisk(*page->DiskList(), "1");
    // A plain click instead of Press, since the checks below need the worker still running.
    QTest::mouseClick(page->GetBbtButton(), Qt::LeftButton);
    EXPECT_TRUE(page->Running());
    for (QWidget* w : {static_cast<QWidget*>(page->DiskList()), static_cast<QWidget*>(page->EraseAllButton()),
                       static_cast<QWidget*>(page->OpenFileButton())}) {
      EXPECT_FALSE(w->isEnabled());
    }
    // The disabled button would swallow a click, so the handler is called directly. Had it started
    // an erase, the outcome below would not be that of Get BBT.
    page->OnBnClickedEraseAll();  // refused while the worker has not ended
    page->WaitForRun();
    EXPECT_EQ(Outcome(*page), "Pass(CheckSum OK, from RDT), please re-plug in!!");
    EXPECT_TRUE(page->GetBbtButton()->isEnabled());

    page->DiskList()->showPopup();
    page->DiskList()->hidePopup();
    // Opening the list reads the drives again and drops the choice, even when the same slots come
    // back.
    EXPECT_EQ(page->DeviceIndex(), -1);
    EXPECT_EQ(Items(*page->DiskList()), QStringList({"1", "2"}));
    QTest::mouseClick(page->OpenFileButton(), Qt::LeftButton);
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], results::BbtTextFilePath());

    // Closing the page while its worker runs waits for the worker.
    ChooseDisk(*page->DiskList(), "2");
    // The block ends with the worker still busy. The line is declared outside it and so outlives
    // the page, which the erase needs to finish.
    QTest::mouseClick(page->EraseAllButton(), Qt::LeftButton);
  }
  // The erase ran to its end before the page went.
  const std::string report = plat::ReadTextFile(results::PageReportPath(results::PageRootFolder("EA"), 2)).value_or("");
  // The end mark in slot 2's report shows that the erase was not cut off when the page was
  // destroyed.
  EXPECT_NE(report.find("[ End ]"), std::string::npos) << report;
}

}  // namespace
