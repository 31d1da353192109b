// Which station operation a run worker runs, by run mode, test station, the
// OnlyDoISP setting and the supported-controller flag:
//
//   run mode  test station                         operation
//   1         0 EraseAll                           DoEraseAll
//   1         1 RDT, 2 RDTResult, 8 ReRDT          DoRDT
//   1         any other, OnlyDoISP set             DoUpdateFW
//   1         any other, OnlyDoISP clear           DoMP
//   4         2                                    Do0MBCheck
//   4         7 UpdateFW                           DoUpdateFWByISP
//   4         any other                            DoQC
//   10        2                                    DoRDTResult
//
// Nothing runs for an unsupported controller or a pair the table does not list.
#pragma once

enum class WorkerOperation {
  None,
  MP,
  QC,
  EraseAll,
  RDT,
  ZeroMBCheck,
  UpdateFW,
  RDTResult,
  UpdateFWByISP,
};

WorkerOperation ChooseOperation(int runMode, int testStation, bool onlyDoIsp, bool supportedController);

// The operation's member name ("DoMP", "Do0MBCheck", ...); "none" for None.
const char* OperationName(WorkerOperation operation);
