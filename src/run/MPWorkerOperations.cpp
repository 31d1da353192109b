// The station operations. Each one is built in its own file as the engine steps
// it needs become available; until then it fails the slot with the code of a run
// in which no operation ran.
#include "run/MPWorker.h"

bool CMPWorker::DoMP() { return FailWithoutOperation(WorkerOperation::MP); }
bool CMPWorker::DoQC() { return FailWithoutOperation(WorkerOperation::QC); }
bool CMPWorker::DoEraseAll() { return FailWithoutOperation(WorkerOperation::EraseAll); }
bool CMPWorker::DoRDT() { return FailWithoutOperation(WorkerOperation::RDT); }
bool CMPWorker::Do0MBCheck() { return FailWithoutOperation(WorkerOperation::ZeroMBCheck); }
bool CMPWorker::DoUpdateFW() { return FailWithoutOperation(WorkerOperation::UpdateFW); }
bool CMPWorker::DoRDTResult() { return FailWithoutOperation(WorkerOperation::RDTResult); }
bool CMPWorker::DoUpdateFWByISP() { return FailWithoutOperation(WorkerOperation::UpdateFWByISP); }
