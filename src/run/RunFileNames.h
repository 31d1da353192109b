// Names of the files a run worker writes (system path texts).
#pragma once

#include <string>

#include "platform/Clock.h"

// The worker's total and error logs in `folder`, by run mode: 1 "Total_Init.log" /
// "Error_Init.log", 4 "Total_QC.log" / "Error_QC.log", any other mode
// "Total_Debug.log" / "Error_Debug.log". (The engine's own fail report names its
// error log by its own rule, so in run mode 4 the two differ.)
struct RunLogPaths {
  std::string total;
  std::string error;
};
RunLogPaths WorkerRunLogPaths(const std::string& folder, int runMode);
// "<folder>\_Summary.log", every run mode.
std::string RunSummaryPath(const std::string& folder);

// The fail serial-number record "<folder>\<tag>_FailSNRecord.log"; the tag is "F1"
// in run mode 1, "QC" in run mode 4 and empty otherwise.
std::string FailSNRecordTag(int runMode);
std::string FailSNRecordPath(const std::string& folder, int runMode);

// The folder of the slots' block-info files: the program folder followed by
// "\Configuration\Temp\", and the file of one slot in it ("#3.bin").
std::string BlockInfoFolder();
std::string BlockInfoFileName(int slotNo);

// The word of a station number in log-copy names: "EraseAll", "RDT", "RDTResult",
// "MP", "ReMP", "EraseMP", "QC", "UpdateFW", "ReRDT"; "unKnown" otherwise.
std::string StationWord(int station);
// "#<port>_<word>_<yyyymmdd> <hh>h<mm>m<ss>s<ms>ms.txt".
std::string RunLogCopyName(int port, int station, const plat::CalendarTime& time);

// "%02d-%02d-%02d %02d:%02d:%02d" with the four-digit year: the time stamp of the
// run logs and summaries.
std::string RunLogTimeText(const plat::CalendarTime& time);
