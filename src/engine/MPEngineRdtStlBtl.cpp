// Burn-in readout, special test phase: the STL and BTL records of the special log
// in four passes, their failure counts against the limits, the over-ECC flag and
// the error-bit criteria.
#include "engine/EngineFacts.h"
#include "engine/EngineSettings.h"
#include "engine/FormatText.h"
#include "engine/RdtReadout.h"
#include "engine/RecipeKeys.h"
#include "engine/ReportFileWriter.h"
#include "engine/formats/RdtLogScan.h"
#include "engine/rules/FailFlashList.h"
#include "platform/Paths.h"

bool RdtReadout::SpecialPhase() {
  // A DRAM-only run still goes through this phase when the bad-block log has sectors.
  if (specialSectors == 0 || (dramOnly && badBlockSectors == 0)) return true;
  const int stlSpec = recipe::Number("Options", "STL_LaterBad_Spec");
  const int btlSpec = recipe::Number("Options", "BTL_LaterBad_Spec");
  std::vector<uint8_t> log;
  if (!ReadLog(kSpecialLog, specialSectors, log, "Issue Get_RDT_BadBlock_SpecialLog command Failed !!")) return false;
  const rdtscan::SpecialLog scan = rdtscan::ScanSpecialLog(log);
  // A blank record, or no end mark, is a log read back blank: its failures unseen.
  if (scan.blankRecord) {
    return Fail("S_T13",
                FormatText("[end]Special Test Log record %u is blank!!!", static_cast<unsigned>(*scan.blankRecord)));
  }
  if (!scan.ended) return Fail("S_T13", "[end]Special Test Log has no end mark!!!");

  // Rounds 0 and 2 only print. Round 1 judges STL and round 3 judges BTL, each after its lines are
  // out, so an STL failure ends the phase before any BTL line is printed.
  for (int round = 0; round < 4; ++round) {
    Report(rdtscan::SpecialPassTitle(round));
    Report(rdtscan::SpecialPassColumns(round));
    for (const std::string& line : scan.lines[round]) {
      // The lines go to the report file directly when there is one, otherwise through Report. A
      // nonzero result from the append counts as a failed write and ends the phase.
      if (e.m_ReportPath.empty()) {
        Report(line);
      } else if (e.m_ReportWriter->AppendTextToFile(e.m_ReportPath, "   " + line + " \r\n") != 0) {
        return Fail("A_T08", FormatText("Open Log Save File: %s Failed!!!", plat::ShownPath(e.m_ReportPath).c_str()));
      }
    }
    if (round != 1 && round != 3) continue;
    const bool stl = round == 1;
    FailFlashList flashes;
    bool over = false;
    for (int ce = 0; ce < rdtscan::kCes; ++ce) {
      for (int ch = 0; ch < rdtscan::kChannels; ++ch) {
        const int count = stl ? scan.stl[ce][ch] : scan.btl[ce][ch];
        const int spec = stl ? stlSpec : btlSpec;
        // The limit itself still passes: with a limit of 5, a count of 5 is accepted and 6 is not.
        if (count <= spec) continue;
        EngineFacts::Result(e).message =
            FormatText(stl ? "[Error] (CENo_%d,CHNo_%d)STL Later Bad Number(%d) over Spec(%d)"
                           : "[Error] (CENo_%d,CHNo_%d)BTL Later Bad Number(%d) over Spec(%d)",
                       ce, ch, count, spec);
        Report(e.Result().message);
        // The loops carry on after a hit, so every CE and channel over the limit is reported and
        // the final message can name all the flashes to replace.
        flashes.AddCe(ce);
        over = true;
      }
    }
    if (over) {
      return Fail("F_T36", std::string(stl ? "RDT STL Testing failed!!! Replace above abnormal Flash."
                                           : "RDT BTL Testing failed!!! Replace above abnormal Flash.") +
                               flashes.Text());
    }
    // Tested after the counts, so a log with both faults ends with F_T36 and not F_T37.
    if (stl ? scan.overEccStl : scan.overEccBtl)
      return Fail("F_T37", stl ? "Have found Over ECC in STL log !!!" : "Have found Over ECC in BTL log !!!");
    // The criteria are judged in the STL round only, and only when the recipe asks for it. All
    // entries are printed before the failure; with the option at 0 they are passed over without a
    // line.
    if (stl && recipe::Number("Options", "SpecialTest_CheckECC") != 0 && !scan.criteria.empty()) {
      for (const rdtscan::CriteriaEntry& c : scan.criteria) {
        Report(
            FormatText("[Error] Max Error Bit Over Criteria On CE_%u, Die_%u Plane_%u, Block_%u (PE Cycle = "
                       "%u,Error Bit = %u) ",
                       c.ce, c.die, c.plane, c.block, c.cycle, c.errorBits));
      }
      return Fail("F_T40", "Max Error Bit Over Criteria.");
    }
  }
  return true;
}
