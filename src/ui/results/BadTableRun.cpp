/*
 * Carries out one bad-table action on one drive and turns it into a pass flag and a text.
 * RunBadTable creates an engine, lets Run::Preamble prepare the drive, and then calls the one
 * method that matches the action. Each step reports failure by returning false after leaving its
 * text in the Run object, so the first failure ends the run and its text becomes the outcome. The
 * CE map must be applied before the table is read or written, which is why the info record is
 * handled first.
 */
#include "ui/results/BadTableRun.h"

#include <cstring>
#include <memory>
#include <vector>

#include "device/ByteOrder.h"
#include "device/StationHelpers.h"
#include "device/layouts/RdtInfoLayout.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/MPEngine.h"
#include "engine/formats/BbtRecords.h"

namespace results {

namespace {

constexpr int kFullCeMaskPositions = 64;

class Run {
 public:
  Run(const PageRunSetup& setup, CMPEngine& engine) : setup_(setup), e_(engine) {}

  // Returns false so that a step can store its text and leave in one statement, as in "return
  // Fail(...)".
  bool Fail(const std::string& text) {
    text_ = text;
    return false;
  }
  bool EngineFail() { return Fail(EngineFailText(e_)); }
  // The page's own failure, recorded in the engine and its fail report.
  bool FailWithReport(const char* message) {
    // The error is set before the report is written and before EngineFail builds the text, since
    // both work from the engine's state.
    e_.SetError(kBadTableCode, message);
    e_.WriteFailReport();
    return EngineFail();
  }
  void Progress(int position) { SetProgress(setup_, position); }

  // Boot code, the MP image in program RAM.
  bool Preamble() {
    e_.SetLogFileNames(0);
    e_.WriteReport("START", true);
    Progress(5);
    // Read here for all actions, but used by EraseAll alone.
    polling_ = ParamInt("Options", "use_polling", 0) == 1;
    if (!e_.CheckICVer()) return Fail(FailText("I_V01", "IC ver Error"));
    Progress(10);
    e_.m_SupportedController = 1;
    if (!e_.ChkRC(4, false, true, "")) return EngineFail();
    Progress(20);
    // romMode is tested first, so it decides when both flags are set; a drive with neither flag
    // goes straight on to the check below.
    if (e_.Drive().running.romMode) {
      if (!e_.ForceToBootCode()) return EngineFail();
    } else if (e_.Drive().running.burnMode) {
      if (!e_.JumpToBootCode()) return EngineFail();
    }
    if (!e_.ChkRC(0, false, true, "")) return EngineFail();
    if (!e_.ISPProgramPRAM(false, "")) return EngineFail();
    Progress(40);
    return true;
  }

  // The burn-in's CE map, when the record says it is in force.
  void ApplyRecordCeMap(const uint8_t* record) {
    // With the flag clear the engine keeps the CE map it already has, so calling this with a
    // record that carries no map changes nothing.
    if ((byteorder::GetLe16(record + rdtinfo::kFlags) & rdtinfo::kFlagDynamicCe) == 0) return;
    e_.AdoptCeMap(byteorder::GetLe16(record + rdtinfo::kCeMap));
    e_.SetDynamicCEMap(0, true);
  }

  bool GetBbt() {
    uint8_t rdt[bbt::kRecordSize] = {};
    uint8_t header[bbt::kRecordSize] = {};
    uint16_t stored = 0xFFFF;
    uint16_t read = 0xFFFF;
    // A record that cannot be read does not end the run: the table is still fetched, without the
    // record's CE map.
    if (e_.ReadRDTInfo(rdt, &stored)) ApplyRecordCeMap(rdt);
    // Declared before ReadBBT so that the table buffer is released on every way out, including a
    // failed read, yet stays available to SaveBBTTextFile.
    struct FreeTable {
      CMPEngine& e;
      ~FreeTable() { e.FreeBBTBuffer(); }
    } freeTable{e_};
    if (!e_.ReadBBT(header, &read)) return Fail(FailText(kBadTableCode, kGetBbtFailed));
    const int positions = e_.Drive().systemInfo.dynamicCe ? kFullCeMaskPositions : e_.Drive().ceCount;
    // A file that was not saved must not stand in for this drive's table.
    if (!e_.SaveBBTTextFile(BbtTextFilePath(), positions, header, rdt)) return EngineFail();
    Progress(100);
    e_.WriteReport("END", true);
    const bool fromRdt = (byteorder::GetLe32(rdt + rdtinfo::kStatus) & rdtinfo::kStatusBuildBbt) != 0;
    // The two checksums choose the wording and not the result: a mismatch shows "CheckSum Fail"
    // but the run still counts as passed.
    text_ = FormatText(
        stored == read ? "Pass(CheckSum OK, %s), please re-plug in!!" : "Pass(CheckSum Fail, %s), please re-plug in!!",
        fromRdt ? "from RDT" : "Not from RDT");
    return true;
  }

  bool WriteBbt() {
    uint8_t rdt[bbt::kRecordSize] = {};
    uint8_t header[bbt::kRecordSize] = {};
    uint16_t written = 0xFFFF;
    const std::string path = BbtTextFilePath();
    e_.LoadRDTInfoFromFile(path, rdt);
    e_.LoadBBTParameterFromFile(path, header);
    // Widened to 64 bits before the multiplication, so a large sector count from the file cannot
    // wrap to a small table.
    const uint64_t tableBytes = static_cast<uint64_t>(bbt::TableSectors(header)) * bbt::kSectorSize;
    std::vector<uint8_t> table(static_cast<size_t>(tableBytes), 0xFF);
    const uint64_t needed = e_.BbtGeometry().CrcLength();
    // Must come before the memset below, which clears this many bytes and would run past the table
    // if the file gave a smaller size.
    if (needed > tableBytes) return FailWithReport(kBbtSizeError);
    // Every mark the header places must lie inside the table the header sizes.
    const bbt::BbtLayout layout(header, e_.BbtGeometry().ceAddressMode);
    if (!layout.Usable() || static_cast<uint64_t>(layout.RowsPerDie()) * layout.RowBytes() > tableBytes) {
      if (!layout.Usable()) e_.WriteReport(layout.Problem(), true);
      return FailWithReport(kBbtParameterOverflow);
    }
    // The part covered by the checksum length starts as 0 and the rest keeps its 0xFF fill; the
    // file's marks are loaded on top.
    std::memset(table.data(), 0, static_cast<size_t>(needed));
    if (!e_.LoadBBTTextFile(path, table, header)) {
      // Changed before EngineFail, which takes its text from the engine's error.
      e_.ReplaceErrorStepLetter('D');
      return EngineFail();
    }
    ApplyRecordCeMap(rdt);
    if (!e_.WriteBBT(table, rdt, header, &written)) return EngineFail();

    uint8_t back[bbt::kRecordSize] = {};
    uint16_t backSum = 0xFFFF;
    if (!e_.ReadRDTInfo(back, &backSum)) return FailWithReport(kRdtInfoReadBackFailed);
    // The sum returned by WriteBBT is the reference for both comparisons: first the record read
    // back, then the table read back.
    if (backSum != written) return FailWithReport(kRdtInfoMismatch);
    // The record just read from the drive supplies the map for the table read that follows, not
    // the copy from the file.
    ApplyRecordCeMap(back);

    uint8_t backHeader[bbt::kRecordSize] = {};
    struct FreeTable {
      CMPEngine& e;
      ~FreeTable() { e.FreeBBTBuffer(); }
    } freeTable{e_};
    if (!e_.ReadBBT(backHeader, &backSum)) return FailWithReport(kBbtReadBackFailed);
    if (backSum != written) return FailWithReport(kBbtMismatch);
    Progress(100);
    e_.WriteReport("END", true);
    text_ = kRePlugPass;
    return true;
  }

  bool EraseAll() {
    // The engine moves the progress bar itself during the erase, through the target passed here.
    if (!e_.EraseAllBlock(9, 1, setup_.progress, 70, polling_ ? 1 : 0)) return EngineFail();
    Progress(90);
    if (!e_.ChkRC(0, false, true, "")) return EngineFail();
    Progress(100);
    e_.WriteReport("END", true);
    text_ = kRePlugPass;
    return true;
  }

  const std::string& Text() const { return text_; }

 private:
  const PageRunSetup& setup_;
  CMPEngine& e_;
  bool polling_ = false;
  std::string text_;
};

}  // namespace

std::string BbtFolderPath() { return GetModuleDirectory() + "\\Configuration\\BBT\\"; }
std::string BbtTextFilePath() { return BbtFolderPath() + "BBT.txt"; }

const char* BadTableFolderSuffix(BadTableAction action) { return action == BadTableAction::EraseAll ? "EA" : "QC"; }

BadTableOutcome RunBadTable(BadTableAction action, const PageRunSetup& setup) {
  BadTableOutcome outcome;
  const int runMode = action == BadTableAction::EraseAll ? 1 : 4;
  MakeRunFolders(setup.rootFolder);
  // Run holds references to the engine and the setup, so the engine is created first and, being
  // declared first, is destroyed after it.
  std::unique_ptr<CMPEngine> engine =
      CMPEngine::CreateRunForm(setup.deviceIndex, runMode, setup.slotNo, setup.rootFolder, setup.status, 0);
  if (!engine) {
    outcome.text = FailText("Z_x01", "Cannot allocate page memory !");
    ShowOutcome(setup, outcome.text);
    return outcome;
  }
  Run run(setup, *engine);
  // When the preparation fails no action is called: passed keeps its default false and the text is
  // the one the failing step stored.
  if (run.Preamble()) {
    switch (action) {
      case BadTableAction::GetBbt: outcome.passed = run.GetBbt(); break;
      case BadTableAction::WriteBbt: outcome.passed = run.WriteBbt(); break;
      case BadTableAction::EraseAll: outcome.passed = run.EraseAll(); break;
    }
  }
  outcome.text = run.Text();
  ShowOutcome(setup, outcome.text);
  return outcome;
}

}  // namespace results
