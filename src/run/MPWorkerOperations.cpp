// The station operations whose engine steps (the firmware download to program RAM,
// the forced boot code and the flash programming) this build does not have yet:
// they fail the slot with the code of a run in which no operation ran.
#include "run/MPWorker.h"

bool CMPWorker::DoMP() { return FailWithoutOperation(WorkerOperation::MP); }
bool CMPWorker::DoQC() { return FailWithoutOperation(WorkerOperation::QC); }
bool CMPWorker::DoEraseAll() { return FailWithoutOperation(WorkerOperation::EraseAll); }
bool CMPWorker::DoRDT() { return FailWithoutOperation(WorkerOperation::RDT); }
bool CMPWorker::Do0MBCheck() { return FailWithoutOperation(WorkerOperation::ZeroMBCheck); }
bool CMPWorker::DoUpdateFW() { return FailWithoutOperation(WorkerOperation::UpdateFW); }
bool CMPWorker::DoUpdateFWByISP() { return FailWithoutOperation(WorkerOperation::UpdateFWByISP); }
