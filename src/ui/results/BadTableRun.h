// The Bad Table page's worker runs on one drive: "Get BBT" (the drive's table and
// burn-in info record into BBT.txt), "Write BBT" (BBT.txt, perhaps edited by hand,
// onto the drive, then read back and compared) and "Erase All" (every block
// erased). Each run brings the drive to its boot code with the MP image in program
// RAM first. Qt-free: the run writes the page's progress and status models and
// gives its outcome.
//
// A run fails rather than report a pass it cannot stand behind: a table that could
// not be written, an info record or table that cannot be read back, a BBT.txt that
// could not be saved, and a file whose BBT parameter places marks beyond its own
// table each end the run with a "Fail" outcome.
#pragma once

#include <string>

#include "ui/results/PageRun.h"

namespace results {

enum class BadTableAction { GetBbt, WriteBbt, EraseAll };

// The code of the page's own failures, and its messages.
inline constexpr const char* kBadTableCode = "F_D01";
inline constexpr const char* kGetBbtFailed = "Get Bad Table fail!!";
inline constexpr const char* kBbtSizeError = "BBT Info BBTSize error!!!";
inline constexpr const char* kBbtParameterOverflow = "BBT Parameter marks lie beyond the BBT size!!!";
inline constexpr const char* kRdtInfoMismatch = "BBT Info check sum is not match!!!";
inline constexpr const char* kRdtInfoReadBackFailed = "BBT Info read back fail!!!";
inline constexpr const char* kBbtMismatch = "BBT check sum is not match!!!";
inline constexpr const char* kBbtReadBackFailed = "BBT read back fail!!!";
inline constexpr const char* kRePlugPass = "Pass, please re-plug in!!";

struct BadTableOutcome {
  bool passed = false;
  std::string text;  // the status box's text
};

// The program's BBT folder ("<program folder>\Configuration\BBT\") and its BBT.txt.
std::string BbtFolderPath();
std::string BbtTextFilePath();
// The folder suffix of each action's run folder: "QC", or "EA" for "Erase All".
const char* BadTableFolderSuffix(BadTableAction action);

// One run on setup.deviceIndex; the outcome text is also shown in setup.status.
BadTableOutcome RunBadTable(BadTableAction action, const PageRunSetup& setup);

}  // namespace results
